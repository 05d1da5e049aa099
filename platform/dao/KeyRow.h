#pragma once

#include <QByteArrayView>
#include <QList>
#include <QVariant>

namespace dao {

// A row of a key list, its columns as the engine holds them: a caller that
// keeps keys in a compact form takes a text or a number as it stands and
// makes no QVariant of it.
class KeyRow {
public:
    virtual ~KeyRow() = default;
    virtual bool isNull(int column) const = 0;
    // The column's text as UTF-8 bytes, when the engine holds it as text.
    virtual bool text(int column, QByteArrayView* bytes) const = 0;
    // The column's number, when the engine holds it as an integer.
    virtual bool integer(int column, qint64* value) const = 0;
    // The column as any other query hands it.
    virtual QVariant value(int column) const = 0;
};

// Values already read, as a key row.
class VariantKeyRow final : public KeyRow {
public:
    explicit VariantKeyRow(const QVariantList& values) : m_values(values) {}
    bool isNull(int column) const override
    {
        const QVariant v = m_values.value(column);
        return v.isNull() || !v.isValid();
    }
    bool text(int, QByteArrayView*) const override { return false; }
    bool integer(int, qint64*) const override { return false; }
    QVariant value(int column) const override { return m_values.value(column); }

private:
    const QVariantList& m_values;
};

}  // namespace dao
