#pragma once

#include <QComboBox>
#include <QPointer>

namespace forms {

class DataControl;

// A drop-down list whose rows are one column (normally `dbcFile`) of a data
// control's record set. Its text is one of those rows, or empty.
class DataCombo : public QComboBox {
    Q_OBJECT
public:
    explicit DataCombo(QWidget* parent = nullptr);

    void setRowSource(DataControl* source, const QString& listField = QStringLiteral("dbcFile"));
    DataControl* rowSource() const { return m_source; }
    // Shows the row with exactly this text; any other text clears the list's text.
    void setText(const QString& text);
    QString text() const;
    bool locked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    QString tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }
    void reload();
    // How the list last got the focus: a mouse press has already opened it.
    Qt::FocusReason lastFocusReason() const { return m_focusReason; }

signals:
    void entered();
    void left();
    // A row was chosen by the user (click or Enter in the list).
    void chosen(const QString& text);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QPointer<DataControl> m_source;
    QString m_listField;
    QString m_tag = QStringLiteral("False");
    bool m_locked = false;
    Qt::FocusReason m_focusReason = Qt::OtherFocusReason;
};

}  // namespace forms
