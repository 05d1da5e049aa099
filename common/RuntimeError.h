#pragma once

#include "dao/DbError.h"

namespace voz {

// Errors of the program's own runtime (not of a database), numbered as the
// suite's error table and its messages know them.
namespace rterr {
constexpr int InvalidCall = 5;
constexpr int Overflow = 6;
constexpr int NoObject = 91;
}  // namespace rterr

dao::DbError runtimeError(int number);

// Stores `e` in `out` when there is one; always false, for "return fail(...)".
bool failWith(dao::DbError* out, const dao::DbError& e);

}  // namespace voz
