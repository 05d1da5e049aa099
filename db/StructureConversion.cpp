/*
 * Converts an open company database to the template's structure inside the caller's transaction.
 * run reads the template's relations and ordinary tables before anything changes. It drops company
 * tables the template lacks and records the names it keeps in m_companyTables. Then, for each
 * template table, it copies the missing table or converts the existing one and adds the missing
 * indexes; relations are checked and completed last. Every phase starts with enter, which writes
 * step and table into the shared outcome and lets the beforeStep hook stop the run; fail stores
 * the error text and returns false, which each caller passes straight up.
 */
#include "StructureConversion.h"

#include "FieldConversion.h"
#include "dao/SqlText.h"
#include "dao/TableRebuild.h"

#include <QSet>

#include <optional>

namespace voz::upgrade {
namespace {

using dao::FieldDef;
using dao::IndexDef;
using dao::RelationDef;
using dao::TableDef;

// Quotes an identifier for SQL by doubling any double quote inside it and wrapping the result: the
// name My"Tab becomes "My""Tab".
QString q(const QString& ident)
{
    QString s = ident;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Table, field, index and relation names are compared without regard to case everywhere, so glf030
// and GLF030 count as the same table.
bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Order matters: the field lists ("A","B") and ("B","A") differ, as they would for an index or
// key.
bool sameList(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!same(a.at(i), b.at(i)))
            return false;
    return true;
}

// An index matches only when its name, its fields in order, its uniqueness and its primary flag
// all agree. A company index that differs in any of these is dropped and the template's is
// created.
bool sameIndex(const IndexDef& a, const IndexDef& b)
{
    return same(a.name, b.name) && sameList(a.fields, b.fields) && a.unique == b.unique && a.primary == b.primary;
}

bool sameRelation(const RelationDef& a, const RelationDef& b)
{
    return same(a.name, b.name) && same(a.table, b.table) && same(a.foreignTable, b.foreignTable)
           && sameList(a.fields, b.fields) && sameList(a.foreignFields, b.foreignFields);
}

// The order does not matter, but the sizes must be equal and each relation of a must have a match
// in b; b is not checked back against a.
bool sameRelationSet(const QList<RelationDef>& a, const QList<RelationDef>& b)
{
    if (a.size() != b.size())
        return false;
    for (const RelationDef& r : a) {
        bool found = false;
        for (const RelationDef& s : b)
            found = found || sameRelation(r, s);
        if (!found)
            return false;
    }
    return true;
}

// The result points into the given list, so it stays valid only while that list lives unchanged;
// null when no index is primary.
const IndexDef* primaryOf(const QList<IndexDef>& indexes)
{
    for (const IndexDef& ix : indexes)
        if (ix.primary)
            return &ix;
    return nullptr;
}

// Field names the engine of the suite reserves, renamed with an "x" in front.
bool isReservedName(const QString& name)
{
    // The name is upper-cased before the lookup, so "Date" and "date" are both reserved and become
    // "xDate" and "xdate".
    static const QSet<QString> reserved = {QStringLiteral("BEGIN"), QStringLiteral("END"),  QStringLiteral("CHECK"),
                                           QStringLiteral("FORM"),  QStringLiteral("DATE"), QStringLiteral("YEAR"),
                                           QStringLiteral("MONTH"), QStringLiteral("TYPE")};
    return reserved.contains(name.toUpper());
}

}  // namespace

StructureConversion::StructureConversion(dao::Database& company, dao::Database& model, QString templatePath,
                                         const UpgradeHooks& hooks)
    : m_company(company), m_model(model), m_templatePath(std::move(templatePath)), m_hooks(hooks)
{
}

// The step and table are recorded before the hook runs, so a failure inside the step reports where
// it happened. When the hook declines, the abort message is stored and false is returned.
bool StructureConversion::enter(UpgradeStep step, const QString& table)
{
    m_outcome->step = step;
    m_outcome->table = table;
    if (m_hooks.beforeStep && !m_hooks.beforeStep(step, table))
        return fail(QStringLiteral("轉換在此步驟被中止。"));
    return true;
}

bool StructureConversion::fail(const QString& text)
{
    m_outcome->failed = true;
    m_outcome->error = text;
    return false;
}

// The engine's own text is preferred over the wrapper's, and a nonzero number goes in front:
// number 3022 with text T gives "(3022) T".
bool StructureConversion::fail(const dao::DbError& e)
{
    QString text = e.engineText.isEmpty() ? e.text : e.engineText;
    if (e.number)
        text = QStringLiteral("(%1) %2").arg(e.number).arg(text);
    return fail(text);
}

// Empty when the company has no such table; run takes that as the sign to copy the table from the
// template.
QString StructureConversion::companyName(const QString& table) const
{
    return m_companyTables.value(table.toUpper());
}

// Keeps the relations whose referring side (foreignTable) is the given table. If listing them
// fails, the result is empty and error is set.
QList<RelationDef> StructureConversion::companyRelationsOf(const QString& child, dao::DbError* error)
{
    QList<RelationDef> out;
    for (const RelationDef& r : m_company.relations(error))
        if (same(r.foreignTable, child))
            out << r;
    return out;
}

// A failed query counts as having no rows.
bool StructureConversion::hasRows(const QString& table)
{
    dao::ResultTable r;
    return m_company.queryNative(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(q(table)), {}, &r, nullptr) && !r.rows.empty();
}

QList<RelationDef> StructureConversion::modelRelationsOf(const QString& child) const
{
    QList<RelationDef> out;
    for (const RelationDef& r : m_modelRelations)
        if (same(r.foreignTable, child))
            out << r;
    return out;
}

// The template's definitions are read first, while nothing has changed. Tables whose attributes
// are not Ordinary are skipped on both sides.
bool StructureConversion::run(UpgradeOutcome* outcome)
{
    m_outcome = outcome;
    dao::DbError e;
    m_modelRelations = m_model.relations(&e);
    if (e)
        return fail(e);
    QList<TableDef> modelTables;
    for (const dao::TableInfo& t : m_model.tables(&e)) {
        if (t.attributes != dao::tableattr::Ordinary)
            continue;
        modelTables << m_model.tableDef(t.name, &e);
        if (e)
            return fail(e);
    }
    // removeTables fills m_companyTables; without it, companyName would find nothing and every
    // table would be copied.
    if (!removeRelations() || !removeTables())
        return false;
    for (const TableDef& model : modelTables) {
        const QString table = companyName(model.name);
        // An empty company name means the table is copied with the template's rows; otherwise the
        // company's table, under its stored spelling, is converted.
        if (!(table.isEmpty() ? copyTable(model) : convertTable(model, table)))
            return false;
        if (!createIndexes(model))
            return false;
    }
    // Relations come only after every table of the template exists with its fields and key.
    return createRelations();
}

// The company's references go: each table is written with the template's
// references instead when it is converted below; a table that needs no other
// change keeps its own only when they are the template's.
bool StructureConversion::removeRelations()
{
    return enter(UpgradeStep::RemoveRelations);
}

// A company table is kept when it matches an ordinary template table by name, in any case; its
// stored spelling is then recorded. Any other ordinary table is dropped.
bool StructureConversion::removeTables()
{
    dao::DbError e;
    for (const dao::TableInfo& t : m_company.tables(&e)) {
        if (t.attributes != dao::tableattr::Ordinary)
            continue;
        bool inModel = false;
        for (const dao::TableInfo& m : m_model.tables())
            inModel = inModel || (m.attributes == dao::tableattr::Ordinary && same(m.name, t.name));
        if (inModel) {
            m_companyTables.insert(t.name.toUpper(), t.name);
            continue;
        }
        // When the hook declines, e is unset and false goes up with the abort already recorded;
        // when dropTable fails, its error is reported.
        if (!enter(UpgradeStep::RemoveTables, t.name) || !m_company.dropTable(t.name, &e))
            return e ? fail(e) : false;
    }
    // An error from listing the company's tables is reported only after the loop.
    return !e || fail(e);
}

bool StructureConversion::convertTable(const TableDef& model, const QString& table)
{
    dao::DbError e;
    TableDef current = m_company.tableDef(table, &e);
    if (e)
        return fail(e);

    // a. Indexes: those the template has as they are come back below anyway.
    if (!enter(UpgradeStep::RemoveIndexes, table))
        return false;
    // Primary keys are left alone here; a changed key is handled by the rebuild in step d.
    for (const IndexDef& ix : current.indexes) {
        if (ix.primary)
            continue;
        bool kept = false;
        for (const IndexDef& m : model.indexes)
            kept = kept || sameIndex(ix, m);
        if (!kept && !m_company.dropIndex(table, ix.name, &e))
            return fail(e);
    }

    // b. Reserved names first, so that the comparison meets the template's names.
    if (!enter(UpgradeStep::RenameFields, table))
        return false;
    // For example, "Date" becomes "xDate", and "E-MAIL" in any case becomes "xeMail".
    for (const FieldDef& f : current.fields) {
        QString to;
        if (isReservedName(f.name))
            to = QLatin1Char('x') + f.name;
        else if (same(f.name, QStringLiteral("E-MAIL")))
            to = QStringLiteral("xeMail");
        if (!to.isEmpty() && !m_company.renameField(table, f.name, to, &e))
            return fail(e);
    }
    // The definition is read again so that the comparison below uses the names after renaming.
    current = m_company.tableDef(table, &e);
    if (e)
        return fail(e);

    // c. Changed fields through a "Kv_" column, new fields with the template's definition.
    if (!enter(UpgradeStep::ConvertFields, table))
        return false;
    // The fields and expressions run in step: an empty expression for a new field, the quoted old
    // column for an unchanged one, a conversion for a changed one.
    dao::RebuildPlan plan;        // the table written anew, in the template's order
    plan.target.name = model.name;
    QList<FieldDef> inPlace;      // or, where the stored rows stay valid, the company's order with new fields behind
    QList<FieldDef> added;
    bool changed = false;
    bool storedAsIs = true;
    // The company's key fields let findMisfit name the offending row; with no primary key the list
    // is empty.
    const QStringList key = primaryOf(current.indexes) ? primaryOf(current.indexes)->fields : QStringList();
    for (const FieldDef& m : model.fields) {
        const FieldDef* c = current.field(m.name);
        if (!c) {
            // A required new field with no default can be added only while the table is empty,
            // since no existing row could be given a value.
            if (m.required && !m.defaultValue.isValid() && hasRows(table))
                return fail(QStringLiteral("新欄位 %1 必須有值，但舊資料沒有這個欄位，也沒有預設值。").arg(m.name));
            plan.target.fields << m;
            plan.expressions << QString();
            added << m;
            changed = true;
            continue;
        }
        // The same type counts as unchanged, except that Text also needs the same size: Text(20)
        // to Text(40) is a change.
        if (c->type == m.type && (m.type != dao::FieldType::Text || c->size == m.size)) {
            plan.target.fields << *c;
            plan.expressions << q(c->name);
            continue;
        }
        Misfit misfit;
        // A found misfit stops the upgrade. If nothing is found but e is set, the check itself
        // failed. If nothing is found and e is unset, every value fits.
        if (findMisfit(m_company, table, c->name, m, key, &misfit, &e))
            return fail(QStringLiteral("欄位 %1 的資料不符合新的型態（%2），第一筆：%3，值：%4")
                            .arg(m.name, misfit.reason, misfit.row, misfit.value));
        if (e)
            return fail(e);
        // The old column stands in for the "Kv_" copy: its values are read once, converted.
        plan.target.fields << m;
        plan.expressions << conversionExpression(c->name, m);
        changed = true;
        // Rows can stay as stored only while every change is from text to text, for example a
        // longer Text. Any change involving a non-text type forces a rebuild.
        storedAsIs = storedAsIs && dao::isTextual(c->type) && dao::isTextual(m.type);
    }

    // d. Fields the template does not have go; so do the company's key and
    // references where they are not the template's.
    if (!enter(UpgradeStep::DropFields, table))
        return false;
    // The in-place shape keeps the company's field order, with converted fields given the
    // template's definition. Any company field the template lacks forces a rebuild.
    for (const FieldDef& f : current.fields) {
        const FieldDef* m = model.field(f.name);
        if (!m) {
            storedAsIs = false;
            changed = true;
            continue;
        }
        const bool converted = f.type != m->type || (m->type == dao::FieldType::Text && f.size != m->size);
        inPlace << (converted ? *m : f);
    }
    // New fields go behind the existing ones, which the in-place redefinition needs in order to
    // keep the stored rows as they are.
    inPlace << added;
    const IndexDef* modelKey = primaryOf(model.indexes);
    const IndexDef* currentKey = primaryOf(current.indexes);
    // The keys differ when only one side has a primary key, or when their names or fields differ.
    // The second test runs only when both exist.
    if ((modelKey == nullptr) != (currentKey == nullptr)
        || (modelKey && !(same(modelKey->name, currentKey->name) && sameList(modelKey->fields, currentKey->fields)))) {
        changed = true;
        storedAsIs = false;
    }
    if (modelKey)
        plan.target.indexes << *modelKey;
    const QList<RelationDef> companyAsChild = companyRelationsOf(table, &e);
    if (e)
        return fail(e);
    plan.asChild = modelRelationsOf(model.name);
    // A difference in relations alone marks the table changed but still allows the change in
    // place.
    changed = changed || !sameRelationSet(companyAsChild, plan.asChild);
    // The table is first redefined in place. An Unsupported error falls through to a rebuild; any
    // other error stops the upgrade.
    if (changed && storedAsIs) {
        TableDef shape = plan.target;
        shape.fields = inPlace;
        // Fields declared in a way of their own may keep other kinds of values: written anew then.
        storedAsIs = m_company.redefineTable(table, shape, plan.asChild, &e);
        if (!storedAsIs && e.kind != dao::ErrorClass::Unsupported)
            return fail(e);
    }
    // A rebuild also writes the template's ordinary indexes, so createIndexes afterwards finds
    // them present and adds nothing.
    if (changed && !storedAsIs) {
        for (const IndexDef& ix : model.indexes)
            if (!ix.primary && !ix.foreign)
                plan.target.indexes << ix;
        if (!m_company.rebuildTable(table, plan, &e))
            return fail(e);
    }

    // The template's name is passed, so the name checks in replaceRows see the template's
    // spelling.
    return replaceRows(model.name);
}

// e. Voucher lines with neither amount nor account go; the template's own rows
// replace the company's in the tables the suite owns.
bool StructureConversion::replaceRows(const QString& table)
{
    if (!enter(UpgradeStep::ReplaceRows, table))
        return false;
    dao::DbError e;
    const QString upper = table.toUpper();
    // The name is upper-cased, so the template's spelling of these table names does not matter.
    if (upper == QLatin1String("GLF030")) {
        if (!m_company.execute(QStringLiteral("DELETE From GLF030 ") + QStringLiteral("Where GLF030.Debit = 0 ")
                                   + QStringLiteral("AND GLF030.Credit= 0 ")
                                   + QStringLiteral("AND (GLF030.AcCode='' or IsNull(GLF030.AcCode));"),
                               dao::ExecOption::Quiet, &e))
            return fail(e);
    } else if (upper == QLatin1String("GLF610") || upper == QLatin1String("GLF810") || upper == QLatin1String("GLF910")
               || upper == QLatin1String("XVERSION")) {
        // The rows are deleted before the insert, so the template's rows replace the company's
        // rather than adding to them. The source table is read from the template file through an
        // IN clause.
        if (!m_company.execute(QStringLiteral("DELETE FROM ") + table, dao::ExecOption::Quiet, &e)
            || !m_company.execute(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" SELECT ") + table
                                      + QStringLiteral(".* FROM ") + table + QStringLiteral(" IN ")
                                      + dao::quoted(m_templatePath) + QLatin1Char(';'),
                                  dao::ExecOption::Quiet, &e))
            return fail(e);
    }
    return true;
}

// A table the company lacks comes with its rows, made here with the
// template's definition inside this transaction.
bool StructureConversion::copyTable(const TableDef& model)
{
    // Only the primary key comes with the new table; run adds the other indexes right after
    // through createIndexes.
    if (!enter(UpgradeStep::CopyTable, model.name))
        return false;
    TableDef shape = model;
    shape.indexes.clear();
    if (const IndexDef* key = primaryOf(model.indexes))
        shape.indexes << *key;
    dao::DbError e;
    // The table is created with the template's relations in which it is the referring side, and
    // then filled with all the template's rows.
    if (!m_company.createTable(shape, modelRelationsOf(model.name), &e)
        || !m_company.execute(QStringLiteral("INSERT INTO ") + model.name + QStringLiteral(" SELECT ") + model.name
                                  + QStringLiteral(".* FROM ") + model.name + QStringLiteral(" IN ")
                                  + dao::quoted(m_templatePath) + QLatin1Char(';'),
                              dao::ExecOption::Quiet, &e))
        return fail(e);
    // The name is recorded so that later lookups of this table find it.
    m_companyTables.insert(model.name.toUpper(), model.name);
    return true;
}

// The indexes are read again after conversion, and only the template's missing ordinary indexes
// are created. Primary and foreign indexes come with the table definitions and relations.
bool StructureConversion::createIndexes(const TableDef& model)
{
    if (!enter(UpgradeStep::CreateIndexes, model.name))
        return false;
    dao::DbError e;
    const QList<IndexDef> present = m_company.indexes(model.name, &e);
    if (e)
        return fail(e);
    for (const IndexDef& ix : model.indexes) {
        if (ix.primary || ix.foreign)
            continue;
        bool there = false;
        for (const IndexDef& p : present)
            there = there || sameIndex(ix, p);
        if (!there && !m_company.createIndex(model.name, ix, &e))
            return fail(e);
    }
    return true;
}

// The references are part of each table as written above; here each is
// checked as it would be appended. When rows refer to keys the parent lacks,
// the parent receives those keys and the check runs once more.
bool StructureConversion::createRelations()
{
    dao::DbError e;
    // In each relation, r.table is the parent holding the keys and r.foreignTable is the child
    // that refers to them.
    for (const RelationDef& r : m_modelRelations) {
        if (!enter(UpgradeStep::CreateRelations, r.foreignTable))
            return false;
        // A parent's field renamed after its child was written renames the
        // child's reference too: such a child is written once more.
        const QList<RelationDef> present = companyRelationsOf(r.foreignTable, &e);
        if (e)
            return fail(e);
        if (!sameRelationSet(present, modelRelationsOf(r.foreignTable))) {
            const TableDef shape = m_company.tableDef(r.foreignTable, &e);
            if (e || !m_company.redefineTable(r.foreignTable, shape, modelRelationsOf(r.foreignTable), &e))
                return fail(e);
        }
        std::optional<qint64> bad;
        // bad receives the row number of the first child row whose key is missing from the parent,
        // or stays empty when every row has a match.
        if (!m_company.findBrokenReference(r.foreignTable, r.table, &bad, &e))
            return fail(e);
        if (!bad)
            continue;
        QStringList pairs;
        QStringList given;
        // For child GLF030 and field AcCode, pairs gets "GLF030.AcCode" and given gets "Not
        // IsNull(GLF030.AcCode) AND GLF030.AcCode <> ''".
        for (const QString& f : r.foreignFields) {
            const QString column = r.foreignTable + QLatin1Char('.') + f;
            pairs << column;
            given << QStringLiteral("Not IsNull(%1) AND %1 <> ''").arg(column);
            // A reference written as empty text names no key: it is a line without an account,
            // and stays one (as Null) rather than bringing the parent an account coded ''.
            if (!m_company.execute(QStringLiteral("UPDATE %1 SET %2 = Null WHERE %2 = '';").arg(r.foreignTable, column),
                                   dao::ExecOption::FailOnError, &e))
                return fail(e);
        }
        // Each distinct key the child uses, taken only from rows with every key column filled,
        // becomes a new parent row in r.fields order. For example, child rows coded 1101 add one
        // parent row 1101.
        if (!m_company.execute(QStringLiteral("INSERT INTO ") + r.table + QStringLiteral(" (") + r.fields.join(QLatin1Char(','))
                                   + QStringLiteral(") ") + QStringLiteral("SELECT DISTINCT ") + pairs.join(QLatin1Char(','))
                                   + QStringLiteral(" ") + QStringLiteral("FROM ") + r.foreignTable
                                   + QStringLiteral(" WHERE ") + given.join(QStringLiteral(" AND ")) + QLatin1Char(';'),
                               dao::ExecOption::Quiet, &e))
            return fail(e);
        // Any row still broken after the parent was filled stops the upgrade, and its row number
        // is reported.
        if (!m_company.findBrokenReference(r.foreignTable, r.table, &bad, &e))
            return fail(e);
        if (bad)
            return fail(QStringLiteral("關聯 %1 無法建立：%2 第 %3 筆參照了 %4 沒有的資料。")
                            .arg(r.name, r.foreignTable)
                            .arg(*bad)
                            .arg(r.table));
    }
    return true;
}

}  // namespace voz::upgrade
