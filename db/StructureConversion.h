#pragma once

#include "UpgradeSteps.h"
#include "dao/Database.h"
#include "dao/Schema.h"

#include <QHash>
#include <QList>
#include <QString>

namespace voz::upgrade {

// Brings an open company database to the template's structure, step by step
// in the suite's order: relations, tables the template lacks, then table by
// table indexes, reserved field names, changed, new and extra fields and the
// rows the template owns, missing tables, indexes, and last the relations.
// Runs inside the caller's transaction with reference checks off. A table is
// written anew (once) only when its stored rows cannot stay as they are: a
// field dropped or given another kind of value, another key. Otherwise only its
// definition changes: sizes, fields added behind the others, references.
class StructureConversion {
public:
    StructureConversion(dao::Database& company, dao::Database& model, QString templatePath, const UpgradeHooks& hooks);

    // False with the step, table and error in `outcome`.
    bool run(UpgradeOutcome* outcome);

private:
    bool enter(UpgradeStep step, const QString& table = {});
    bool fail(const QString& text);
    bool fail(const dao::DbError& e);

    bool removeRelations();
    bool removeTables();
    bool convertTable(const dao::TableDef& model, const QString& table);
    bool copyTable(const dao::TableDef& model);
    bool replaceRows(const QString& table);
    bool createIndexes(const dao::TableDef& model);
    bool createRelations();

    QList<dao::RelationDef> modelRelationsOf(const QString& child) const;
    QList<dao::RelationDef> companyRelationsOf(const QString& child, dao::DbError* error);
    bool hasRows(const QString& table);
    QString companyName(const QString& table) const;

    dao::Database& m_company;
    dao::Database& m_model;
    QString m_templatePath;
    const UpgradeHooks& m_hooks;
    UpgradeOutcome* m_outcome = nullptr;
    QList<dao::RelationDef> m_modelRelations;
    QHash<QString, QString> m_companyTables;   // upper-case name -> name
};

}  // namespace voz::upgrade
