#pragma once

#include "OdbcSql.h"

#include <sql.h>
#include <sqlext.h>

#include <QList>
#include <QString>

#include <utility>

namespace dao::odbc {

// QString's UTF-16 units are handed to the wide API as they are.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager must use 16-bit SQLWCHAR");

inline bool succeeded(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

inline SQLWCHAR* wide(const QString& s)
{
    return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(s.utf16()));
}

inline QString fromWide(const SQLWCHAR* p, qsizetype units)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(p), units);
}

// One ODBC handle, freed with its owner. A connection handle must be
// disconnected by its user before it goes.
class Handle {
public:
    Handle() = default;
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept
        : m_type(other.m_type), m_handle(std::exchange(other.m_handle, nullptr))
    {
    }
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_type = other.m_type;
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }

    SQLRETURN allocate(SQLSMALLINT type, SQLHANDLE parent)
    {
        reset();
        m_type = type;
        return SQLAllocHandle(type, parent, &m_handle);
    }
    void reset()
    {
        if (m_handle != SQL_NULL_HANDLE)
            SQLFreeHandle(m_type, m_handle);
        m_handle = SQL_NULL_HANDLE;
    }
    // Forgets the handle without freeing it: for statements the end of their
    // connection frees.
    void release() { m_handle = SQL_NULL_HANDLE; }
    SQLHANDLE get() const { return m_handle; }
    SQLSMALLINT type() const { return m_type; }
    explicit operator bool() const { return m_handle != SQL_NULL_HANDLE; }

private:
    SQLSMALLINT m_type = 0;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

// Every diagnostic record of a handle, in the driver's order.
inline QList<DiagRecord> diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    QList<DiagRecord> out;
    if (handle == SQL_NULL_HANDLE)
        return out;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLRETURN r = SQLGetDiagRecW(type, handle, i, state, &native, nullptr, 0, &len);
        if (!succeeded(r))
            break;
        QList<SQLWCHAR> text(len + 1);
        r = SQLGetDiagRecW(type, handle, i, state, &native, text.data(), SQLSMALLINT(text.size()), &len);
        if (!succeeded(r))
            break;
        DiagRecord rec;
        rec.state = fromWide(state, 5);
        rec.native = native;
        rec.message = fromWide(text.data(), qMin<qsizetype>(len, text.size() - 1)).trimmed();
        out.append(rec);
    }
    return out;
}

}  // namespace dao::odbc
