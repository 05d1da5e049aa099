/*
 * Turns the suite's runtime error numbers into database-style errors with fixed messages, and any
 * other number takes a general fallback message. failWith copies an error out and returns false.
 */
#include "RuntimeError.h"

namespace voz {

dao::DbError runtimeError(int number)
{
    switch (number) {
    case rterr::InvalidCall: return dao::DbError::make(number, QStringLiteral("程序呼叫或引數不正確"));
    case rterr::Overflow: return dao::DbError::make(number, QStringLiteral("溢位"));
    case rterr::NoObject: return dao::DbError::make(number, QStringLiteral("物件變數或 With 區塊變數未設定"));
    default: return dao::DbError::make(number, QStringLiteral("應用程式定義或物件定義錯誤"));
    }
}

bool failWith(dao::DbError* out, const dao::DbError& e)
{
    if (out)
        *out = e;
    return false;
}

}  // namespace voz
