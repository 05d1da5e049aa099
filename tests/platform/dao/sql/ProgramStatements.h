/*
 * Lists statements the program issues in the desktop dialect, each with the exact text its
 * translation must produce for the embedded SQLite engine and for PostgreSQL. The SQLite text
 * keeps the source's name case and maps desktop functions to jet_* calls. The PostgreSQL text
 * lowercases names and uses the server's built-in functions. SqliteExecutionTest translates every
 * input here and prepares the result against its own schema. Any table or column a new entry names
 * therefore has to exist in that schema too, or that test fails.
 */
#pragma once

// The program's own statements with their expected translations for the
// embedded engine and the server; shared by the text comparison and by the
// test that runs the embedded engine's translations.

namespace sqltest {

// One program statement with its two expected translations; no SQL Server form is listed.
// SqliteExecutionTest reads the input through QString::fromUtf8, so non-ASCII text such as the CJK
// LIKE pattern must stay UTF-8 encoded in these literals.
struct StatementCase {
    // Passed through caseName to become the parameterised test's name, so it has to be unique
    // across the table, since gtest refuses duplicate parameter names.
    const char* name;
    // Text in the desktop dialect. A trailing semicolon, #date# literals, [bracketed] names,
    // double-quoted strings and & joins are all accepted. Anything inside a quoted literal is left
    // alone, as LiteralThatLooksLikeSyntax shows with & # [ ] * ? and IN kept as written, while
    // the double-quoted "it's" is rewritten as 'it''s' with its quote doubled.
    const char* input;
    // Expected SQLite text. The trailing semicolon is dropped, spacing around operators is
    // normalised and keywords are upper-cased (From to FROM, or to OR). Left, Right, Trim and
    // Space become jet_* calls and & becomes jet_concat. IsNull(x) becomes (x IS NULL), #date#
    // becomes a 'YYYY-MM-DD' string, and a bracketed name becomes double-quoted. LIKE patterns
    // keep their desktop wildcards.
    const char* sqlite;
    // Expected PostgreSQL text. Names are lowercased and quoted only for some words or a space
    // ("order", "group", "desc", "my table", but not key or note). Aggregates such as Sum, Count
    // and MAX keep their case. Dates become TIMESTAMP literals with 00:00:00, and LIKE becomes
    // COLLATE "default" ILIKE with * turned into %. Each ascending ORDER BY key gains NULLS FIRST
    // and each DESC key NULLS LAST, which keeps nulls at the low end in both directions.
    const char* postgres;
};

// Declared inline, so every file that includes this header shares one definition. Worked cases:
// UPDATE through a join updates the table named in SET and moves the other table into FROM, with
// the ON condition as its WHERE. DELETE through a join becomes an EXISTS subquery, and TOP n
// becomes LIMIT n. DISTINCTROW is dropped over one table but becomes DISTINCT over a join. SELECT
// ... INTO becomes CREATE TABLE AS. An unnamed FROM subquery is called sub1 only for PostgreSQL,
// and CREATE TABLE passes through untouched, semicolon included.
inline const StatementCase kStatements[] = {
    {"SelectAllOrdered",
     "SELECT GLF010.* FROM GLF010 WHERE GLF010.AcCode ='1101' ORDER BY GLF010.AcCode;",
     "SELECT GLF010.* FROM GLF010 WHERE GLF010.AcCode = '1101' ORDER BY GLF010.AcCode",
     "SELECT glf010.* FROM glf010 WHERE glf010.accode = '1101' ORDER BY glf010.accode NULLS FIRST"},
    {"PaddedCodeAndName",
     "SELECT Left(GLF010.AcCode & Space(11),11) & GLF010.AcName as dbcFile, GLF010.AcCode, GLF010.AcName FROM GLF010 "
     "WHERE (GLF010.AcType <> '0' OR GLF010.AcType <> '6') ORDER BY GLF010.AcCode;",
     "SELECT jet_concat(jet_left(jet_concat(GLF010.AcCode, jet_space(11)), 11), GLF010.AcName) AS dbcFile, "
     "GLF010.AcCode, GLF010.AcName FROM GLF010 WHERE (GLF010.AcType <> '0' OR GLF010.AcType <> '6') "
     "ORDER BY GLF010.AcCode",
     "SELECT concat(left(concat(glf010.accode, repeat(' ', 11)), 11), glf010.acname) AS dbcfile, glf010.accode, "
     "glf010.acname FROM glf010 WHERE (glf010.actype <> '0' OR glf010.actype <> '6') ORDER BY glf010.accode NULLS FIRST"},
    {"UpperCaseFunctionNames",
     "SELECT LEFT(GLF610.AcSort & SPACE(11),11) & GLF610.SortName AS dbcFile, GLF610.AcSort, GLF610.SortName "
     "FROM GLF610 ORDER BY GLF610.AcSort;",
     "SELECT jet_concat(jet_left(jet_concat(GLF610.AcSort, jet_space(11)), 11), GLF610.SortName) AS dbcFile, "
     "GLF610.AcSort, GLF610.SortName FROM GLF610 ORDER BY GLF610.AcSort",
     "SELECT concat(left(concat(glf610.acsort, repeat(' ', 11)), 11), glf610.sortname) AS dbcfile, glf610.acsort, "
     "glf610.sortname FROM glf610 ORDER BY glf610.acsort NULLS FIRST"},
    {"UpdateThroughJoin",
     "UPDATE GLF010 INNER JOIN GLF06B ON GLF010.AcCode = GLF06B.AcCode SET GLF06B.AcName = GLF010.AcName;",
     "UPDATE GLF06B SET AcName = GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = GLF06B.AcCode",
     "UPDATE glf06b SET acname = glf010.acname FROM glf010 WHERE glf010.accode = glf06b.accode"},
    {"UpdateQualifiedSet",
     "UPDATE GLF010 SET GLF010.AcDC = 'C' WHERE Left(GLF010.AcCode,1) = '2' OR Left(GLF010.AcCode,4) = '1159';",
     "UPDATE GLF010 SET AcDC = 'C' WHERE jet_left(GLF010.AcCode, 1) = '2' OR jet_left(GLF010.AcCode, 4) = '1159'",
     "UPDATE glf010 SET acdc = 'C' WHERE left(glf010.accode, 1) = '2' OR left(glf010.accode, 4) = '1159'"},
    {"DeleteStar",
     "DELETE * FROM GLSPAR WHERE GLSPAR.xForm ='frmVOZ010S';",
     "DELETE FROM GLSPAR WHERE GLSPAR.xForm = 'frmVOZ010S'",
     "DELETE FROM glspar WHERE glspar.xform = 'frmVOZ010S'"},
    {"DeleteWithIsNull",
     "DELETE FROM GLF010 WHERE Right(GLF010.AcCode,1) = '!' AND (IsNull(GLF010.AcName) OR GLF010.AcName = '') ",
     "DELETE FROM GLF010 WHERE jet_right(GLF010.AcCode, 1) = '!' AND ((GLF010.AcName IS NULL) OR GLF010.AcName = '')",
     "DELETE FROM glf010 WHERE right(glf010.accode, 1) = '!' AND ((glf010.acname IS NULL) OR glf010.acname = '')"},
    {"DeleteNotInSubquery",
     "DELETE FROM GLF0201 WHERE GLF0201.VoucherNo NOT IN (SELECT GLF0301.VoucherNo FROM GLF0301);",
     "DELETE FROM GLF0201 WHERE GLF0201.VoucherNo NOT IN (SELECT GLF0301.VoucherNo FROM GLF0301)",
     "DELETE FROM glf0201 WHERE glf0201.voucherno NOT IN (SELECT glf0301.voucherno FROM glf0301)"},
    {"DeleteNullOrBlank",
     "DELETE FROM GLF0301 WHERE IsNull(GLF0301.AcCode) OR Trim(GLF0301.AcCode) = '';",
     "DELETE FROM GLF0301 WHERE (GLF0301.AcCode IS NULL) OR jet_trim(GLF0301.AcCode) = ''",
     "DELETE FROM glf0301 WHERE (glf0301.accode IS NULL) OR trim(glf0301.accode) = ''"},
    {"NestedJoins",
     "SELECT GLF020.VouDate, GLF020.VoucherNo, GLF030.VouSEQ, GLF030.AcCode, GLF010.AcName, GLF030.Debit, "
     "GLF030.Credit FROM GLF020 INNER JOIN (GLF010 INNER JOIN GLF030 ON GLF010.AcCode = GLF030.AcCode) ON "
     "GLF020.VoucherNo = GLF030.VoucherNo WHERE Left(GLF010.AcSort,3) = '113' AND Left(GLF020.VoucherNo,2)='**' "
     "ORDER BY GLF020.VoucherNo, GLF030.VouSEQ;",
     "SELECT GLF020.VouDate, GLF020.VoucherNo, GLF030.VouSEQ, GLF030.AcCode, GLF010.AcName, GLF030.Debit, "
     "GLF030.Credit FROM GLF020 INNER JOIN (GLF010 INNER JOIN GLF030 ON GLF010.AcCode = GLF030.AcCode) ON "
     "GLF020.VoucherNo = GLF030.VoucherNo WHERE jet_left(GLF010.AcSort, 3) = '113' AND "
     "jet_left(GLF020.VoucherNo, 2) = '**' ORDER BY GLF020.VoucherNo, GLF030.VouSEQ",
     "SELECT glf020.voudate, glf020.voucherno, glf030.vouseq, glf030.accode, glf010.acname, glf030.debit, "
     "glf030.credit FROM glf020 INNER JOIN (glf010 INNER JOIN glf030 ON glf010.accode = glf030.accode) ON "
     "glf020.voucherno = glf030.voucherno WHERE left(glf010.acsort, 3) = '113' AND left(glf020.voucherno, 2) = '**' "
     "ORDER BY glf020.voucherno NULLS FIRST, glf030.vouseq NULLS FIRST"},
    {"InsertVoucherHeader",
     "INSERT INTO GLF020 (VouDate, VoucherNo, VouKind, PrintMark, Belong, CreateDate, AllotUnifyNo, SysNote, "
     "CreatePeople, xCurrency, ExchangeRate, RateDate) VALUES (#2024/03/05#, '**2024', '3', 'N', '2', #2024/03/05#, "
     "'', '', 'kv', 'NTD', 1, #2024/03/05#);",
     "INSERT INTO GLF020 (VouDate, VoucherNo, VouKind, PrintMark, Belong, CreateDate, AllotUnifyNo, SysNote, "
     "CreatePeople, xCurrency, ExchangeRate, RateDate) VALUES ('2024-03-05', '**2024', '3', 'N', '2', '2024-03-05', "
     "'', '', 'kv', 'NTD', 1, '2024-03-05')",
     "INSERT INTO glf020 (voudate, voucherno, voukind, printmark, belong, createdate, allotunifyno, sysnote, "
     "createpeople, xcurrency, exchangerate, ratedate) VALUES (TIMESTAMP '2024-03-05 00:00:00', '**2024', '3', 'N', "
     "'2', TIMESTAMP '2024-03-05 00:00:00', '', '', 'kv', 'NTD', 1, TIMESTAMP '2024-03-05 00:00:00')"},
    {"UpdateManyColumnsWithDates",
     "UPDATE ICF240 SET BillCode='00', BillDate=#1911/01/01#,InvoiceDate=#1911/01/01#,TaxType='3',Belong='2',"
     "CreateDate=#2024/03/05#,CreatePeople='A',ExchangeRate=1,SysNote='GLM023' WHERE BillNo='**2024';",
     "UPDATE ICF240 SET BillCode = '00', BillDate = '1911-01-01', InvoiceDate = '1911-01-01', TaxType = '3', "
     "Belong = '2', CreateDate = '2024-03-05', CreatePeople = 'A', ExchangeRate = 1, SysNote = 'GLM023' "
     "WHERE BillNo = '**2024'",
     "UPDATE icf240 SET billcode = '00', billdate = TIMESTAMP '1911-01-01 00:00:00', invoicedate = TIMESTAMP "
     "'1911-01-01 00:00:00', taxtype = '3', belong = '2', createdate = TIMESTAMP '2024-03-05 00:00:00', "
     "createpeople = 'A', exchangerate = 1, sysnote = 'GLM023' WHERE billno = '**2024'"},
    {"BracketedColumn",
     "UPDATE GLSPAR SET xBegin='1',xEnd='2',[Note]='' WHERE xForm='a' AND Frame='b' AND Label='c';",
     "UPDATE GLSPAR SET xBegin = '1', xEnd = '2', \"Note\" = '' WHERE xForm = 'a' AND Frame = 'b' AND Label = 'c'",
     "UPDATE glspar SET xbegin = '1', xend = '2', note = '' WHERE xform = 'a' AND frame = 'b' AND label = 'c'"},
    {"UpperBoundCharacter",
     "SELECT Sum(GLF010.AcAMT) AS AcAMT FROM GLF010 WHERE ((GLF010.AcCode >= '1' AND GLF010.AcCode <= '1ÿ') OR "
     "(GLF010.AcCode >= '5' AND GLF010.AcCode <= '5ÿ')) AND GLF010.AcAMT > 0 ",
     "SELECT Sum(GLF010.AcAMT) AS AcAMT FROM GLF010 WHERE ((GLF010.AcCode >= '1' AND GLF010.AcCode <= '1ÿ') OR "
     "(GLF010.AcCode >= '5' AND GLF010.AcCode <= '5ÿ')) AND GLF010.AcAMT > 0",
     "SELECT Sum(glf010.acamt) AS acamt FROM glf010 WHERE ((glf010.accode >= '1' AND glf010.accode <= '1ÿ') OR "
     "(glf010.accode >= '5' AND glf010.accode <= '5ÿ')) AND glf010.acamt > 0"},
    {"MaxVersion",
     "SELECT MAX(xVersion.xVersion) AS xVER FROM xVersion;",
     "SELECT MAX(xVersion.xVersion) AS xVER FROM xVersion",
     "SELECT MAX(xversion.xversion) AS xver FROM xversion"},
    {"DeleteLowerCaseKeywords",
     "DELETE From GLF030 Where GLF030.Debit = 0 AND GLF030.Credit= 0 AND (GLF030.AcCode='' or IsNull(GLF030.AcCode));",
     "DELETE FROM GLF030 WHERE GLF030.Debit = 0 AND GLF030.Credit = 0 AND (GLF030.AcCode = '' OR "
     "(GLF030.AcCode IS NULL))",
     "DELETE FROM glf030 WHERE glf030.debit = 0 AND glf030.credit = 0 AND (glf030.accode = '' OR "
     "(glf030.accode IS NULL))"},
    {"LikeWithCjk",
     "SELECT * FROM GLF010 WHERE GLF010.AcName LIKE '*現金*'",
     "SELECT * FROM GLF010 WHERE GLF010.AcName LIKE '*現金*'",
     "SELECT * FROM glf010 WHERE glf010.acname COLLATE \"default\" ILIKE '%現金%'"},
    {"LikeDoubleQuotedPattern",
     "SELECT GLF010.AcCode FROM GLF010 WHERE AcName LIKE \"1*\"",
     "SELECT GLF010.AcCode FROM GLF010 WHERE AcName LIKE '1*'",
     "SELECT glf010.accode FROM glf010 WHERE acname COLLATE \"default\" ILIKE '1%'"},
    {"EscapedQuoteInLiteral",
     "SELECT AcCode FROM GLF010 WHERE AcName = 'O''Brien'",
     "SELECT AcCode FROM GLF010 WHERE AcName = 'O''Brien'",
     "SELECT accode FROM glf010 WHERE acname = 'O''Brien'"},
    {"LiteralThatLooksLikeSyntax",
     "UPDATE GLF010 SET AcName = 'a & b #1/2/2003# \"q\" IN ''x'' [y] * ?' WHERE AcCode = \"it's\"",
     "UPDATE GLF010 SET AcName = 'a & b #1/2/2003# \"q\" IN ''x'' [y] * ?' WHERE AcCode = 'it''s'",
     "UPDATE glf010 SET acname = 'a & b #1/2/2003# \"q\" IN ''x'' [y] * ?' WHERE accode = 'it''s'"},
    {"TopAndDistinct",
     "SELECT DISTINCT TOP 3 AcType FROM GLF010 ORDER BY AcType DESC",
     "SELECT DISTINCT AcType FROM GLF010 ORDER BY AcType DESC LIMIT 3",
     "SELECT DISTINCT actype FROM glf010 ORDER BY actype DESC NULLS LAST LIMIT 3"},
    {"DistinctRowOverOneTableChangesNothing",
     "SELECT DISTINCTROW TOP 3 AcCode FROM GLF010 ORDER BY AcAMT DESC",
     "SELECT AcCode FROM GLF010 ORDER BY AcAMT DESC LIMIT 3",
     "SELECT accode FROM glf010 ORDER BY acamt DESC NULLS LAST LIMIT 3"},
    {"DistinctRowOverJoin",
     "SELECT DISTINCTROW GLF010.* FROM GLF010 INNER JOIN GLF030 ON GLF010.AcCode = GLF030.AcCode",
     "SELECT DISTINCT GLF010.* FROM GLF010 INNER JOIN GLF030 ON GLF010.AcCode = GLF030.AcCode",
     "SELECT DISTINCT glf010.* FROM glf010 INNER JOIN glf030 ON glf010.accode = glf030.accode"},
    {"DeleteThroughJoin",
     "DELETE GLF030.* FROM GLF030 INNER JOIN GLF010 ON GLF030.AcCode = GLF010.AcCode WHERE GLF010.AcType = '9'",
     "DELETE FROM GLF030 WHERE EXISTS (SELECT 1 FROM GLF010 WHERE GLF030.AcCode = GLF010.AcCode AND "
     "(GLF010.AcType = '9'))",
     "DELETE FROM glf030 WHERE EXISTS (SELECT 1 FROM glf010 WHERE glf030.accode = glf010.accode AND "
     "(glf010.actype = '9'))"},
    {"UpdateJoinWithWhereAndAliases",
     "UPDATE GLF010 AS a INNER JOIN GLF030 AS b ON a.AcCode = b.AcCode SET a.AcAMT = b.Debit WHERE b.Debit > 0 OR "
     "b.Credit > 0",
     "UPDATE GLF010 AS a SET AcAMT = b.Debit FROM GLF030 AS b WHERE a.AcCode = b.AcCode AND (b.Debit > 0 OR "
     "b.Credit > 0)",
     "UPDATE glf010 AS a SET acamt = b.debit FROM glf030 AS b WHERE a.accode = b.accode AND (b.debit > 0 OR "
     "b.credit > 0)"},
    {"SelectIntoSameDatabase",
     "SELECT GLF010.AcCode, GLF010.AcName INTO TmpChart FROM GLF010 WHERE GLF010.AcType = '1'",
     "CREATE TABLE TmpChart AS SELECT GLF010.AcCode, GLF010.AcName FROM GLF010 WHERE GLF010.AcType = '1'",
     "CREATE TABLE tmpchart AS SELECT glf010.accode, glf010.acname FROM glf010 WHERE glf010.actype = '1'"},
    {"ReservedWordNames",
     "SELECT [Order].[Group], [My Table].[Desc] FROM [My Table] INNER JOIN [Order] ON [My Table].[Key] = [Order].[Key]",
     "SELECT \"Order\".\"Group\", \"My Table\".\"Desc\" FROM \"My Table\" INNER JOIN \"Order\" ON "
     "\"My Table\".\"Key\" = \"Order\".\"Key\"",
     "SELECT \"order\".\"group\", \"my table\".\"desc\" FROM \"my table\" INNER JOIN \"order\" ON "
     "\"my table\".key = \"order\".key"},
    {"UnionAll",
     "SELECT AcCode FROM GLF010 UNION ALL SELECT AcCode FROM GLF030 ORDER BY 1",
     "SELECT AcCode FROM GLF010 UNION ALL SELECT AcCode FROM GLF030 ORDER BY 1",
     "SELECT accode FROM glf010 UNION ALL SELECT accode FROM glf030 ORDER BY 1 NULLS FIRST"},
    {"GroupByHaving",
     "SELECT GLF030.AcCode, Count(*) AS n FROM GLF030 GROUP BY GLF030.AcCode HAVING Count(*) > 1",
     "SELECT GLF030.AcCode, Count(*) AS n FROM GLF030 GROUP BY GLF030.AcCode HAVING Count(*) > 1",
     "SELECT glf030.accode, Count(*) AS n FROM glf030 GROUP BY glf030.accode HAVING Count(*) > 1"},
    {"SubqueryInFromNamedForTheServer",
     "SELECT AcCode FROM (SELECT AcCode FROM GLF010 WHERE AcAMT <> 0) WHERE AcCode > '1'",
     "SELECT AcCode FROM (SELECT AcCode FROM GLF010 WHERE AcAMT <> 0) WHERE AcCode > '1'",
     "SELECT accode FROM (SELECT accode FROM glf010 WHERE acamt <> 0) AS sub1 WHERE accode > '1'"},
    {"SubqueryInFromWithAlias",
     "SELECT q.AcCode FROM (SELECT AcCode FROM GLF010) AS q",
     "SELECT q.AcCode FROM (SELECT AcCode FROM GLF010) AS q",
     "SELECT q.accode FROM (SELECT accode FROM glf010) AS q"},
    {"OtherStatementsPassThrough",
     "CREATE TABLE Tmp (AcCode TEXT(10), [Note] MEMO);",
     "CREATE TABLE Tmp (AcCode TEXT(10), [Note] MEMO);",
     "CREATE TABLE Tmp (AcCode TEXT(10), [Note] MEMO);"},
};

}  // namespace sqltest
