#pragma once

// Checks shared by the file tests and the server tests: both engines must end
// up with the same structure and rows from one set of definitions.

#include "templates/Templates.h"

#include "dao/Database.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace templatetest {

inline std::string s(const QString& text) { return text.toStdString(); }

// All rows of a program-dialect query, through a snapshot record set.
inline std::vector<QVariantList> readAll(dao::Database& db, const QString& sql)
{
    dao::DbError error;
    auto rs = db.openRecordset(sql, dao::RecordsetType::Snapshot, &error);
    std::vector<QVariantList> out;
    if (!rs) {
        ADD_FAILURE() << s(sql) << ": " << s(error.text) << " " << s(error.engineText);
        return out;
    }
    if (rs->isEmpty())
        return out;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        QVariantList row;
        for (int i = 0; i < rs->fieldCount(); ++i)
            row << rs->value(i);
        out.push_back(row);
    }
    return out;
}

// The error number a program-dialect statement ends with (0: it worked).
inline int failureOf(dao::Database& db, const QString& sql)
{
    dao::DbError error;
    if (db.execute(sql, dao::ExecOption::FailOnError, &error))
        return 0;
    return error.number;
}

// A literal for a key column that fits every key size used (two characters).
inline QString keyLiteral(const dao::FieldDef& f, int n)
{
    if (dao::isNumeric(f.type))
        return QString::number(900 + n);
    return QStringLiteral("'Z%1'").arg(n);
}

// Structure read back from the engine equals the definitions: columns in
// order with type, size and required; every index with its fields and flags.
inline void expectStructure(dao::Database& db, templates::Kind kind)
{
    for (const dao::TableDef& def : templates::tables(kind)) {
        SCOPED_TRACE(s(templates::fileName(kind) + QLatin1Char('/') + def.name));
        ASSERT_TRUE(db.hasTable(def.name));
        const QList<dao::FieldDef> got = db.fields(def.name);
        ASSERT_EQ(got.size(), def.fields.size());
        for (int i = 0; i < got.size(); ++i) {
            const dao::FieldDef& want = def.fields.at(i);
            EXPECT_EQ(got.at(i).name.toLower(), want.name.toLower()) << "column " << i;
            EXPECT_EQ(got.at(i).type, want.type) << s(want.name);
            if (want.type == dao::FieldType::Text) {
                EXPECT_EQ(got.at(i).size, want.size) << s(want.name);
            }
            EXPECT_EQ(got.at(i).required, want.required) << s(want.name);
        }
        const QList<dao::IndexDef> indexes = db.indexes(def.name);
        for (const dao::IndexDef& want : def.indexes) {
            bool found = false;
            for (const dao::IndexDef& ix : indexes) {
                if (ix.primary != want.primary)
                    continue;
                if (!want.primary && ix.name.compare(want.name, Qt::CaseInsensitive) != 0)
                    continue;
                found = true;
                // engines may fold the case of a name; the program never relies on it
                if (want.primary) {
                    EXPECT_EQ(ix.name.toLower(), want.name.toLower());
                }
                EXPECT_EQ(ix.unique, want.unique) << s(want.name);
                QStringList fields;
                for (const QString& f : ix.fields)
                    fields << f.toLower();
                QStringList wanted;
                for (const QString& f : want.fields)
                    wanted << f.toLower();
                EXPECT_EQ(fields, wanted) << s(want.name);
            }
            EXPECT_TRUE(found) << "index " << s(want.name) << " missing";
        }
    }
}

// A second row with the same key is refused with the duplicate-key number,
// for every table, whether or not it starts with rows.
inline void expectKeysRefuseDuplicates(dao::Database& db, templates::Kind kind)
{
    for (const dao::TableDef& def : templates::tables(kind)) {
        SCOPED_TRACE(s(def.name));
        QStringList cols, values;
        const QStringList key = def.primaryKey();
        ASSERT_FALSE(key.isEmpty());
        for (int i = 0; i < key.size(); ++i) {
            cols << key.at(i);
            values << keyLiteral(*def.field(key.at(i)), i);
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(def.name, cols.join(QLatin1String(", ")), values.join(QLatin1String(", ")));
        EXPECT_EQ(failureOf(db, sql), 0) << s(sql);
        EXPECT_EQ(failureOf(db, sql), dao::err::DuplicateKey) << s(sql);
    }
}

inline void expectClassificationCodes(dao::Database& db)
{
    const auto rows = readAll(db, QStringLiteral("SELECT AcSort, SortName FROM GLF610"));
    QStringList codes;
    for (const auto& r : rows)
        codes << r.at(0).toString();
    EXPECT_TRUE(codes.contains(QStringLiteral("1112")));
    EXPECT_GE(codes.filter(QRegularExpression(QStringLiteral("^113."))).size(), 3);
    // every code sits under a class digit 1-9 and has a name
    for (const auto& r : rows) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]{1,3}$")).match(r.at(0).toString()).hasMatch())
            << s(r.at(0).toString());
        EXPECT_FALSE(r.at(1).toString().trimmed().isEmpty()) << s(r.at(0).toString());
    }
    EXPECT_EQ(failureOf(db, QStringLiteral("INSERT INTO GLF610 (AcSort, SortName) VALUES ('1112', 'x')")),
              dao::err::DuplicateKey);
}

// The class rows are matched by their exact labels, blanks included.
inline void expectParameterRows(dao::Database& db)
{
    struct Row {
        const char* xForm;
        const char* frame;
        const char* label;
        const char* begin;  // nullptr: NULL
        const char* end;
    };
    static const Row expected[] = {
        {"科目代號設定", "資    產    類", "資    產    類", "1", "1"},
        {"科目代號設定", "負    債    類", "負    債    類", "2", "2"},
        {"科目代號設定", "業主權益類", "業主權益類", "3", "3"},
        {"科目代號設定", "營業收入類", "營業收入類", "4", "4"},
        {"科目代號設定", "營業成本類", "營業成本類", "5", "5"},
        {"科目代號設定", "營業費用類", "營業費用類", "6", "6"},
        {"科目代號設定", "非營業收益", "非營業收益", "7", "7"},
        {"科目代號設定", "非營業損失", "非營業損失", "8", "8"},
        {"科目代號設定", "所得稅費用", "所得稅費用", "9", "9"},
        {"系統選項", "小數點位數", "金額", "2", nullptr},
        {"系統選項", "小數點位數", "數量", "2", nullptr},
        {"系統選項", "小數點位數", "成本", "2", nullptr},
        {"系統選項", "小數點位數", "單價", "2", nullptr},
        {"系統選項", "報表日期採用《民國年》", "報表日期採用《民國年》", "0", nullptr},
        {"公司基本資料", "公司名稱", "公司名稱", "", nullptr},
    };
    const auto rows = readAll(db, QStringLiteral("SELECT xForm, Frame, Label, xBegin, xEnd, Note FROM GLSPAR"));
    for (const Row& want : expected) {
        SCOPED_TRACE(std::string(want.frame) + "/" + want.label);
        int matches = 0;
        for (const auto& r : rows) {
            if (r.at(0).toString() != QString::fromUtf8(want.xForm) || r.at(1).toString() != QString::fromUtf8(want.frame)
                || r.at(2).toString() != QString::fromUtf8(want.label))
                continue;
            ++matches;
            ASSERT_FALSE(r.at(3).isNull());
            EXPECT_EQ(s(r.at(3).toString()), want.begin);
            if (want.end) {
                EXPECT_EQ(s(r.at(4).toString()), want.end);
            }
        }
        EXPECT_EQ(matches, 1);
    }
    // the signature line of the reports is there, with something to print
    const auto titles = readAll(db, QStringLiteral("SELECT Note FROM GLSPAR WHERE Label = '報表職稱'"));
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_TRUE(titles.front().at(0).toString().contains(QStringLiteral("核准")));
    // (xForm, Frame, Label) is the key: the same triple again is refused
    EXPECT_EQ(failureOf(db, QStringLiteral("INSERT INTO GLSPAR (xForm, Frame, Label, xBegin) "
                                           "VALUES ('科目代號設定', '資    產    類', '資    產    類', '5')")),
              dao::err::DuplicateKey);
    EXPECT_EQ(failureOf(db, QStringLiteral("INSERT INTO GLSPAR (xForm, Frame, Label, xBegin) "
                                           "VALUES ('科目代號設定', '資產類', '資產類', '5')")),
              0);
}

inline void expectVersionOne(dao::Database& db)
{
    const auto rows = readAll(db, QStringLiteral("SELECT xVersion FROM xVersion"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().at(0).toInt(), 1);
}

// A used account cannot be deleted, an unknown one cannot be used, and an
// unused one deletes normally.
inline void expectAccountRelations(dao::Database& db)
{
    const QStringList setup = {
        QStringLiteral("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1112001', '第一銀行')"),
        QStringLiteral("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1451001', '電腦設備')"),
        QStringLiteral("INSERT INTO GLF010 (AcCode, AcName) VALUES ('6123001', '文具')"),
        QStringLiteral("INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('A0001', #2024-03-01#)"),
        QStringLiteral("INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('A0001', '0001', '1112001', 0, 500)"),
        QStringLiteral("INSERT INTO GLF050 (AssetNo, AssetName, AcCode, Cost) VALUES ('F001', '筆記型電腦', '1451001', 30000)"),
    };
    for (const QString& sql : setup)
        ASSERT_EQ(failureOf(db, sql), 0) << s(sql);

    struct Case {
        const char* sql;
        int number;
    };
    const Case cases[] = {
        {"DELETE FROM GLF010 WHERE AcCode = '1112001'", dao::err::RelatedRecordsExist},
        {"DELETE FROM GLF010 WHERE AcCode = '1451001'", dao::err::RelatedRecordsExist},
        {"INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode) VALUES ('A0001', '0002', '9999999')",
         dao::err::RelatedRecordRequired},
        {"INSERT INTO GLF050 (AssetNo, AcCode) VALUES ('F002', '9999999')", dao::err::RelatedRecordRequired},
        {"DELETE FROM GLF010 WHERE AcCode = '6123001'", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(db, QString::fromUtf8(c.sql)), c.number) << c.sql;
    EXPECT_EQ(readAll(db, QStringLiteral("SELECT AcCode FROM GLF010")).size(), 2u);

    QStringList names;
    for (const dao::RelationDef& r : db.relations())
        if (r.table.compare(QLatin1String("GLF010"), Qt::CaseInsensitive) == 0)
            names << r.foreignTable.toUpper() + QLatin1Char(':') + r.foreignFields.join(QLatin1Char(',')).toLower();
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("GLF030:accode"), QStringLiteral("GLF050:accode")}));
}

}  // namespace templatetest
