#pragma once

#include <QString>

namespace dao {

// A linked table: a table of another database file that statements on this
// database read and write by its name, as if it were its own. The links are
// kept inside the file, so they last across closing and reopening; every
// opening attaches the files they name.
struct LinkDef {
    QString name;          // the name statements use here
    QString connect;       // ";DATABASE=" + path of the source file
    QString sourceTable;   // the table's name in the source file
};

}  // namespace dao
