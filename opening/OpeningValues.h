#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

namespace voz {

// 1911-01-01 stands for an absent date throughout the ledger.
QDate AbsentDate();

// A field read as a date: the date when the field holds one (or text that
// reads as one), else the absent date.
QDate DateOrAbsent(const QVariant& value);

// A field read as an amount: its number when it is numeric, else 0.
double NumberOrZero(const QVariant& value);

// Whether the field already holds a number, so writing the number back would
// change nothing.
bool HoldsNumber(const QVariant& value);

// A field read as text with null as the empty text, nothing trimmed.
QString TextOrEmpty(const QVariant& value);

// Blanks around a text removed (blanks only, as the ledger always trimmed).
QString TrimBlanks(const QString& value);

// An amount whose absolute value is at most this counts as zero.
constexpr double ZeroAmount = 0.0000001;

}  // namespace voz
