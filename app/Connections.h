#pragma once

#include "StartUp.h"

#include <QString>

namespace dao {
class Database;
class Workspace;
}

namespace voz {

bool OpenMainDatabases(Interaction interaction, StartFailure* failure);
void OpenSubsystemDatabase(const QString& system, const QString& unifyNo, const QString& account);
bool RegisterAisDataSource();
bool RegisterGlsDataSource();
bool RegisterIcsDataSource();
bool RegisterVatDataSource();
// Opens a database file on a workspace after clearing or waiting for a compaction copy;
// a database that cannot be opened leaves the handle unset.
void OpenCompanyDatabase(dao::Workspace& workspace, dao::Database*& database, const QString& path);

// Opens the sales-tax database only when the company has one (never creates it).
void OpenVatDatabaseIfPresent();

// The server credentials: settings whose defaults are the suite's fixed pair.
QString serverUser();
QString serverPassword();
QString serverDriver();

// Creates the company's general-ledger database from the template when it has
// none, and names the company. 0: created, 2: there already, 1: failed.
int CreateDemoCompany(const QString& companyName, QString* report);

// Creates on the configured server, when missing, the umbrella database and the
// company's general-ledger, inventory and sales-tax databases from the templates.
bool SetupServerDatabases(QString* report);

}  // namespace voz
