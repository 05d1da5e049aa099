/*
 * Builds the lists behind the code pickers and positions them. SetDBData points a data control at
 * the session's general-ledger database. SetDBList then gives the control the statement that
 * ListStatement writes for a list key and refreshes it. SetDBCombo looks up the code typed in a
 * text box with SeekRecord and shows that row's dbcFile text in the picker. SeekRecord
 * binary-searches a clone of a record set and moves the original there by bookmark, so the record
 * set must be sorted the way compareKey orders it.
 */
#include "PickerLists.h"

#include "ErrorReport.h"
#include "Session.h"
#include "Values.h"
#include "dao/Database.h"
#include "dao/Recordset.h"
#include "forms/DataCombo.h"
#include "forms/DataControl.h"

#include <QDateTime>
#include <QLineEdit>

#include <array>

namespace voz {

void SetDBData(forms::DataControl* control)
{
    const Session& s = session();
    control->setConnect(s.GlsConnect);
    control->setDatabaseName(s.GlsPath);
    control->setDefaultCursorType(s.DataCursorType);
    control->setDefaultType(s.DataDefaultType);
    control->setDatabase(s.GlsDatabase);
}

// Each known key gives one fixed SELECT. Most of them build dbcFile from the code, padded with
// blanks to a fixed width, followed by a name or a date, so that picker rows line up. Where
// `filter` is used it goes just before ORDER BY or ends the statement, so it must be empty or end
// with a blank. An unknown key gives an empty string.
QString ListStatement(const QString& key, const QString& filter)
{
    // For GLF06A the result is "SELECT Left(GLF06A.BankNo & Space(11),11) & GLF06A.BankName as
    // dbcFile, GLF06A.BankNo FROM GLF06A " + filter + "ORDER BY GLF06A.BankNo;". A code "A1" gets
    // nine blanks before the name. withName also selects the name column, as GLF510 does.
    auto coded = [&](const QString& t, const QString& code, const QString& name, int width, bool withName) {
        return QStringLiteral("SELECT Left(%1.%2 & Space(%4),%4) & %1.%3 as dbcFile, %1.%2%5 FROM %1 ")
                   .arg(t, code, name, QString::number(width), withName ? QStringLiteral(", ") + t + QLatin1Char('.') + name : QString())
               + filter + QStringLiteral("ORDER BY %1.%2;").arg(t, code);
    };
    if (key == QLatin1String("GLF010"))
        return QStringLiteral("SELECT Left(GLF010.AcCode & Space(11),11) & GLF010.AcName as dbcFile, "
                              "GLF010.AcCode, GLF010.AcName FROM GLF010 "
                              "WHERE (GLF010.AcType <> '0' OR GLF010.AcType <> '6') ")
               + filter + QStringLiteral("ORDER BY GLF010.AcCode;");
    if (key == QLatin1String("GLF020"))
        return QStringLiteral("SELECT GLF020.VoucherNo FROM GLF020 ") + filter + QStringLiteral("ORDER BY GLF020.VoucherNo;");
    if (key == QLatin1String("GLF020-VouDate"))
        return QStringLiteral("SELECT Left(GLF020.VoucherNo & Space(13),13) & GLF020.VouDate as dbcFile, GLF020.VoucherNo FROM GLF020 ")
               + filter + QStringLiteral("ORDER BY GLF020.VoucherNo;");
    if (key == QLatin1String("GLF020-CreatePeople"))
        return QStringLiteral("SELECT DISTINCT GLF020.CreatePeople AS dbcFile FROM GLF020 ");
    if (key == QLatin1String("GLF020_SysNote"))
        return QStringLiteral("SELECT DISTINCT GLF020.SysNote FROM GLF020 ") + filter;
    if (key == QLatin1String("GLF0201"))
        return QStringLiteral("SELECT Left(GLF0201.VoucherNo & Space(13),13) & GLF0201.VoucherName as dbcFile, "
                              "GLF0201.VoucherNo FROM GLF0201 ORDER BY GLF0201.VoucherNo;");
    if (key == QLatin1String("GLF050"))
        return QStringLiteral("SELECT LEFT(GLF050.AssetNo & SPACE(11),11) & GLF050.AssetName as dbcfile, GLF050.AssetNo FROM GLF050 ")
               + filter + QStringLiteral("ORDER BY GLF050.AssetNo;");
    if (key == QLatin1String("GLF060") || key == QLatin1String("GLF063"))
        return QStringLiteral("SELECT LEFT(%1.CheckNo & SPACE(13),13) & %1.DueDate AS dbcFile, %1.CheckNo FROM %1 ").arg(key)
               + filter + QStringLiteral("ORDER BY %1.CheckNo;").arg(key);
    if (key == QLatin1String("GLF06A"))
        return coded(key, QStringLiteral("BankNo"), QStringLiteral("BankName"), 11, false);
    if (key == QLatin1String("GLF06B"))
        return QStringLiteral("SELECT LEFT(GLF06B.AcCode & SPACE(11),11) & GLF06B.AcName AS dbcFile, GLF06B.AcCode, GLF06B.AcName FROM GLF06B ")
               + filter + QStringLiteral("ORDER BY GLF06B.AcCode;");
    if (key == QLatin1String("GLF081"))
        return QStringLiteral("SELECT Left(GLF081.AcCode & Space(11),11) & GLF010.AcName as dbcFile, GLF081.AcCode "
                              "FROM GLF081 INNER JOIN GLF010 ON GLF081.AcCode = GLF010.AcCode ")
               + filter + QStringLiteral("ORDER BY GLF081.AcCode;");
    if (key == QLatin1String("GLF510"))
        return coded(key, QStringLiteral("PhraseNo"), QStringLiteral("Phrase"), 11, true);
    if (key == QLatin1String("GLF610"))
        return QStringLiteral("SELECT LEFT(GLF610.AcSort & SPACE(11),11) & GLF610.SortName AS dbcFile, GLF610.AcSort, GLF610.SortName FROM GLF610 ")
               + filter + QStringLiteral("ORDER BY GLF610.AcSort;");
    if (key == QLatin1String("GLF910"))
        return QStringLiteral("SELECT Left(GLF910.AcCTs & Space(11),11) & GLF910.CTsName as dbcFile, GLF910.AcCTs FROM GLF910 ")
               + filter + QStringLiteral("ORDER BY GLF910.AcCTs;");
    if (key == QLatin1String("ICF110"))
        return QStringLiteral("SELECT ICF110.CustomerID, ICF110.CustomerID AS CSNo, LEFT(ICF110.CustomerID & SPACE(11),11) & "
                              "ICF110.Alias AS dbcFile FROM ICF110 ORDER BY ICF110.CustomerID;");
    if (key == QLatin1String("ICF120"))
        return QStringLiteral("SELECT ICF120.SupplierID, ICF120.SupplierID AS CSNo, LEFT(ICF120.SupplierID & SPACE(11),11) & "
                              "ICF120.Alias AS dbcFile FROM ICF120 ORDER BY ICF120.SupplierID;");
    if (key == QLatin1String("ICF220"))
        return QStringLiteral("SELECT ICF220.ItemCode, LEFT(ICF220.ItemCode & SPACE(21),21) & ICF220.ItemName AS dbcFile "
                              "FROM ICF220 ORDER BY ICF220.ItemCode;");
    if (key == QLatin1String("ICF210"))
        return QStringLiteral("SELECT ICF210.Category, LEFT(ICF210.Category & SPACE(11),11) & ICF210.CategoryName AS dbcFile "
                              "FROM ICF210 ORDER BY ICF210.Category;");
    return QString();
}

bool SetDBList(forms::DataControl* control, const QString& key, const QString& filter)
{
    // The lines without an account are deleted first so that a template whose only lines had no
    // account is left empty and is removed by the second delete. The result is whatever refresh
    // reports.
    if (key == QLatin1String("GLF0201") && session().GlsDatabase) {
        // Template lines without an account, and templates left without lines, go first.
        session().GlsDatabase->execute(
            QStringLiteral("DELETE FROM GLF0301 WHERE IsNull(GLF0301.AcCode) OR Trim(GLF0301.AcCode) = '';"));
        session().GlsDatabase->execute(QStringLiteral(
            "DELETE FROM GLF0201 WHERE GLF0201.VoucherNo NOT IN (SELECT GLF0301.VoucherNo FROM GLF0301);"));
    }
    control->setRecordSource(ListStatement(key, filter));
    return control->refresh();
}

namespace {

// One search key of SeekRecord: the normalised field name, the value as given, its normalised text
// and its date reading. An empty field marks an unused slot.
struct Key {
    QString field;
    QVariant value;
    QString text;
    QDateTime date;   // set when the search value reads as a date
};

// Date-times are returned as they are and dates are set at midnight. Text is trimmed and read with
// the first listed format that parses it. Anything else gives an invalid QDateTime, which callers
// take as "not a date".
QDateTime readDate(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    const QString t = v.toString().trimmed();
    for (const char* f : {"yyyy/MM/dd", "yyyy/M/d", "yyyy-MM-dd", "yyyy/MM/dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return {};
}

// -1, 0, 1: how the search value compares with the row's key.
int compareKey(const Key& k, dao::Recordset& probe)
{
    // An unused slot, with no field and no value, equals every row, so trailing slots never steer
    // the search. A value given without a field counts as greater than every row.
    if (k.field.isEmpty())
        return k.text.isEmpty() ? 0 : 1;
    const QVariant raw = probe.value(k.field);
    // Values compare as dates only when both the search value and the row value read as dates.
    // Otherwise both compare as normalised text.
    if (k.date.isValid()) {
        const QDateTime rowDate = readDate(raw);
        if (rowDate.isValid())
            return k.date < rowDate ? -1 : (k.date > rowDate ? 1 : 0);
    }
    QString rowText = raw.toString();
    NormalizeValue(rowText);
    // The lists are sorted by character code (binary); any other order here
    // would send the search past the row it looks for.
    const int c = k.text.toUtf8().compare(rowText.toUtf8());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool allEqual(const std::array<Key, 5>& keys, dao::Recordset& probe)
{
    for (const Key& k : keys)
        if (compareKey(k, probe) != 0)
            return false;
    return true;
}

}  // namespace

bool SeekRecord(dao::Recordset& rs, QString field1, QVariant value1, QString field2, QVariant value2, QString field3,
                QVariant value3, QString field4, QVariant value4, QString field5, QVariant value5)
{
    std::array<Key, 5> keys = {Key{field1, value1}, Key{field2, value2}, Key{field3, value3}, Key{field4, value4},
                               Key{field5, value5}};
    // Search texts are normalised the same way as row texts are in compareKey, so surrounding
    // blanks and a trailing control character cannot prevent a match.
    for (Key& k : keys) {
        NormalizeValue(k.field);
        k.date = readDate(k.value);
        k.text = k.value.toString();
        NormalizeValue(k.text);
    }
    if (rs.recordCount() == 0)
        return false;

    // The probe starts on the last row. Positions count from 1, so current = n, and the open
    // window (low, high) = (0, n + 1) holds every row.
    auto probe = rs.clone();
    probe->moveLast();
    const int n = probe->recordCount();
    int low = 0;
    int high = n + 1;
    int current = n;
    bool found = false;
    // Example with n = 4: middle = 2, so the probe moves -2 to row 2. If the keys are greater
    // there, low = 2, then middle = 3 and the probe moves +1. If they are smaller there, high = 3,
    // and the next middle equals low, so the search stops unfound on row 3.
    for (;;) {
        const int middle = (low + high) / 2;
        if (middle == low)
            break;
        probe->move(middle - current);
        current = middle;
        if (allEqual(keys, *probe)) {
            found = true;
            break;
        }
        // The first key that differs decides the direction, so the keys go from most to least
        // significant, matching the sort. At the fifth key c is never 0, because allEqual has
        // already failed.
        for (int i = 0; i < 5; ++i) {
            const int c = compareKey(keys[size_t(i)], *probe);
            if (i == 4) {
                (c > 0 ? low : high) = middle;
                break;
            }
            if (c > 0) {
                low = middle;
                break;
            }
            if (c < 0) {
                high = middle;
                break;
            }
        }
    }
    // Equal keys can span several rows and the search may land inside them. This walks back to the
    // first of them, or stops on row 1 at the start.
    if (found) {
        // Duplicates: the first row with these keys.
        while (true) {
            probe->movePrevious();
            if (probe->bof()) {
                probe->moveFirst();
                break;
            }
            if (!allEqual(keys, *probe)) {
                probe->moveNext();
                break;
            }
        }
    }
    // rs moves to the probe's row even on a miss, so it then stands on the last row probed.
    rs.setBookmark(probe->bookmark());
    return found;
}

// The clone starts from the control's current row, or -1 when there is none. Moving the control
// itself makes its bound fields show the row reached. With no record set or no records, nothing
// moves and the result is false.
bool SeekRecord(forms::DataControl* control, const QString& field, const QVariant& value)
{
    dao::Recordset* rs = control->recordset();
    if (!rs || rs->recordCount() == 0)
        return false;
    auto probe = rs->clone();
    probe->setBookmark(rs->hasCurrent() ? rs->bookmark() : -1);
    const bool found = SeekRecord(*probe, field, value);
    control->moveToBookmark(probe->bookmark());
    return found;
}

// The picker is cleared when the list is empty, the box is blank or the code is not found. It is
// left untouched when the list is not open, or when the list lacks the search field or dbcFile,
// which is also reported as an error.
void SetDBCombo(const QString& fieldName, QLineEdit* textBox, forms::DataCombo* picker, forms::DataControl* control)
{
    QString listText;
    dao::Recordset* rs = control ? control->recordset() : nullptr;
    if (!rs)
        return;  // the list is not open yet: nothing to show
    if (rs->recordCount() > 0) {
        QString typed = textBox->text();
        NormalizeValue(typed);
        if (!typed.isEmpty()) {
            if (rs->fieldIndex(fieldName) < 0 || rs->fieldIndex(QStringLiteral("dbcFile")) < 0) {
                QString place = QStringLiteral("GLSFile");
                ReportError(place, QStringLiteral("SetDBCombo"), dao::err::FieldNotFound,
                            QStringLiteral("Item not found in this collection."));
                return;
            }
            auto probe = rs->clone();
            if (SeekRecord(*probe, fieldName, typed))
                listText = probe->value(QStringLiteral("dbcFile")).toString();
            // The list moves to the row reached even when the code was not found.
            rs->setBookmark(probe->bookmark());
        }
    }
    picker->setText(listText);
}

}  // namespace voz
