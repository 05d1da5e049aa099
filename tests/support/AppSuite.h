#pragma once

#include "TextPrinting.h"
#include "app/StartUp.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A suite installed in a temporary folder: <tmp>/RoZor/GLS (the program),
// <tmp>/RoZor/AIS (the configuration file), <tmp>/RoZor/KvDbs with the
// template folder and the umbrella database. HOME, XDG_CONFIG_HOME and
// ODBCINI point into the folder for the object's lifetime.
class Suite {
public:
    Suite();
    ~Suite();
    Suite(const Suite&) = delete;
    Suite& operator=(const Suite&) = delete;

    bool ok() const { return m_ok; }
    QString tmp() const { return m_dir.path(); }
    QString root() const { return tmp() + QStringLiteral("/RoZor"); }
    QString kvdbs() const { return root() + QStringLiteral("/KvDbs"); }
    QString configPath() const { return root() + QStringLiteral("/AIS/KvSys.INF"); }
    QString configRoot() const { return tmp() + QStringLiteral("/config"); }
    QString odbcIni() const { return tmp() + QStringLiteral("/odbc.ini"); }

    // Writes the configuration file as bytes (any code page).
    bool writeConfig(const QByteArray& bytes, const QString& path = {});
    // The usual file: section [GLS] with the engine and the database folder.
    bool writeAccessConfig();

    void setSetting(const QString& section, const QString& key, const QString& value);
    // Command "GLS" and the login of user t, company A, account set 01.
    void login(const QString& user = QStringLiteral("t"), const QString& unifyNo = QStringLiteral("A"),
               const QString& account = QStringLiteral("01"));

    voz::ProgramLocation program(const QString& folder = QStringLiteral("GLS"),
                                 const QString& name = QStringLiteral("voz010")) const;

    // A company's database file copied from its template into KvDbs/<folder>.
    bool makeCompanyFile(const QString& folder, const QString& file = QStringLiteral("GLS.MDB"));
    // Stores a company name in GLSPAR of a database file.
    static bool setCompanyName(const QString& glsFile, const QString& name);

    QString readFile(const QString& path) const;

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
    QList<QPair<QByteArray, QByteArray>> m_savedEnv;
};

}  // namespace testsupport
