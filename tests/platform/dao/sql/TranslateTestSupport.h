#pragma once

#include "TextPrinting.h"
#include "dao/sql/JetTranslator.h"

#include <QString>

#include <gtest/gtest.h>

#include <ostream>

namespace sqltest {

using dao::Dialect;
using dao::sql::ChildRef;
using dao::sql::StatementKind;
using dao::sql::Translation;
using dao::sql::TranslateOptions;

inline Translation run(const QString& statement, Dialect dialect, bool quiet = false,
                       std::function<QList<ChildRef>(const QString&)> childrenOf = {})
{
    TranslateOptions o;
    o.dialect = dialect;
    o.quiet = quiet;
    o.childrenOf = std::move(childrenOf);
    return dao::sql::translate(statement, o);
}

// The translated text, or the refusal when there is one, so a failing
// comparison shows why.
inline QString sqlOrError(const Translation& t)
{
    if (t.error.isError())
        return QStringLiteral("error %1: %2").arg(t.error.number).arg(t.error.text);
    return t.sql;
}

// Test names from a table: letters and digits only.
inline std::string caseName(const char* name)
{
    std::string out;
    for (const char* p = name; *p; ++p)
        out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return out;
}

}  // namespace sqltest
