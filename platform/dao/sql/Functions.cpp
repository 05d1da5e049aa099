/*
 * Looks up a function of the program's dialect by name in a fixed table and returns its argument
 * range and result properties, or null when it is unknown. The table is a function-local static
 * built once, so a returned pointer stays valid for the rest of the program and lookups need no
 * locking after the first.
 */
#include "Functions.h"

namespace dao::sql {

const FunctionInfo* findFunction(const QString& name)
{
    // Each row holds the function, its upper-case name, its minimum and maximum argument counts,
    // whether it returns text, and whether it is an aggregate; e.g. MID takes 2 or 3 arguments,
    // INSTR 2 to 4, DATE and NOW none.
    static const FunctionInfo table[] = {
        {Fn::Left, "LEFT", 2, 2, true, false},     {Fn::Right, "RIGHT", 2, 2, true, false},
        {Fn::Mid, "MID", 2, 3, true, false},       {Fn::Len, "LEN", 1, 1, false, false},
        {Fn::Space, "SPACE", 1, 1, true, false},   {Fn::Trim, "TRIM", 1, 1, true, false},
        {Fn::LTrim, "LTRIM", 1, 1, true, false},   {Fn::RTrim, "RTRIM", 1, 1, true, false},
        {Fn::UCase, "UCASE", 1, 1, true, false},   {Fn::LCase, "LCASE", 1, 1, true, false},
        {Fn::InStr, "INSTR", 2, 4, false, false},  {Fn::IsNull, "ISNULL", 1, 1, false, false},
        {Fn::Nz, "NZ", 1, 2, false, false},        {Fn::IIf, "IIF", 3, 3, false, false},
        {Fn::Val, "VAL", 1, 1, false, false},      {Fn::CStr, "CSTR", 1, 1, true, false},
        {Fn::CDbl, "CDBL", 1, 1, false, false},    {Fn::CLng, "CLNG", 1, 1, false, false},
        {Fn::CInt, "CINT", 1, 1, false, false},    {Fn::CDate, "CDATE", 1, 1, false, false},
        {Fn::Chr, "CHR", 1, 1, true, false},       {Fn::Asc, "ASC", 1, 1, false, false},
        {Fn::Date, "DATE", 0, 0, false, false},    {Fn::Now, "NOW", 0, 0, false, false},
        {Fn::Year, "YEAR", 1, 1, false, false},    {Fn::Month, "MONTH", 1, 1, false, false},
        {Fn::Day, "DAY", 1, 1, false, false},      {Fn::Abs, "ABS", 1, 1, false, false},
        {Fn::Sum, "SUM", 1, 1, false, true},       {Fn::Count, "COUNT", 1, 1, false, true},
        {Fn::Min, "MIN", 1, 1, false, true},       {Fn::Max, "MAX", 1, 1, false, true},
        {Fn::Avg, "AVG", 1, 1, false, true},
    };
    // Left$ and left both become LEFT, so the text variants share their base function's row; only
    // one trailing '$' is dropped.
    QString key = name.toUpper();
    if (key.endsWith(QLatin1Char('$')))
        key.chop(1);
    for (const auto& f : table) {
        if (key == QLatin1String(f.name))
            return &f;
    }
    return nullptr;
}

}  // namespace dao::sql
