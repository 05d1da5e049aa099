#pragma once

#include <QString>
#include <QStringList>

namespace voz {

// The values a field of an account takes, as the entry screens enforce them.
constexpr int AcCodeMaxLength = 10;
constexpr int AcNameMaxLength = 50;
constexpr int AcSortMaxLength = 10;

// "0", "1", "3", "5", "6" stand; anything else becomes "1".
QString NormalizeAcType(const QString& type);
// "R"/"r" -> "R", "L"/"l" -> "L", anything else "M".
QString NormalizeAcRML(const QString& position);
// The position a new account takes from its code: five or more characters "R", else "M".
QString DefaultAcRML(const QString& code);
// A classification code that marks a bank-deposit account.
bool IsBankClassification(const QString& acSort);

// Picker texts of the type and position fields.
QStringList AcTypeItems();
QStringList AcRMLItems();

}  // namespace voz
