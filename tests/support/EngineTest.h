#pragma once

#include "Engines.h"

#include <gtest/gtest.h>

#include <tuple>
#include <type_traits>

namespace testsupport {

// A test run once per engine: Param is the engine, or a tuple of the engine
// and a case. The server rows skip themselves without VOZ_PG_*; a derived
// SetUp calls this one first and returns when IsSkipped().
template <typename Param>
class PerEngineTest : public ::testing::TestWithParam<Param> {
protected:
    Engine engine() const
    {
        if constexpr (std::is_same_v<Param, Engine>)
            return this->GetParam();
        else
            return std::get<0>(this->GetParam());
    }
    void SetUp() override
    {
        if (!engineAvailable(engine()))
            GTEST_SKIP() << "no database server (VOZ_PG_* unset)";
    }
};

}  // namespace testsupport
