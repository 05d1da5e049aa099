#pragma once

#include "EngineTest.h"

#include "Engines.h"
#include "app/StartUp.h"
#include "core/MessageService.h"
#include "dao/Database.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

// Failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace testsupport {
inline void PrintTo(Engine e, std::ostream* os)
{
    *os << engineName(e).toStdString();
}
}  // namespace testsupport

namespace apptest {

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

// Answers every message box the same way and keeps what was asked.
class Answers {
public:
    explicit Answers(platform::MsgResult answer);
    QList<platform::MsgRequest> asked;

private:
    platform::ScopedAnswerer m_scope;
};

// A chart file: the header line, then the given lines.
QByteArray chartFile(const QStringList& dataLines);

using testsupport::Engine;

// Runs once per engine (Param is the engine, or a tuple of the engine and a
// case); the server rows skip themselves without VOZ_PG_*. Each call of
// newLedger() gives another fresh general-ledger database from the template.
template <typename Param>
class LedgerTest : public testsupport::PerEngineTest<Param> {
protected:
    void SetUp() override
    {
        testsupport::PerEngineTest<Param>::SetUp();
        if (this->IsSkipped())
            return;
        ASSERT_TRUE(files.isValid());
    }
    void TearDown() override
    {
        m_ledgers.clear();
        testsupport::dropServerDatabases();
    }
    dao::Database* newLedger()
    {
        m_folders.push_back(std::make_unique<QTemporaryDir>());
        m_ledgers.push_back(testsupport::makeDatabase(this->engine(), QStringLiteral("GLS"), *m_folders.back()));
        return m_ledgers.back().get();
    }
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) << path.toStdString();
        return path;
    }
    QString readFile(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<unreadable>");
    }

    QTemporaryDir files;

private:
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
    std::vector<std::unique_ptr<dao::Database>> m_ledgers;
};

// Test names: the engine, then the case's name.
struct EngineCaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<std::tuple<Engine, Case>>& info) const
    {
        return testsupport::engineName(std::get<0>(info.param)).toStdString() + "_" + std::get<1>(info.param).name;
    }
    std::string operator()(const ::testing::TestParamInfo<Engine>& info) const
    {
        return testsupport::engineName(info.param).toStdString();
    }
};

inline auto allEngines()
{
    return ::testing::Values(Engine::SQLite, Engine::PostgreSQL);
}

}  // namespace apptest
