#pragma once

#include <QString>

namespace dao {

// What went wrong, independent of the engine. Backends classify their native
// errors; the database maps the class (and the statement) to the numbers the
// program tests.
enum class ErrorClass {
    None,
    UniqueViolation,      // duplicate key
    ForeignKeyViolation,  // related record exists / required
    NotNullViolation,
    CheckViolation,
    ValueTooLong,
    Syntax,
    NoSuchTable,
    NoSuchColumn,
    Locked,               // busy, lock timeout, serialization failure
    ReadOnly,             // the database, or this user, may not write
    Connection,           // cannot open / lost connection
    Unsupported,          // a construct the translator refuses
    Other,
};

// Error numbers of the original database engine that the screens test.
namespace err {
constexpr int DuplicateKey = 3022;
constexpr int ServerDuplicateKey = 524;  // the server engine's "key exists", taken as DuplicateKey
constexpr int RelatedRecordsExist = 3200;
constexpr int RelatedRecordRequired = 3201;
constexpr int WriteConflict = 3197;
constexpr int RecordDeleted = 3167;
constexpr int NoCurrentRecord = 3021;
constexpr int UpdateWithoutEdit = 3020;
constexpr int ReadOnly = 3027;
constexpr int FieldNotFound = 3265;
constexpr int NullNotAllowed = 3314;
constexpr int ValidationRule = 3317;
constexpr int FieldTooSmall = 3163;
constexpr int FieldNotUpdatable = 3164;
constexpr int TooFewParameters = 3061;  // unknown column name
constexpr int InputTableNotFound = 3078;
constexpr int SyntaxError = 3075;
constexpr int Unsupported = 3251;
constexpr int FileNotFound = 3024;
constexpr int Locked = 3260;
constexpr int OdbcCallFailed = 3146;
constexpr int CannotOpen = 3049;
constexpr int NotInTransaction = 3034;
constexpr int Generic = 3000;

// FieldTooSmall's text, whether the engine refused the value or the record set did.
inline QString fieldTooSmallText() { return QStringLiteral("欄位太小，無法接受所要新增的資料量。"); }
}  // namespace err

struct DbError {
    int number = 0;          // mapped number (0: no error)
    ErrorClass kind = ErrorClass::None;
    QString text;            // text shown to the user
    QString engineText;      // the engine's own message
    QString nativeCode;      // engine code, SQLSTATE on ODBC
    QString sql;             // the statement as the engine received it

    bool isError() const { return number != 0; }
    explicit operator bool() const { return isError(); }
    void clear() { *this = DbError{}; }
    static DbError make(int number, const QString& text, ErrorClass kind = ErrorClass::Other)
    {
        DbError e;
        e.number = number;
        e.kind = kind;
        e.text = text;
        return e;
    }
};

}  // namespace dao
