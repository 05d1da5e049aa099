#pragma once

#include "dao/Database.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

enum class Engine { SQLite, PostgreSQL };

QString engineName(Engine e);

// True when the engine can be reached here (the server needs the VOZ_PG_* environment).
bool engineAvailable(Engine e);

// The folder of the template files the build produced (the suite's KvDbs folder).
QString templateKvDbs();
QString templatePath(const QString& fileName);   // e.g. "GLS.MDB" -> .../KvDbs/Corvane/GLS.MDB

// A fresh database of one kind ("GLS", "ICS", "VAT", "AIS", "ErrorMsg") built
// from the templates: a file in `dir` for SQLite, a scratch database on the
// server (dropped by the returned object's owner through dropServerDatabases()).
std::unique_ptr<dao::Database> makeDatabase(Engine e, const QString& kind, const QTemporaryDir& dir,
                                            QString* location = nullptr);

// Another connection to a database makeDatabase made, by its `location`: what a
// second workstation opens. Null (and a test failure) when it cannot be opened.
std::unique_ptr<dao::Database> openAgain(Engine e, const QString& location);

// Drops the scratch server databases this process made.
void dropServerDatabases();

// Rows of a result as text "a|b;c|d": Null as "~", numbers plain, dates yyyy-MM-dd.
QString rowsText(dao::Database& db, const QString& select);
QString valueText(const QVariant& v);

}  // namespace testsupport
