#pragma once

#include "dao/Database.h"
#include "dao/Schema.h"

#include <QString>
#include <QStringList>

namespace voz::upgrade {

// What a changed field's values become in the new type, and which value does
// not fit it. A value that does not fit stops the upgrade: nothing is cut
// short, rounded away or turned into zero on the way.

// SQL that turns the old column's value into the new field's type.
QString conversionExpression(const QString& column, const dao::FieldDef& to);

struct Misfit {
    QString row;     // the row's key ("VoucherNo=A001, VouSEQ=0001"), or its position
    QString value;
    QString reason;
};

// Looks for the first row, in stored order, whose value of `column` does not
// fit `to`. True when one is found; false with `error` set when the look fails.
bool findMisfit(dao::Database& db, const QString& table, const QString& column, const dao::FieldDef& to,
                const QStringList& keyColumns, Misfit* misfit, dao::DbError* error);

}  // namespace voz::upgrade
