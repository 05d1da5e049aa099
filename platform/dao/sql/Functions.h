#pragma once

#include <QString>

namespace dao::sql {

enum class Fn {
    Left, Right, Mid, Len, Space, Trim, LTrim, RTrim, UCase, LCase, InStr,
    IsNull, Nz, IIf, Val, CStr, CDbl, CLng, CInt, CDate, Chr, Asc,
    Date, Now, Year, Month, Day, Abs,
    Sum, Count, Min, Max, Avg,
};

// A function of the program's dialect the translator knows.
struct FunctionInfo {
    Fn fn;
    const char* name;   // upper case, as looked up
    int minArgs;
    int maxArgs;
    bool returnsText;   // its result makes '+' a concatenation
    bool aggregate;     // written as it stands on every engine
};

// Case-insensitive; a trailing '$' (the text-only variants) is ignored.
// Null when the function is unknown.
const FunctionInfo* findFunction(const QString& name);

}  // namespace dao::sql
