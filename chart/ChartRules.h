#pragma once

#include "dao/DbError.h"

#include <QString>

#include <initializer_list>

namespace dao {
class Database;
}

namespace voz {

// The character that closes a code range: every code that begins with the last code sorts below it.
inline QChar upperBoundChar() { return QChar(0xFF); }

// Fills the session's ClassFirst/ClassLast for classes 1..9 from the account-code settings.
void LoadClassRanges();

// The GLSPAR label of a class (1..9), exactly as stored.
QString ClassLabel(int accountClass);

// Whether a code lies in a class's range (binary comparison; the last code is closed with U+00FF).
bool InClass(const QString& code, int accountClass);

// The SQL form of the same range over GLF010.AcCode (the prefix form the screens filter with).
QString ClassFilterSql(int accountClass);

// The class of a code, testing the classes in the order given; 0 when none holds it.
int ClassOfCode(const QString& code, std::initializer_list<int> order);

// The closing rule: bank names follow the chart, then every account's
// debit/credit nature. Its statements belong in one transaction (the close's
// or one of their own): stopped half-way, some classes would keep an old nature.
bool NormalizeClosingChart(dao::Database& gls, dao::DbError* error);
// The rule in a transaction of its own, for when no close carries it.
bool ApplyClosingRule(dao::Database& gls, dao::DbError* error);
// The same, with the error as "number\rtext".
bool NormalizeClosingChart(dao::Database& gls, QString* error = nullptr);

// The closing rule in a transaction of its own, when some account has no
// debit/credit nature yet (added since the last close): what is printed says
// what the close will store.
bool CompleteDebitCredit(dao::Database& gls, QString* error = nullptr);

// Bank-deposit rows of GLF06B.
void InsertBankRow(dao::Database& gls, const QString& code, const QString& name);
bool DeleteBankRow(dao::Database& gls, const QString& code, QString* error = nullptr);

}  // namespace voz
