#pragma once

#include <QString>

namespace dao {

// Field types as the program's record layouts name them.
enum class FieldType {
    Boolean,
    Byte,
    Integer,   // 16-bit
    Long,      // 32-bit
    Currency,
    Single,
    Double,
    Date,      // date and time
    Text,      // sized text
    Memo,      // long text
    Binary,
};

inline bool isNumeric(FieldType t)
{
    switch (t) {
    case FieldType::Byte: case FieldType::Integer: case FieldType::Long:
    case FieldType::Currency: case FieldType::Single: case FieldType::Double:
        return true;
    default:
        return false;
    }
}

inline bool isTextual(FieldType t) { return t == FieldType::Text || t == FieldType::Memo; }

// A column of a result or of a table.
struct FieldInfo {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;          // characters for Text, 0 otherwise
    QString table;         // base table of a result column when known
};

}  // namespace dao
