#pragma once

// The lists behind the code pickers: a data control per list key, the picker
// following the code typed beside it, and the record seek that positions both
// the lists and the screens.

#include <QString>
#include <QVariant>

namespace dao {
class Recordset;
}
namespace forms {
class DataControl;
class DataCombo;
}
class QLineEdit;

namespace voz {

// Points a data control at the general-ledger database the start-up opened.
void SetDBData(forms::DataControl* control);

// The list statement of a key ("GLF010", "GLF610", ...); empty for an unknown key.
QString ListStatement(const QString& key, const QString& filter);

// Gives a data control the statement of a list key and refreshes it.
bool SetDBList(forms::DataControl* control, const QString& key, const QString& filter);

// Shows in the picker the list row of the code typed in the text box, or nothing.
void SetDBCombo(const QString& fieldName, QLineEdit* textBox, forms::DataCombo* picker, forms::DataControl* control);

// Binary search by up to five keys over a record set sorted by them (text in
// character-code order, as the lists are sorted); positions the record set on the first match, or on
// the last row probed when there is none. True when found.
bool SeekRecord(dao::Recordset& rs, QString field1, QVariant value1, QString field2 = {}, QVariant value2 = {},
                QString field3 = {}, QVariant value3 = {}, QString field4 = {}, QVariant value4 = {},
                QString field5 = {}, QVariant value5 = {});

// The same on a data control, whose bound fields then show the row reached.
bool SeekRecord(forms::DataControl* control, const QString& field, const QVariant& value);

}  // namespace voz
