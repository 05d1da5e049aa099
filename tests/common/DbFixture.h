#pragma once

#include "EngineTest.h"

#include "Engines.h"
#include "ServerEnv.h"
#include "common/Session.h"
#include "dao/Workspace.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace commontest {

using testsupport::Engine;

// A fresh general-ledger database and umbrella database of one engine, made
// from the templates, set as the session's handles; the umbrella database
// sits on the AIS workspace as the start-up opens it.
class Databases {
public:
    bool open(Engine e)
    {
        gls = testsupport::makeDatabase(e, QStringLiteral("GLS"), dir);
        QString aisLocation;
        auto ais = testsupport::makeDatabase(e, QStringLiteral("AIS"), dir, &aisLocation);
        if (!gls || !ais)
            return false;
        ais->close();
        QString user, password;
        if (e == Engine::PostgreSQL) {
            const auto p = testsupport::serverParams();
            user = p->user;
            password = p->password;
        }
        voz::Session& s = voz::session();
        s.AisWorkspace = std::make_unique<dao::Workspace>(QStringLiteral("AIS"), user, password);
        dao::DbError err;
        s.AisDatabase = s.AisWorkspace->openDatabase(aisLocation, &err);
        EXPECT_TRUE(s.AisDatabase) << err.text.toStdString();
        s.GlsDatabase = gls.get();
        return s.AisDatabase != nullptr;
    }
    ~Databases()
    {
        voz::resetSession();
        gls.reset();
        testsupport::dropServerDatabases();
    }

    QTemporaryDir dir;
    std::unique_ptr<dao::Database> gls;
};

// Runs once per engine (and case, when Param is a tuple of the engine and a
// case); the server rows skip themselves without VOZ_PG_*.
template <typename Param>
class EngineTest : public testsupport::PerEngineTest<Param> {
protected:
    void SetUp() override
    {
        voz::resetSession();
        testsupport::PerEngineTest<Param>::SetUp();
        if (this->IsSkipped())
            return;
        ASSERT_TRUE(dbs.open(this->engine()));
    }
    dao::Database& gls() { return *dbs.gls; }
    dao::Database& ais() { return *voz::session().AisDatabase; }

    Databases dbs;
};

using PerEngine = EngineTest<Engine>;

}  // namespace commontest
