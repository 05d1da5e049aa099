#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

namespace forms {

class DataControl;

// The rows of a data control as a table: one column per named field. Edits
// write through the record set, one row at a time.
class RecordsetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    RecordsetTableModel(DataControl* source, QStringList fields, QStringList captions, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void setEditable(bool editable) { m_editable = editable; }
    QString fieldOf(int column) const { return m_fields.value(column); }
    int columnOf(const QString& field) const;

signals:
    void writeFailed(int number, const QString& text);

private:
    void reset();
    int fieldIndex(int column) const;

    QPointer<DataControl> m_source;
    QStringList m_fields;
    QStringList m_captions;
    bool m_editable = false;
};

}  // namespace forms
