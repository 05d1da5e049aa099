/*
 * Gives the opening-voucher tests one company per engine. SetUp creates fresh general-ledger (GLS)
 * and inventory (ICS) databases in a temporary directory, and fills the global session with the
 * user, unified number, amount format and class ranges the close reads. Helpers insert accounts,
 * voucher headers and lines as SQL, close() runs BuildOpeningVoucher on the fixed close day, and
 * the read helpers return whole tables as text for comparison. TearDown resets the session and
 * drops the databases, so each test starts again from the templates.
 */
#pragma once

#include "EngineTest.h"

#include "Engines.h"
#include "TextPrinting.h"
#include "common/Session.h"
#include "dao/Database.h"
#include "dao/SqlText.h"
#include "opening/OpeningVoucher.h"

#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace openingtest {

using testsupport::Engine;

// The day the closes in these tests run.
inline QDate closeDay()
{
    // Fixed so that the create dates and bill dates in the expectations never depend on the day
    // the tests run.
    return QDate(2025, 3, 31);
}

// A company of one engine: its general-ledger and inventory databases, fresh
// from the templates, and the login and settings the close reads.
template <typename Param>
class CompanyTest : public testsupport::PerEngineTest<Param> {
protected:

    void SetUp() override
    {
        // Reset before the base SetUp so that a session left by an earlier test cannot leak in,
        // even when this engine is then skipped.
        voz::resetSession();
        testsupport::PerEngineTest<Param>::SetUp();
        // A skipped engine returns before any database is made.
        if (this->IsSkipped())
            return;
        ASSERT_TRUE(m_dir.isValid());
        m_gls = testsupport::makeDatabase(this->engine(), QStringLiteral("GLS"), m_dir, &m_glsLocation);
        m_ics = testsupport::makeDatabase(this->engine(), QStringLiteral("ICS"), m_dir, &m_icsLocation);
        ASSERT_TRUE(m_gls && m_ics);
        voz::Session& s = voz::session();
        s.User = QStringLiteral("KV");
        s.UnifyNo = QStringLiteral("12345678");
        s.AmountDecimals = 2;
        s.AmountFormat = QStringLiteral("#,##0.00");
        // Class c runs from c to c for each c from 1 to 9; index 0 is not set here.
        for (int c = 1; c <= 9; ++c)
            s.ClassFirst[size_t(c)] = s.ClassLast[size_t(c)] = QString::number(c);
    }

    void TearDown() override
    {
        voz::resetSession();
        // Both handles are released before the server databases are dropped.
        m_gls.reset();
        m_ics.reset();
        testsupport::dropServerDatabases();
    }

    dao::Database& gls() { return *m_gls; }
    dao::Database& ics() { return *m_ics; }
    bool sqlite() const { return this->engine() == Engine::SQLite; }

    void run(dao::Database& db, const QString& sql)
    {
        // ASSERT inside a void helper returns from the helper only and the calling test goes on,
        // so a failure here reports the SQL together with both error texts.
        dao::DbError e;
        ASSERT_TRUE(db.execute(sql, dao::ExecOption::FailOnError, &e))
            << sql.toStdString() << "\n" << e.text.toStdString() << " " << e.engineText.toStdString();
    }

    // An account; `amount` is SQL text: a number or Null.
    void account(const QString& code, const QString& name, const QString& amount,
                 const QString& sort = QString(QLatin1String("")))
    {
        // AcType '1', AcRML 'M' and AcDC 'D' are fixed for every account; code, name and sort go
        // through dao::quoted, while amount is concatenated as it is.
        run(gls(), QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) VALUES (")
                       + dao::quoted(code) + QStringLiteral(", ") + dao::quoted(name) + QStringLiteral(", '1', 'M', 'D', ")
                       + dao::quoted(sort) + QStringLiteral(", ") + amount + QStringLiteral(");"));
    }
    void account(const QString& code, double amount, const QString& sort = QString(QLatin1String("")))
    {
        // Names the account '科目' followed by its code and turns the amount into plain SQL number
        // text.
        account(code, QStringLiteral("科目") + code, dao::plainNumber(amount), sort);
    }

    // A voucher header; `date` is SQL text: a date literal, or on the
    // embedded engine any value at all.
    void voucher(const QString& number, const QString& date, const QString& kind = QStringLiteral("1"))
    {
        // Every header gets PrintMark 'Y', Belong '1', currency NTD and exchange rate 1; only the
        // number and kind are quoted.
        run(gls(), QStringLiteral("INSERT INTO GLF020 (VouDate, VoucherNo, VouKind, PrintMark, Belong, xCurrency, "
                                  "ExchangeRate) VALUES (")
                       + date + QStringLiteral(", ") + dao::quoted(number) + QStringLiteral(", ") + dao::quoted(kind)
                       + QStringLiteral(", 'Y', '1', 'NTD', 1);"));
    }
    void voucherLine(const QString& number, const QString& seq, const QString& code, double debit, double credit)
    {
        run(gls(), QStringLiteral("INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES (")
                       + dao::quoted(number) + QStringLiteral(", ") + dao::quoted(seq) + QStringLiteral(", ")
                       + dao::quoted(code) + QStringLiteral(", ") + dao::plainNumber(debit) + QStringLiteral(", ")
                       + dao::plainNumber(credit) + QStringLiteral(");"));
    }

    bool close(dao::DbError* e, bool withInventory = true)
    {
        // Passing false gives the close a null inventory database.
        return voz::BuildOpeningVoucher(gls(), withInventory ? &ics() : nullptr, closeDay(), e);
    }

    static QString rows(dao::Database& db, const QString& select) { return testsupport::rowsText(db, select); }

    // The opening vouchers: headers, then lines in number order.
    QString openingHeaders()
    {
        // Opening vouchers are the ones whose number starts with '**'.
        return rows(gls(), QStringLiteral("SELECT VoucherNo, VouDate, VouKind, PrintMark, Belong, CreateDate, AllotUnifyNo, "
                                          "SysNote, CreatePeople, xCurrency, ExchangeRate, RateDate FROM GLF020 "
                                          "WHERE Left(VoucherNo,2) = '**' ORDER BY VoucherNo;"));
    }
    QString openingLines()
    {
        return rows(gls(), QStringLiteral("SELECT VoucherNo, VouSEQ, AcCode, Debit, Credit FROM GLF030 "
                                          "WHERE Left(VoucherNo,2) = '**' ORDER BY VoucherNo, VouSEQ;"));
    }

    // Everything the close may change, table by table.
    QString ledgerState()
    {
        // Three tables joined by newlines; SELECT * catches any column the close changes.
        return rows(gls(), QStringLiteral("SELECT AcCode, AcName, AcAMT FROM GLF010 ORDER BY AcCode;")) + QStringLiteral("\n")
               + rows(gls(), QStringLiteral("SELECT * FROM GLF020 ORDER BY VoucherNo;")) + QStringLiteral("\n")
               + rows(gls(), QStringLiteral("SELECT * FROM GLF030 ORDER BY VoucherNo, VouSEQ;"));
    }
    QString inventoryState()
    {
        return rows(ics(), QStringLiteral("SELECT * FROM ICF110 ORDER BY CustomerID;")) + QStringLiteral("\n")
               + rows(ics(), QStringLiteral("SELECT * FROM ICF120 ORDER BY SupplierID;")) + QStringLiteral("\n")
               + rows(ics(), QStringLiteral("SELECT * FROM ICF220 ORDER BY ItemCode;")) + QStringLiteral("\n")
               + rows(ics(), QStringLiteral("SELECT * FROM ICF240 ORDER BY BillNo;")) + QStringLiteral("\n")
               + rows(ics(), QStringLiteral("SELECT * FROM ICF250 ORDER BY BillNo, BillSEQ;"));
    }

    // Declared before the database handles, so it is destroyed after them and its files stay in
    // place while they are open.
    QTemporaryDir m_dir;
    std::unique_ptr<dao::Database> m_gls;
    std::unique_ptr<dao::Database> m_ics;
    QString m_glsLocation;
    QString m_icsLocation;
};

using PerEngine = CompanyTest<Engine>;

}  // namespace openingtest
