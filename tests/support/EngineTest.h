#pragma once

#include "Engines.h"
#include "dao/Database.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>

namespace testsupport {

// Failures name the engine, not its number.
inline void PrintTo(Engine e, std::ostream* os)
{
    *os << engineName(e).toStdString();
}

// The engines a per-engine table runs on; the server rows skip themselves
// where no server is configured.
inline auto allEngines()
{
    return ::testing::Values(Engine::SQLite, Engine::PostgreSQL);
}

// Test names: the engine, then the case's name.
struct EngineCaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<std::tuple<Engine, Case>>& info) const
    {
        return engineName(std::get<0>(info.param)).toStdString() + "_" + std::get<1>(info.param).name;
    }
    std::string operator()(const ::testing::TestParamInfo<Engine>& info) const
    {
        return engineName(info.param).toStdString();
    }
};

// A test run once per engine: Param is the engine, a tuple of the engine and
// a case, or a case with an `engine` member. The server rows skip themselves
// without VOZ_PG_*; a derived SetUp calls this one first and returns when
// IsSkipped().
template <typename Param>
class PerEngineTest : public ::testing::TestWithParam<Param> {
protected:
    Engine engine() const
    {
        if constexpr (std::is_same_v<Param, Engine>)
            return this->GetParam();
        else if constexpr (requires(const Param& p) { p.engine; })
            return this->GetParam().engine;
        else
            return std::get<0>(this->GetParam());
    }
    void SetUp() override
    {
        if (!engineAvailable(engine()))
            GTEST_SKIP() << "no database server (VOZ_PG_* unset)";
    }
};

// A per-engine test on a fresh general-ledger database from the template. A
// derived SetUp calls this one first and returns when IsSkipped() or
// HasFatalFailure().
template <typename Param>
class GlsDatabaseTest : public PerEngineTest<Param> {
protected:
    void SetUp() override
    {
        PerEngineTest<Param>::SetUp();
        if (this->IsSkipped())
            return;
        ASSERT_TRUE(m_dir.isValid());
        m_db = makeDatabase(this->engine(), QStringLiteral("GLS"), m_dir, &m_location);
        ASSERT_TRUE(m_db);
    }
    static void TearDownTestSuite() { dropServerDatabases(); }

    // Another connection to the same database: what a second workstation opens.
    std::unique_ptr<dao::Database> secondConnection() { return openAgain(this->engine(), m_location); }

    QTemporaryDir m_dir;
    std::unique_ptr<dao::Database> m_db;
    QString m_location;
};

}  // namespace testsupport
