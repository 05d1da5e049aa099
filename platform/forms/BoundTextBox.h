#pragma once

#include <QLineEdit>

namespace forms {

// A text box bound to one field of a data control. Any change of its text after
// the row was loaded marks it changed, so the control writes it back.
class BoundTextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit BoundTextBox(QWidget* parent = nullptr);

    void setDataField(const QString& field) { m_dataField = field; }
    QString dataField() const { return m_dataField; }
    bool dataChanged() const { return m_dataChanged; }
    void setDataChanged(bool changed) { m_dataChanged = changed; }
    bool locked() const { return isReadOnly(); }
    void setLocked(bool locked) { setReadOnly(locked); }
    // Text put in by the data control: does not mark the field changed.
    void loadText(const QString& text);
    // The free-use tag of the field.
    QString tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }

signals:
    void entered();
    void left();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_dataField;
    QString m_tag;
    bool m_dataChanged = false;
    bool m_loading = false;
};

}  // namespace forms
