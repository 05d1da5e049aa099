#pragma once

#include <QString>

namespace platform {

// User data sources of the ODBC driver manager: the user's odbc.ini
// (~/.odbc.ini, or the file $ODBCINI names).
class OdbcRegistry {
public:
    // Registers (or replaces) a user data source. `attributes` is the suite's
    // attribute text: KEY=value entries each ended by a carriage return, e.g.
    // "Database=AGLS01\rServer=host\r". Passwords are never written.
    static bool registerDataSource(const QString& name, const QString& driver, const QString& attributes,
                                   QString* why = nullptr);

    // One attribute of a user data source; empty when absent.
    static QString attribute(const QString& name, const QString& key);

    static bool removeDataSource(const QString& name, QString* why = nullptr);
};

}  // namespace platform
