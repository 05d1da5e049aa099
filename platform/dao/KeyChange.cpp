/*
 * Keeps a per-thread chain of key-change permits: each permit, while it lives, is its thread's
 * innermost and links to the one it covers, and allows walks that chain outward looking for an
 * exact match.
 */
#include "KeyChange.h"

namespace dao {
namespace {
thread_local const KeyChangePermit* t_innermost = nullptr;
}

KeyChangePermit::KeyChangePermit(const QString& table, const QVariant& oldKey, const QVariant& newKey)
    : m_table(table), m_old(oldKey), m_new(newKey), m_outer(t_innermost)
{
    t_innermost = this;
}

// Restores the covering permit, so permits must end in the reverse order they began, as scoped
// objects do.
KeyChangePermit::~KeyChangePermit() { t_innermost = m_outer; }

bool KeyChangePermit::allows(const QString& table, const QVariant& oldKey, const QVariant& newKey)
{
    // Table names match without regard to case, and keys match by their text, so the number 7 and
    // the text "7" are the same key.
    for (const KeyChangePermit* p = t_innermost; p; p = p->m_outer)
        if (p->m_table.compare(table, Qt::CaseInsensitive) == 0 && p->m_old.toString() == oldKey.toString()
            && p->m_new.toString() == newKey.toString())
            return true;
    return false;
}

}  // namespace dao
