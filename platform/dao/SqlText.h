#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace dao {

// The one way a value enters the text of a statement: between single quotes,
// with every quote inside doubled, so no value can change what the SQL does.
QString quoted(const QString& value);

// The inside of a quoted literal, for statements that write the quotes
// themselves ("WHERE AcCode ='" + sqlValue(code) + "'").
QString sqlValue(const QString& value);

// A date literal of the program's dialect: #yyyy/MM/dd# (with the time when it has one).
QString dateLiteral(const QDate& date);
QString dateLiteral(const QDateTime& dateTime);

// The short date form used in statements and shown dates: yyyy/MM/dd.
QString shortDate(const QDate& date);

// The length of a text as a sized text field counts it: in characters, one
// outside the basic plane being one, not two.
qsizetype fieldLength(const QString& text);

// A number as plain decimal text: no grouping, '.' as the point, no exponent.
QString plainNumber(double value);

}  // namespace dao
