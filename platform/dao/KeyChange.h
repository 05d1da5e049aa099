#pragma once

#include <QString>
#include <QVariant>

namespace dao {

// A record set never moves a row to another primary key on its own: other
// tables may name the row by that key, and only the code that carries the new
// key into them may move it. That code holds a permit for the one row while it
// writes; any other write of a changed key is refused (3164).
class KeyChangePermit {
public:
    KeyChangePermit(const QString& table, const QVariant& oldKey, const QVariant& newKey);
    ~KeyChangePermit();
    KeyChangePermit(const KeyChangePermit&) = delete;
    KeyChangePermit& operator=(const KeyChangePermit&) = delete;

    // Whether a write may change `table`'s single-column key from oldKey to newKey now.
    static bool allows(const QString& table, const QVariant& oldKey, const QVariant& newKey);

private:
    QString m_table;
    QVariant m_old;
    QVariant m_new;
    const KeyChangePermit* m_outer;
};

}  // namespace dao
