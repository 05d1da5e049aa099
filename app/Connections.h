#pragma once

#include "StartFailure.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace dao {
class Database;
struct DbError;
class Workspace;
}

namespace voz {

bool OpenMainDatabases(Interaction interaction, StartFailure* failure);
void OpenSubsystemDatabase(const QString& system, const QString& unifyNo, const QString& account);
// Closes every database of the session; the files the start-up checks are
// noted as left, so that the next start need not read them through again.
void CloseSessionDatabases();
bool RegisterAisDataSource();
bool RegisterGlsDataSource();
bool RegisterIcsDataSource();
bool RegisterVatDataSource();
// The data source that always names this company's database of `system` ("GLS",
// "ICS", "VAT"): "RoZorGLS_" + tax number + "_" + account set on a server,
// "RoZorGLS_" + login user + "_" + account set (its folder) for the embedded files.
// Empty when the company has none (the shared template folder, or a name ODBC refuses).
QString CompanyDataSourceName(const QString& system);
// Opens a database file on a workspace after clearing or waiting for a compaction copy;
// a database that cannot be opened leaves the handle unset (and says why in `error`).
// A copy that no process holds is stale: it is deleted, and the notice says so.
void OpenCompanyDatabase(dao::Workspace& workspace, dao::Database*& database, const QString& path,
                         dao::DbError* error = nullptr, Interaction interaction = Interaction::Window);

// The template database `file` ("GLS.MDB", ...) in the suite's template folder.
QString TemplateDatabasePath(const QString& file);

// The login keys of [Login] that the engine needs to name the company, and that are empty.
QStringList MissingLoginValues();

// Where notices of the start-up go (a stale copy removed, a damaged inventory file):
// by default a message box in a window program and the error stream otherwise.
void SetNoticeSink(std::function<void(const QString&)> sink);
void Notice(const QString& text);

// How long a run without a window waits for another process (its compaction of
// a database, or its use of a file an upgrade needs to itself).
void SetBatchWaitLimit(int milliseconds);

// Opens the sales-tax database only when the company has one (never creates it).
void OpenVatDatabaseIfPresent();

// The server credentials: settings whose defaults are the suite's fixed pair. A
// password set empty is none, and the driver finds its own (~/.pgpass).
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
