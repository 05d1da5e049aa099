#include "NumberFormats.h"

#include "Parameters.h"
#include "RuntimeError.h"
#include "Session.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace voz {
namespace {

double numberOf(const QString& text)
{
    return QString(text).remove(QLatin1Char(',')).trimmed().toDouble();
}

// Conversion to a whole number rounds half to even, as the runtime's did.
bool toWhole(double value, double low, double high, qint64* out, dao::DbError* error)
{
    const double r = std::nearbyint(value);
    if (!(r >= low && r <= high))
        return failWith(error, runtimeError(rterr::Overflow));
    *out = static_cast<qint64>(r);
    return true;
}

QString readDecimals(const QString& item, dao::DbError* error, bool* ok)
{
    QString xBegin, xEnd, note;
    *ok = xGetPar(QStringLiteral("GLSPAR"), QStringLiteral("系統選項"), QStringLiteral("小數點位數"), item, xBegin,
                  xEnd, note, error);
    return xBegin;
}

// Amount and quantity hold their count as a 16-bit number.
bool loadWhole(const QString& item, int* decimals, QString* format, dao::DbError* error)
{
    bool ok = false;
    const QString value = readDecimals(item, error, &ok);
    if (!ok)
        return false;
    qint64 count = 2;
    if (IsNumericText(value) && !toWhole(numberOf(value), -32768, 32767, &count, error))
        return false;
    *decimals = static_cast<int>(count);
    return DecimalFormat(static_cast<double>(count), format, error);
}

// Cost and unit price keep the setting's own text.
bool loadText(const QString& item, QString* decimals, QString* format, dao::DbError* error)
{
    bool ok = false;
    const QString value = readDecimals(item, error, &ok);
    if (!ok)
        return false;
    const QString count = IsNumericText(value) ? value : QStringLiteral("2");
    *decimals = count;
    return DecimalFormat(numberOf(count), format, error);
}

}  // namespace

bool IsNumericText(const QString& text)
{
    static const QRegularExpression number(QStringLiteral(
        "^\\s*[+-]?\\s*(\\d[\\d,]*(\\.\\d*)?|\\.\\d+)([eEdD][+-]?\\d+)?\\s*$"));
    return number.match(text).hasMatch();
}

bool DecimalFormat(double decimals, QString* format, dao::DbError* error)
{
    QString f = QStringLiteral("#,##0");
    if (decimals != 0) {
        qint64 count = 0;
        if (!toWhole(decimals, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), &count, error))
            return false;
        if (count < 0)
            return failWith(error, runtimeError(rterr::InvalidCall));
        f += QLatin1Char('.') + QStringLiteral("00000000").left(count);
    }
    *format = f;
    return true;
}

bool LoadNumberFormats(dao::DbError* error)
{
    Session& s = session();
    return loadWhole(QStringLiteral("金額"), &s.AmountDecimals, &s.AmountFormat, error)
           && loadWhole(QStringLiteral("數量"), &s.QuantityDecimals, &s.QuantityFormat, error)
           && loadText(QStringLiteral("成本"), &s.CostDecimals, &s.CostFormat, error)
           && loadText(QStringLiteral("單價"), &s.PriceDecimals, &s.PriceFormat, error);
}

}  // namespace voz
