// The program's statements, run on real databases made from the templates, on
// every engine, each checked by its effect on the data.

#include "EngineTest.h"
#include "Engines.h"
#include "dao/Database.h"
#include "dao/SqlText.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The template database a case runs on. Its order matches the kinds array in the test body, so Gls
// opens "GLS", Ics "ICS", Ais "AIS" and Err "ErrorMsg". A new value needs a kind at the same
// place.
enum class Db { Gls, Ics, Ais, Err };
// Select reads the statement's rows through rowsText. Quiet and Fail execute it with
// ExecOption::Quiet or ExecOption::FailOnError, and in both of those modes the case fails if
// execute returns false.
enum class Mode { Quiet, Fail, Select };

// One row of the statement table. It runs on a database made fresh for it, with setup before sql,
// and check, when given, is read after sql so it sees the statement's effect.
struct Case {
    const char* name;
    Db db;
    QStringList setup;     // run quietly first, on the same database
    QString sql;           // the statement under test
    Mode mode;
    int affected;          // expected rows affected; -1: not checked
    QString check;         // SELECT whose rows are compared; empty: the statement's own rows
    QString expected;      // rows as "a|b;c|d", Null as "~"
};

// Appended after a prefix, it closes the range of codes starting with that prefix. With
// pickerFilter, '12ZZ' still sorts below '12' followed by this character, as the expected rows of
// binary_upper_bound show.
const QString U = QString(QChar(0xFF));  // the upper bound appended to a code

// A small chart with the shapes the statements act on.
const QStringList kChart = {
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) VALUES ('1101', '現金', '1', 'M', '', '1111', 1000);",
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) VALUES ('1102', 'Petty Cash', '1', 'M', '', '1112', 0);",
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) VALUES ('11220', '備抵呆帳', '1', 'R', '', '1122', -50);",
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) VALUES ('12ZZ', 'Z', '1', 'M', '', '', 0);",
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) VALUES ('1300', '存貨', '1', 'M', '', '1131', 0);",
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) VALUES ('113101', '商品-甲', '1', 'R', '', '1131', 70);",
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) VALUES ('2101', '短期借款', '1', 'M', '', '2101', -200);",
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) VALUES ('9101', '所得稅', '1', 'M', '', '9101', 10);",
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) VALUES ('A100', '其他', '1', 'M', '', '', 0);",
    "INSERT INTO GLF010 (AcCode, AcType, AcRML, AcSort, AcAMT) VALUES ('1199!', '1', 'R', '1111', 0);",
    "INSERT INTO GLF06B (AcCode, AcName) VALUES ('1102', '舊名稱');",
    "INSERT INTO GLF020 (VouDate, VoucherNo, VouKind, PrintMark, Belong) VALUES (#2024/01/10#, '2401100001', '1', 'Y', '1');",
    "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('2401100001', '001', '1101', 100, 0);",
    "INSERT INTO GLF050 (AssetNo, AssetName, AcCode) VALUES ('A001', '電腦', '1102');",
};

// Chart rows come first and the extra statements after them, so extras such as voucher lines can
// use the chart's accounts and headers. A case that needs no chart passes its setup list directly.
QStringList withChart(QStringList more = {})
{
    return kChart + more;
}

// An opening voucher header numbered '**2024' on 2024/03/05, kind '3' and belonging to '2'. Date
// literals are written as #yyyy/mm/dd#, and the expected rows show dates read back as yyyy-mm-dd.
const QString kHeader =
    "INSERT INTO GLF020 (VouDate, VoucherNo, VouKind, PrintMark, Belong, CreateDate, AllotUnifyNo, SysNote, "
    "CreatePeople, xCurrency, ExchangeRate, RateDate) VALUES (#2024/03/05#, '**2024', '3', 'N', '2', #2024/03/05#, "
    "'', '', 'kv', 'NTD', 1, #2024/03/05#);";

// Builds a GLF030 insert that fills every listed field. Debit and credit are spliced in unquoted,
// so callers pass numbers as text such as "5" or "200"; the number, sequence and code are quoted
// as text.
QString line(const QString& no, const QString& seq, const QString& code, const QString& debit, const QString& credit)
{
    return "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, VouRemark, CheckNo, Control, VouType, Debit, Credit, "
           "GroupID, Notes, RejectAMT, RejectValue, ForeignDebit, ForeignCredit, AuditSymbol) VALUES ('"
           + no + "', '" + seq + "', '" + code + "', '', '', '', '', " + debit + ", " + credit
           + ", '', '', 0, '', 0, 0, '');";
}

// Builds the whole table anew on each call. The test body, paramName and allParams each call it
// and address a case by its index, so the list's order fixes each index. range_delete_keeps_used
// expects 1101 and 1102 to remain after its Quiet delete; the chart refers to 1101 from a GLF030
// line and to 1102 from GLF06B and GLF050.
std::vector<Case> cases()
{
    // Keeps codes whose first two characters lie from '11' to '12' plus the bound. Of the chart,
    // 1101, 1102, 11220, 113101, 1199! and 12ZZ pass, and 1300 does not. The trailing space lets
    // ORDER BY follow directly.
    const QString pickerFilter = "WHERE Left(GLF010.AcCode,2) >= '11' AND Left(GLF010.AcCode,2) <= '12" + U + "' ";
    // Expected results follow from the chart. class_total adds every code from '1' to '1' plus the
    // bound: 1000 + 0 - 50 + 0 + 0 + 70 + 0 = 1020. debit_side_negative keeps only 11220's -50,
    // since 2101's -200 lies outside classes 1, 5, 6 and 8. close_debit_nature touches the nine
    // codes not starting with 2, 3, 4 or 7. close_credit_nature touches 2101 and 11220, the latter
    // by its '1122' prefix. A Sum over no rows reads as Null, written '~'.
    return {
        // Null treated as empty text by '&', padding by Space
        {"concat_null_pad", Db::Gls, withChart(),
         "SELECT Left(GLF010.AcCode & Space(11),11) & GLF010.AcName as dbcFile, GLF010.AcCode, GLF010.AcName FROM GLF010 "
         "WHERE GLF010.AcCode = '1199!' OR GLF010.AcCode = '1101' ORDER BY GLF010.AcCode;",
         Mode::Select, -1, {}, "1101       現金|1101|現金;1199!      |1199!|~"},
        {"isnull_one_arg", Db::Gls, withChart(),
         "SELECT GLF010.AcCode FROM GLF010 WHERE IsNull(GLF010.AcName);", Mode::Select, -1, {}, "1199!"},
        {"binary_upper_bound", Db::Gls, withChart(),
         "SELECT GLF010.AcCode FROM GLF010 " + pickerFilter + "ORDER BY GLF010.AcCode;", Mode::Select, -1, {},
         "1101;1102;11220;113101;1199!;12ZZ"},
        {"binary_class_range", Db::Gls, withChart(),
         "SELECT Sum(GLF010.AcAMT) AS AcAMT FROM GLF010 WHERE GLF010.AcCode >='12' AND GLF010.AcCode <='12" + U + "' ",
         Mode::Select, -1, {}, "0"},
        {"like_case_insensitive", Db::Gls, withChart(),
         "SELECT GLF010.AcCode FROM GLF010 WHERE GLF010.AcName LIKE '*cash*' ORDER BY GLF010.AcCode;", Mode::Select, -1, {},
         "1102"},
        {"like_cjk", Db::Gls, withChart(),
         "SELECT GLF010.AcCode FROM GLF010 WHERE GLF010.AcName LIKE '*呆帳*';", Mode::Select, -1, {}, "11220"},
        {"date_literal", Db::Gls, withChart({kHeader}),
         "SELECT GLF020.VoucherNo, GLF020.VouDate FROM GLF020 WHERE GLF020.VouDate >= #2024/03/01# ORDER BY GLF020.VoucherNo;",
         Mode::Select, -1, {}, "**2024|2024-03-05"},
        {"first_voucher_date", Db::Gls, withChart({kHeader}),
         "SELECT GLF020.VouDate FROM GLF020 ORDER BY GLF020.VouDate;", Mode::Select, -1, {}, "2024-01-10;2024-03-05"},
        // Closing rule
        {"close_name_sync_update_join", Db::Gls, withChart(),
         "UPDATE GLF010 INNER JOIN GLF06B ON GLF010.AcCode = GLF06B.AcCode SET GLF06B.AcName = GLF010.AcName;",
         Mode::Quiet, 1, "SELECT GLF06B.AcCode, GLF06B.AcName FROM GLF06B;", "1102|Petty Cash"},
        {"close_debit_nature", Db::Gls, withChart(),
         "UPDATE GLF010 SET GLF010.AcDC = 'D' WHERE Left(GLF010.AcCode,1) <> '2' AND Left(GLF010.AcCode,1) <> '3' "
         "AND Left(GLF010.AcCode,1) <> '4' AND Left(GLF010.AcCode,1) <> '7';",
         Mode::Quiet, 9, "SELECT GLF010.AcCode FROM GLF010 WHERE GLF010.AcDC = 'D' ORDER BY GLF010.AcCode;",
         "1101;1102;11220;113101;1199!;12ZZ;1300;9101;A100"},
        {"close_credit_nature", Db::Gls, withChart(),
         "UPDATE GLF010 SET GLF010.AcDC = 'C' WHERE Left(GLF010.AcCode,1) = '2' OR Left(GLF010.AcCode,1) = '3' "
         "OR Left(GLF010.AcCode,1) = '4' OR Left(GLF010.AcCode,1) = '7' OR Left(GLF010.AcCode,4) = '1159' "
         "OR Left(GLF010.AcCode,4) = '1122' OR Left(GLF010.AcCode,4) = '1124';",
         Mode::Quiet, 2, "SELECT GLF010.AcCode FROM GLF010 WHERE GLF010.AcDC = 'C' ORDER BY GLF010.AcCode;", "11220;2101"},
        // Bank rows
        {"bank_insert_once", Db::Gls, withChart({"INSERT INTO GLF06B (AcCode, AcName) VALUES ('1101', '現金');"}),
         "INSERT INTO GLF06B (AcCode, AcName) VALUES ('1101', '現金');", Mode::Quiet, 0,
         "SELECT GLF06B.AcCode FROM GLF06B ORDER BY GLF06B.AcCode;", "1101;1102"},
        {"bank_delete", Db::Gls, withChart(), "DELETE FROM GLF06B WHERE GLF06B.AcCode ='1102';", Mode::Quiet, 1,
         "SELECT GLF06B.AcCode FROM GLF06B;", ""},
        // Maintenance screen
        {"classification_refresh_from_template", Db::Gls, withChart({"DELETE FROM GLF610;"}),
         "INSERT INTO GLF610 SELECT GLF610.* FROM GLF610 IN '{TEMPLATE}';", Mode::Quiet, -1,
         "SELECT GLF610.AcSort FROM GLF610 WHERE GLF610.AcSort = '1112';", "1112"},
        {"record_source_one_code", Db::Gls, withChart(),
         "SELECT GLF010.* FROM GLF010 WHERE GLF010.AcCode ='11220' ORDER BY GLF010.AcCode;", Mode::Select, -1,
         "SELECT GLF010.AcCode, GLF010.AcName, GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode ='11220' ORDER BY GLF010.AcCode;",
         "11220|備抵呆帳|-50"},
        {"preceding_account", Db::Gls, withChart(),
         "SELECT GLF010.* FROM GLF010 WHERE GLF010.AcCode < '1102' ORDER BY GLF010.AcCode DESC;", Mode::Select, -1,
         "SELECT GLF010.AcCode, GLF010.AcSort FROM GLF010 WHERE GLF010.AcCode < '1102' ORDER BY GLF010.AcCode DESC;",
         "1101|1111"},
        {"first_code_of_tab", Db::Gls, withChart(),
         "SELECT GLF010.AcCode FROM GLF010 WHERE Left(GLF010.AcCode,1) >= '2' AND Left(GLF010.AcCode,1) <= '2" + U +
             "' ORDER BY GLF010.AcCode;",
         Mode::Select, -1, {}, "2101"},
        // Code cascade statement (one step) and range delete
        {"cascade_step", Db::Gls, withChart({"INSERT INTO GLF010 (AcCode, AcName) VALUES ('1109', '新');"}),
         "UPDATE GLF030 SET GLF030.AcCode = '1109' WHERE GLF030.AcCode >= '1101' AND GLF030.AcCode <= '1101' ;",
         Mode::Fail, 1, "SELECT GLF030.AcCode FROM GLF030;", "1109"},
        {"range_delete_with_name", Db::Gls, withChart(),
         "DELETE FROM GLF010 WHERE GLF010.AcCode >= '1' AND GLF010.AcCode <= '1" + U + "' AND GLF010.AcName LIKE '*呆*' ",
         Mode::Quiet, 1, "SELECT Count(*) FROM GLF010 WHERE GLF010.AcCode = '11220';", "0"},
        {"range_delete_keeps_used", Db::Gls, withChart(),
         "DELETE FROM GLF010 WHERE GLF010.AcCode >= '1101' AND GLF010.AcCode <= '1102" + U + "' ", Mode::Quiet, -1,
         "SELECT GLF010.AcCode FROM GLF010 WHERE GLF010.AcCode >= '1101' AND GLF010.AcCode <= '1102" + U +
             "' ORDER BY GLF010.AcCode;",
         "1101;1102"},
        // Grid
        {"grid_nonzero_filter", Db::Gls, withChart(),
         "SELECT GLF010.* FROM GLF010 WHERE Left(GLF010.AcCode,1) >= '1' AND Left(GLF010.AcCode,1) <= '1' "
         "AND GLF010.AcAMT <> 0 ORDER BY GLF010.AcCode;",
         Mode::Select, -1,
         "SELECT GLF010.AcCode FROM GLF010 WHERE Left(GLF010.AcCode,1) >= '1' AND Left(GLF010.AcCode,1) <= '1' "
         "AND GLF010.AcAMT <> 0 ORDER BY GLF010.AcCode;",
         "1101;11220;113101"},
        {"grid_insert_row", Db::Gls, withChart(),
         "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort) VALUES ('1101!', '', '1', 'R', 'D', '1111');",
         Mode::Quiet, 1, "SELECT GLF010.AcCode, GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode = '1101!';", "1101!|0"},
        {"grid_drop_unnamed_inserted", Db::Gls, withChart({"INSERT INTO GLF010 (AcCode, AcName) VALUES ('1102!', '');"}),
         "DELETE FROM GLF010 WHERE Right(GLF010.AcCode,1) = '!' AND (IsNull(GLF010.AcName) OR GLF010.AcName = '') ",
         Mode::Quiet, 2, "SELECT Count(*) FROM GLF010 WHERE Right(GLF010.AcCode,1) = '!';", "0"},
        // Opening totals
        {"class_total", Db::Gls, withChart(),
         "SELECT Sum(GLF010.AcAMT) AS AcAMT FROM GLF010 WHERE GLF010.AcCode >='1' AND GLF010.AcCode <='1" + U + "' ",
         Mode::Select, -1, {}, "1020"},
        {"class_total_empty_is_null", Db::Gls, withChart(),
         "SELECT Sum(GLF010.AcAMT) AS AcAMT FROM GLF010 WHERE (GLF010.AcCode >='3' AND GLF010.AcCode <='3" + U + "') ",
         Mode::Select, -1, {}, "~"},
        {"debit_side_negative", Db::Gls, withChart(),
         "SELECT Sum(GLF010.AcAMT) AS AcAMT FROM GLF010 WHERE ((GLF010.AcCode >= '1' AND GLF010.AcCode <= '1" + U +
             "') OR (GLF010.AcCode >= '5' AND GLF010.AcCode <= '5" + U + "') OR (GLF010.AcCode >= '6' AND GLF010.AcCode <= '6" +
             U + "') OR (GLF010.AcCode >= '8' AND GLF010.AcCode <= '8" + U + "')) AND GLF010.AcAMT < 0 ",
         Mode::Select, -1, {}, "-50"},
        {"write_through", Db::Gls, withChart({kHeader, line("**2024", "001", "1101", "5", "0")}),
         "UPDATE GLF030 SET GLF030.Debit = 1000 , GLF030.Credit = 0 WHERE GLF030.AcCode = '1101' AND Left(GLF030.VoucherNo,2) = '**';",
         Mode::Quiet, 1, "SELECT GLF030.VoucherNo, GLF030.Debit FROM GLF030 WHERE GLF030.AcCode = '1101' ORDER BY GLF030.VoucherNo;",
         "**2024|1000;2401100001|100"},
        // Opening voucher on close
        {"derived_accounts", Db::Gls, withChart(),
         "SELECT GLF010.AcCode, GLF010.AcName FROM GLF010 WHERE Left(GLF010.AcCode,4) = '1131' OR Left(GLF010.AcCode,4) = '1121' "
         "OR Left(GLF010.AcCode,4) = '1123' OR Left(GLF010.AcCode,4) = '2121' OR Left(GLF010.AcCode,4) = '2122' ORDER BY GLF010.AcCode;",
         Mode::Select, -1, {}, "113101|商品-甲"},
        {"opening_headers", Db::Gls, withChart({kHeader}),
         "SELECT GLF020.* FROM GLF020 WHERE Left(GLF020.VoucherNo,2) = '**' ORDER BY GLF020.VouDate, GLF020.VoucherNo;",
         Mode::Select, -1,
         "SELECT GLF020.VoucherNo, GLF020.VouKind, GLF020.Belong, GLF020.xCurrency, GLF020.ExchangeRate FROM GLF020 "
         "WHERE Left(GLF020.VoucherNo,2) = '**';",
         "**2024|3|2|NTD|1"},
        {"delete_opening_headers", Db::Gls, withChart({kHeader}),
         "DELETE FROM GLF020 WHERE Left(GLF020.VoucherNo,2) ='**' ", Mode::Quiet, 1,
         "SELECT GLF020.VoucherNo FROM GLF020;", "2401100001"},
        {"insert_voucher_header", Db::Gls, withChart(), kHeader, Mode::Quiet, 1,
         "SELECT GLF020.VouDate, GLF020.CreatePeople, GLF020.RateDate FROM GLF020 WHERE GLF020.VoucherNo = '**2024';",
         "2024-03-05|kv|2024-03-05"},
        {"insert_voucher_line", Db::Gls, withChart({kHeader}), line("**2024", "501", "2101", "0", "200"), Mode::Quiet, 1,
         "SELECT GLF030.VouSEQ, GLF030.Credit, GLF030.RejectAMT FROM GLF030 WHERE GLF030.VoucherNo = '**2024';", "501|200|0"},
        {"delete_voucher_lines", Db::Gls, withChart({kHeader, line("**2024", "001", "1101", "1", "0")}),
         "DELETE FROM GLF030 WHERE GLF030.VoucherNo ='**2024';", Mode::Quiet, 1,
         "SELECT Count(*) FROM GLF030 WHERE GLF030.VoucherNo ='**2024';", "0"},
        {"class_rows_prefix", Db::Gls, withChart(),
         "SELECT GLF010.AcCode, GLF010.AcAMT FROM GLF010 WHERE Left(GLF010.AcCode,1) >= '2' AND Left(GLF010.AcCode,1) <= '2' "
         "ORDER BY GLF010.AcCode;",
         Mode::Select, -1, {}, "2101|-200"},
        {"delete_vouchers_by_criteria", Db::Gls, withChart({kHeader}),
         "DELETE FROM GLF020 WHERE GLF020.VouDate >=#2024/03/05# AND GLF020.VouDate <=#2024/03/05# AND "
         "GLF020.VoucherNo >='**2024' AND GLF020.VoucherNo <='**2024' AND GLF020.VouKind ='3' AND GLF020.Belong ='2' AND "
         "GLF020.PrintMark ='N';",
         Mode::Quiet, 1, "SELECT Count(*) FROM GLF020;", "1"},
        {"bill_source_join", Db::Gls, withChart({kHeader, line("**2024", "001", "113101", "70", "0")}),
         "SELECT GLF020.VouDate, GLF020.VoucherNo, GLF030.VouSEQ, GLF030.AcCode, GLF010.AcName, GLF030.Debit, GLF030.Credit "
         "FROM GLF020 INNER JOIN (GLF010 INNER JOIN GLF030 ON GLF010.AcCode = GLF030.AcCode) ON GLF020.VoucherNo = GLF030.VoucherNo "
         "WHERE Left(GLF010.AcSort,3) = '113' AND Left(GLF020.VoucherNo,2)='**' ORDER BY GLF020.VoucherNo, GLF030.VouSEQ;",
         Mode::Select, -1, {}, "2024-03-05|**2024|001|113101|商品-甲|70|0"},
        // Inventory hand-over
        {"ics_item", Db::Ics, {},
         "INSERT INTO ICF220 (ItemCode, ItemName, PointN, SafeQTY, StdCost, SalePrice, Rebate) VALUES ('113101', '甲', 2, 0, 0, 0, 10);",
         Mode::Quiet, 1, "SELECT ICF220.ItemCode, ICF220.ItemName, ICF220.Rebate FROM ICF220;", "113101|甲|10"},
        {"ics_customer_once", Db::Ics,
         {"INSERT INTO ICF110 (CustomerID, Alias, CompanyName, AcCodeAR, AcCodeNR, CreditAMT) VALUES ('112301', '舊', '舊', '112301', '1121', 0);"},
         "INSERT INTO ICF110 (CustomerID, Alias, CompanyName, AcCodeAR, AcCodeNR, CreditAMT) VALUES ('112301', '新', '新', '112301', '1121', 0);",
         Mode::Quiet, 0, "SELECT ICF110.CustomerID, ICF110.Alias FROM ICF110;", "112301|舊"},
        {"ics_supplier", Db::Ics, {},
         "INSERT INTO ICF120 (SupplierID, Alias, CompanyName, AcCodeAP, AcCodeNP, CreditAMT) VALUES ('212201', '乙', '乙', '212201', '2121', 0);",
         Mode::Quiet, 1, "SELECT ICF120.AcCodeNP FROM ICF120;", "2121"},
        {"ics_bill_header", Db::Ics, {"INSERT INTO ICF240 (BillNo) VALUES ('**2024');"},
         "UPDATE ICF240 SET BillCode='00', BillDate=#1911/01/01#,InvoiceDate=#1911/01/01#,TaxType='3',Belong='2',"
         "CreateDate=#2024/03/05#,CreatePeople='A',ExchangeRate=1,SysNote='GLM023' WHERE BillNo='**2024';",
         Mode::Quiet, 1, "SELECT ICF240.BillDate, ICF240.SysNote FROM ICF240;", "1911-01-01|GLM023"},
        {"ics_item_name_no_semicolon", Db::Ics, {"INSERT INTO ICF220 (ItemCode) VALUES ('113101');"},
         "UPDATE ICF220 SET ItemName='甲' WHERE ItemCode='113101'", Mode::Quiet, 1, "SELECT ICF220.ItemName FROM ICF220;", "甲"},
        {"ics_bill_line_upsert", Db::Ics,
         {"INSERT INTO ICF250 (BillNo,BillSEQ) VALUES ('**2024','001');", "INSERT INTO ICF250 (BillNo,BillSEQ) VALUES ('**2024','001');"},
         "UPDATE ICF250 SET ItemCode='113101',AMT= 70,MavgCost=70,YavgCost=70,CavgCost=70,TaxAMT=70,ForeignAMT=70,Rebate=10 "
         "WHERE BillNo='**2024' AND BillSEQ='001';",
         Mode::Quiet, 1, "SELECT ICF250.BillSEQ, ICF250.AMT, ICF250.CavgCost FROM ICF250;", "001|70|70"},
        // Parameters and settings
        {"par_insert_update", Db::Gls,
         {"INSERT INTO GLSPAR VALUES ('frmVOZ010S','科目代號','科目代號','1','2','');"},
         "UPDATE GLSPAR SET xBegin='1101',xEnd='1199',[Note]='' WHERE xForm='frmVOZ010S' AND Frame='科目代號' AND Label='科目代號';",
         Mode::Quiet, 1, "SELECT * FROM GLSPAR where xForm='frmVOZ010S' AND Frame='科目代號' AND Label='科目代號';",
         "frmVOZ010S|科目代號|科目代號|1101|1199|"},
        {"par_insert_existing_quiet", Db::Gls,
         {"INSERT INTO GLSPAR VALUES ('frmVOZ010S','科目名稱','科目名稱','a','','');"},
         "INSERT INTO GLSPAR VALUES ('frmVOZ010S','科目名稱','科目名稱','b','','');", Mode::Quiet, 0,
         "SELECT GLSPAR.xBegin FROM GLSPAR WHERE GLSPAR.xForm='frmVOZ010S';", "a"},
        {"par_delete_star", Db::Gls,
         {"INSERT INTO GLSPAR VALUES ('frmVOZ010S','科目名稱','科目名稱','a','','');"},
         "DELETE * FROM GLSPAR WHERE GLSPAR.xForm ='frmVOZ010S';", Mode::Quiet, 1,
         "SELECT Count(*) FROM GLSPAR WHERE GLSPAR.xForm ='frmVOZ010S';", "0"},
        {"par_class_row", Db::Gls, {},
         "SELECT * FROM GLSPAR where xForm='科目代號設定' AND Frame='資    產    類' AND Label='資    產    類';", Mode::Select, -1,
         "SELECT GLSPAR.xBegin, GLSPAR.xEnd FROM GLSPAR where xForm='科目代號設定' AND Frame='資    產    類' AND Label='資    產    類';",
         "1|1"},
        {"setting_insert_update", Db::Ais, {"INSERT INTO RoZorPar VALUES ('frmVOZ010G_kv','DBGrid1','AcCodeColSize','1000');"},
         "UPDATE RoZorPar SET PropertyValue='1440' WHERE FormName='frmVOZ010G_kv' AND ObjectName='DBGrid1' AND ObjectProperty='AcCodeColSize';",
         Mode::Quiet, 1, "SELECT * FROM RoZorPar WHERE FormName='frmVOZ010G_kv' AND ObjectName='DBGrid1' AND ObjectProperty='AcCodeColSize';",
         "frmVOZ010G_kv|DBGrid1|AcCodeColSize|1440"},
        {"key_absent_probe", Db::Gls, withChart(), "SELECT GLF010.AcCode FROM GLF010 WHERE GLF010.AcCode ='1101' ;",
         Mode::Select, -1, {}, "1101"},
        {"error_message_row", Db::Err, {},
         "SELECT ErrorMsg.Processor, ErrorMsg.SystemProcessor From ErrorMsg WHERE ErrorMsg.WrongID='99999';", Mode::Select, -1, {},
         ""},
        // Voucher templates list clean-up
        {"template_lines_cleanup", Db::Gls,
         {"INSERT INTO GLF0201 (VoucherNo, VoucherName) VALUES ('T1', '範本');",
          "INSERT INTO GLF0301 (VoucherNo, VouSEQ, AcCode) VALUES ('T1', '001', ' ');"},
         "DELETE FROM GLF0301 WHERE IsNull(GLF0301.AcCode) OR Trim(GLF0301.AcCode) = '';", Mode::Quiet, 1,
         "SELECT Count(*) FROM GLF0301;", "0"},
        {"template_headers_not_in", Db::Gls, {"INSERT INTO GLF0201 (VoucherNo, VoucherName) VALUES ('T1', '範本');"},
         "DELETE FROM GLF0201 WHERE GLF0201.VoucherNo NOT IN (SELECT GLF0301.VoucherNo FROM GLF0301);", Mode::Quiet, 1,
         "SELECT Count(*) FROM GLF0201;", "0"},
        // Structure upgrade
        {"upgrade_version", Db::Gls, {}, "SELECT MAX(xVersion.xVersion) AS xVER FROM xVersion;", Mode::Select, -1, {}, "1"},
        {"upgrade_drop_empty_lines", Db::Gls,
         withChart({"INSERT INTO GLF020 (VoucherNo) VALUES ('X1');",
                    "INSERT INTO GLF030 (VoucherNo, VouSEQ, Debit, Credit) VALUES ('X1', '001', 0, 0);",
                    "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('X1', '002', '1101', 0, 0);"}),
         "DELETE From GLF030 Where GLF030.Debit = 0 AND GLF030.Credit= 0 AND (GLF030.AcCode='' or IsNull(GLF030.AcCode));",
         Mode::Quiet, 1, "SELECT GLF030.VouSEQ FROM GLF030 WHERE GLF030.VoucherNo = 'X1';", "002"},
        {"upgrade_copy_rows_out", Db::Gls, {},
         "SELECT GLF910.* INTO GLF910 IN '{NEWFILE}' FROM GLF910;", Mode::Quiet, -1, {}, {}},
        {"upgrade_keys_into_primary", Db::Gls,
         {"INSERT INTO GLF610 (AcSort, SortName) VALUES ('ZZ1', 'x');"},
         "INSERT INTO GLF06A (BankNo) SELECT DISTINCT GLF610.AcSort FROM GLF610 WHERE GLF610.AcSort = 'ZZ1';", Mode::Quiet, 1,
         "SELECT GLF06A.BankNo FROM GLF06A;", "ZZ1"},
    };
}

// One test instance: the engine to run on and the index of its case in cases().
struct Param {
    Engine engine;
    size_t index;
};

// Names each instance as the engine name, an underscore and the case name. Case names must differ
// from one another for the instance names to stay distinct.
std::string paramName(const testing::TestParamInfo<Param>& info)
{
    return engineName(info.param.engine).toStdString() + "_" + cases()[info.param.index].name;
}

// Pairs every case with each of the two engines, all SQLite instances first and then all
// PostgreSQL ones, giving twice as many instances as cases.
std::vector<Param> allParams()
{
    std::vector<Param> out;
    // The case count comes from one build of the table and bounds the index of every Param.
    const size_t n = cases().size();
    for (Engine e : {Engine::SQLite, Engine::PostgreSQL})
        for (size_t i = 0; i < n; ++i)
            out.push_back({e, i});
    return out;
}

class StatementTable : public PerEngineTest<Param> {
protected:
    // Runs once for the whole suite, after every case on both engines, rather than after each
    // case.
    static void TearDownTestSuite() { dropServerDatabases(); }
};

TEST_P(StatementTable, RunsWithItsEffect)
{
    const Param p = GetParam();
    // A copy of its case, taken by index from a freshly built table.
    const Case c = cases()[p.index];
    // Each case gets its own directory, removed with its files when dir leaves scope, so no file
    // carries over between cases.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Indexed by the Db value, so this order must follow the enum's order.
    const char* kinds[] = {"GLS", "ICS", "AIS", "ErrorMsg"};
    // Makes a database of the case's kind on the instance's engine, with dir for any files it
    // needs. The assertion stops the case if none comes back.
    auto db = makeDatabase(p.engine, kinds[int(c.db)], dir);
    ASSERT_TRUE(db);

    // Setup statements run Quiet, yet a false return still stops the case and prints the statement
    // with its error text.
    for (const QString& s : c.setup) {
        dao::DbError e;
        ASSERT_TRUE(db->execute(s, dao::ExecOption::Quiet, &e)) << s.toStdString() << "\n" << e.text.toStdString();
    }
    // {TEMPLATE} becomes the path of the GLS.MDB template and {NEWFILE} a file in this case's
    // directory. Statements without these markers pass through unchanged.
    QString sql = c.sql;
    sql.replace("{TEMPLATE}", templatePath("GLS.MDB"));
    const QString newFile = dir.filePath("OUT.MDB");
    sql.replace("{NEWFILE}", newFile);
    // Only a statement naming the new file opens it first, passing true as the third argument. A
    // failed open stops the case before the statement runs.
    if (sql.contains("OUT.MDB")) {
        dao::DbError e;
        ASSERT_TRUE(dao::Database::openFile(newFile, &e, true)) << e.text.toStdString();
    }

    // With a check query, the statement's own rows are not compared. Any result not starting with
    // "ERROR" passes here, and the check query at the end decides, as with record_source_one_code
    // and its narrower column list.
    if (c.mode == Mode::Select) {
        const QString got = rowsText(*db, sql);
        if (c.check.isEmpty())
            EXPECT_EQ(got.toStdString(), c.expected.toStdString());
        else
            EXPECT_FALSE(got.startsWith("ERROR")) << got.toStdString();
    } else {
        dao::DbError e;
        // Fail runs the statement with FailOnError and Quiet with Quiet. cascade_step is the only
        // Fail case, and in both modes the assertion needs execute to return true.
        const auto opt = c.mode == Mode::Fail ? dao::ExecOption::FailOnError : dao::ExecOption::Quiet;
        ASSERT_TRUE(db->execute(sql, opt, &e)) << sql.toStdString() << "\n" << e.number << " " << e.text.toStdString();
        // An affected count of -1 skips this check; otherwise recordsAffected must equal it. For
        // example, bank_insert_once expects 0 because its setup had already inserted the same row.
        if (c.affected >= 0)
            EXPECT_EQ(db->recordsAffected(), c.affected);
    }
    // Runs in every mode whenever a check is given, and always after the statement.
    if (!c.check.isEmpty())
        EXPECT_EQ(rowsText(*db, c.check).toStdString(), c.expected.toStdString());
    // For the copy-out case, the new file must hold as many GLF910 rows as the source after SELECT
    // ... INTO.
    if (sql.contains("OUT.MDB")) {
        dao::DbError e;
        // Reopened without the extra argument, now that the statement has written into it.
        auto out = dao::Database::openFile(newFile, &e);
        ASSERT_TRUE(out);
        EXPECT_EQ(rowsText(*out, "SELECT Count(*) FROM GLF910;"), rowsText(*db, "SELECT Count(*) FROM GLF910;"));
    }
}

// Instantiates one test per entry of allParams, named by paramName.
INSTANTIATE_TEST_SUITE_P(Engines, StatementTable, testing::ValuesIn(allParams()), paramName);

}  // namespace
