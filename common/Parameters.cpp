/*
 * Reads and writes rows of the per-system parameter tables and of the RoZorPar settings table
 * through the session's databases. Each statement is built as SQL text, with keys and values
 * normalised and then escaped by the dao helpers. parameterDatabase() maps a table name, compared
 * without case, to its session database and canonical spelling; xGetPar() and xSavePar() use it,
 * while xDeletePar() works on GLSPAR alone. Each write runs an insert and then an update under the
 * same key, so a row is created when missing and overwritten when present. The settings functions
 * append the session's settings suffix to the form name, and xSaveSetting() wraps its statements
 * in a transaction of the Ais workspace.
 */
#include "Parameters.h"

#include "ErrorReport.h"
#include "RuntimeError.h"
#include "Session.h"
#include "Values.h"
#include "dao/Database.h"
#include "dao/SqlText.h"
#include "dao/Workspace.h"

namespace voz {
namespace {

// The database that holds a parameter table, and the table's own spelling.
dao::Database* parameterDatabase(const QString& table, QString* name)
{
    // The databases are read from the session at each call, so an unknown table and a database not
    // yet opened both give null, which callers turn into NoObject.
    Session& s = session();
    const struct {
        const char* table;
        dao::Database* db;
    } tables[] = {{"GLSPAR", s.GlsDatabase}, {"AISPAR", s.AisDatabase}, {"ICSPAR", s.IcsDatabase},
                  {"VATPAR", s.VatDatabase}};
    for (const auto& t : tables) {
        if (table.compare(QLatin1String(t.table), Qt::CaseInsensitive) == 0) {
            *name = QLatin1String(t.table);
            return t.db;
        }
    }
    return nullptr;
}

QString normalized(QString value)
{
    NormalizeValue(value);
    return value;
}

QString keyCondition(const QString& xForm, const QString& Frame, const QString& Label)
{
    // Each value is escaped and placed in single quotes, and the condition ends the statement with
    // its semicolon.
    return QStringLiteral("xForm='") + dao::sqlValue(xForm) + QStringLiteral("' AND Frame='")
           + dao::sqlValue(Frame) + QStringLiteral("' AND Label='") + dao::sqlValue(Label) + QStringLiteral("';");
}

QString settingCondition(const QString& FormName, const QString& ObjectName, const QString& ObjectProperty)
{
    return QStringLiteral("WHERE FormName='") + dao::sqlValue(FormName) + QStringLiteral("' AND ObjectName='")
           + dao::sqlValue(ObjectName) + QStringLiteral("' AND ObjectProperty='") + dao::sqlValue(ObjectProperty)
           + QStringLiteral("';");
}

}  // namespace

bool xGetPar(const QString& table, const QString& xForm, const QString& Frame, const QString& Label,
             QString& xBegin, QString& xEnd, QString& Note, dao::DbError* error)
{
    QString name;
    dao::Database* db = parameterDatabase(table, &name);
    if (!db)
        return failWith(error, runtimeError(rterr::NoObject));
    // The keys are normalised the same way xSavePar writes them, so a saved row is found again.
    const QString sql = QStringLiteral("SELECT * FROM ") + name + QStringLiteral(" where ")
                        + keyCondition(normalized(xForm), normalized(Frame), normalized(Label));
    dao::DbError err;
    auto rs = db->openRecordset(sql, dao::RecordsetType::Dynaset, &err);
    if (!rs)
        return failWith(error, err);
    // An empty recordset, at bof and eof at once, leaves the outputs as the caller preset them.
    if (!(rs->bof() && rs->eof())) {
        for (auto [field, out] : {std::pair{"xBegin", &xBegin}, {"xEnd", &xEnd}, {"Note", &Note}}) {
            const QVariant v = rs->value(QLatin1String(field));
            // An invalid or null value keeps the caller's text, field by field.
            if (v.isValid() && !v.isNull())
                *out = ValueText(v);
        }
    }
    rs->close();
    // Normalisation runs even when nothing was read, so preset defaults come back normalised too.
    NormalizeValue(xBegin);
    NormalizeValue(xEnd);
    NormalizeValue(Note);
    return true;
}

bool xSavePar(const QString& table, const QString& xForm, const QString& Frame, const QString& Label,
              const QString& xBegin, const QString& xEnd, const QString& Note, dao::DbError* error)
{
    QString name;
    dao::Database* db = parameterDatabase(table, &name);
    if (!db)
        return failWith(error, runtimeError(rterr::NoObject));
    const QString form = normalized(xForm), frame = normalized(Frame), label = normalized(Label);
    const QString begin = normalized(xBegin), end = normalized(xEnd), note = normalized(Note);
    // A row already there refuses the insert quietly; the update then carries the values.
    const QString insert = QStringLiteral("INSERT INTO ") + name + QStringLiteral(" VALUES (")
                           + dao::quoted(form) + QLatin1Char(',') + dao::quoted(frame) + QLatin1Char(',')
                           + dao::quoted(label) + QLatin1Char(',') + dao::quoted(begin) + QLatin1Char(',')
                           + dao::quoted(end) + QLatin1Char(',') + dao::quoted(note) + QStringLiteral(");");
    const QString update = QStringLiteral("UPDATE ") + name + QStringLiteral(" SET xBegin='")
                           + dao::sqlValue(begin) + QStringLiteral("',xEnd='") + dao::sqlValue(end)
                           + QStringLiteral("',[Note]='") + dao::sqlValue(note) + QStringLiteral("' WHERE ")
                           + keyCondition(form, frame, label);
    dao::DbError err;
    // The update runs only when the insert call reports success, and the error of whichever step
    // failed goes to the caller.
    if (!db->execute(insert, dao::ExecOption::Quiet, &err) || !db->execute(update, dao::ExecOption::Quiet, &err))
        return failWith(error, err);
    return true;
}

bool xDeletePar(const QString& xForm, dao::DbError* error)
{
    dao::Database* db = session().GlsDatabase;
    if (!db)
        return failWith(error, runtimeError(rterr::NoObject));
    // Only the owner is matched, so every frame and label of that xForm goes.
    const QString sql = QStringLiteral("DELETE * FROM GLSPAR WHERE GLSPAR.xForm =") + dao::quoted(normalized(xForm))
                        + QLatin1Char(';');
    dao::DbError err;
    if (!db->execute(sql, dao::ExecOption::Quiet, &err))
        return failWith(error, err);
    return true;
}

QString xGetSetting(const QString& FormName, const QString& ObjectName, const QString& ObjectProperty,
                    const QVariant& Default)
{
    // Default stays the result when no row matches, and it is normalised and turned into text like
    // a stored value.
    QVariant result = Default;
    dao::DbError err;
    auto read = [&]() -> bool {
        dao::Database* db = session().AisDatabase;
        if (!db)
            return failWith(&err, runtimeError(rterr::NoObject));
        const QString sql = QStringLiteral("SELECT * FROM RoZorPar ")
                            + settingCondition(normalized(FormName) + session().SettingsSuffix,
                                               normalized(ObjectName), normalized(ObjectProperty));
        auto rs = db->openRecordset(sql, dao::RecordsetType::Dynaset, &err);
        if (!rs)
            return false;
        if (!(rs->bof() && rs->eof()))
            result = rs->value(QStringLiteral("PropertyValue"));
        return true;
    };
    // A failure is reported here under the place "GLSFile", and the empty text is returned, not
    // Default.
    if (!read()) {
        QString place = QStringLiteral("GLSFile");
        ReportError(place, QStringLiteral("xGetSetting"), err.number, err.text);
        return QString(QLatin1String(""));
    }
    NormalizeValue(result);
    return result.toString();
}

bool xSaveSetting(const QString& FormName, const QString& ObjectName, const QString& ObjectProperty,
                  const QVariant& Value)
{
    Session& s = session();
    // Without the workspace or the database nothing is written and no error is reported.
    if (!s.AisWorkspace || !s.AisDatabase)
        return false;
    const QString form = normalized(FormName) + s.SettingsSuffix;
    const QString object = normalized(ObjectName), property = normalized(ObjectProperty);
    QVariant v = Value;
    NormalizeValue(v);
    const QString value = v.toString();
    // The insert, the update and the commit share one transaction, and any failing step rolls both
    // statements back.
    if (!s.AisWorkspace->beginTrans())
        return false;
    const QString insert = QStringLiteral("INSERT INTO RoZorPar VALUES (") + dao::quoted(form) + QLatin1Char(',')
                           + dao::quoted(object) + QLatin1Char(',') + dao::quoted(property) + QLatin1Char(',')
                           + dao::quoted(value) + QStringLiteral(");");
    const QString update = QStringLiteral("UPDATE RoZorPar SET PropertyValue=") + dao::quoted(value)
                           + QLatin1Char(' ') + settingCondition(form, object, property);
    // These calls pass no error object, so the cause of a failure is not kept.
    if (!s.AisDatabase->execute(insert, dao::ExecOption::Quiet) || !s.AisDatabase->execute(update, dao::ExecOption::Quiet)
        || !s.AisWorkspace->commitTrans()) {
        s.AisWorkspace->rollback();
        return false;
    }
    return true;
}

}  // namespace voz
