#pragma once

#include "EngineTest.h"
#include "common/Session.h"

namespace testsupport {

// A per-engine test whose fresh general-ledger database is the session's for
// the test's length, as the screens and rules find it at run time. A derived
// SetUp calls this one first and returns when IsSkipped() or HasFatalFailure().
template <typename Param>
class SessionGlsTest : public GlsDatabaseTest<Param> {
protected:
    void SetUp() override
    {
        GlsDatabaseTest<Param>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        voz::resetSession();
        voz::session().GlsDatabase = this->m_db.get();
    }
    void TearDown() override
    {
        voz::session().GlsDatabase = nullptr;
        voz::resetSession();
    }
};

}  // namespace testsupport
