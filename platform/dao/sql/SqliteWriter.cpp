/*
 * Writes SQLite SQL, mapping the program's functions to jet_* functions by name and giving other
 * database files schema prefixes. When an attach list is supplied, each distinct file path gets
 * one alias in it. Without a list, tables of other files are written as local tables, for a query
 * that runs on the file itself.
 */
#include "SqliteWriter.h"

#include "DateLiteral.h"

namespace dao::sql {

QString SqliteWriter::dateLiteral(const DateValue& d) const
{
    // Dates are stored as ISO text, a plain date without a time part.
    return QLatin1Char('\'') + isoDate(d) + QLatin1Char('\'');
}

QString SqliteWriter::boolLiteral(bool value) const
{
    // Booleans are written as 1 and 0.
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

int SqliteWriter::rank(Prec p) const
{
    // Concatenation ranks above multiplication here, at 9. Equality shares rank 4 with IS and the
    // predicates, while relational operators sit apart at 5.
    switch (p) {
    case Prec::Or: return 1;
    case Prec::And: return 2;
    case Prec::Not: return 3;
    case Prec::Is:
    case Prec::Predicate:
    case Prec::Equality: return 4;
    case Prec::Relational: return 5;
    case Prec::Additive: return 7;
    case Prec::Multiplicative: return 8;
    case Prec::Concat: return 9;   // || binds tighter than * here
    case Prec::Unary: return 10;
    case Prec::Atom: return 11;
    }
    return 11;
}

Out SqliteWriter::function(const FunctionInfo& f, const Expr&, const std::vector<Out>& args)
{
    if (f.fn == Fn::Abs)
        return call(QStringLiteral("abs"), args);
    // The registered functions take the arguments in the program's order.
    return call(QLatin1String("jet_") + QString::fromLatin1(f.name).toLower(), args);
}

Out SqliteWriter::concat(const std::vector<Out>& operands)
{
    return call(QStringLiteral("jet_concat"), operands);
}

QString SqliteWriter::realCast(const QString& operand) const
{
    return QLatin1String("CAST(") + operand + QLatin1String(" AS REAL)");
}

QString SqliteWriter::schemaPrefix(const QString& path)
{
    if (!attach_)
        return {};
    for (const ExternalDb& db : *attach_) {
        if (db.path == path)
            return db.alias + QLatin1Char('.');
    }
    // Each new path gets the next number: the first file is ext1, a second file is ext2, and the
    // first file seen again reuses ext1.
    const QString alias = QStringLiteral("ext%1").arg(attach_->size() + 1);
    attach_->append(ExternalDb{path, alias});
    return alias + QLatin1Char('.');
}

QString SqliteWriter::externalTable(const TableRef& t)
{
    const QString prefix = schemaPrefix(t.externalPath);
    if (prefix.isEmpty())
        return name(t.name) + (t.alias.isEmpty() ? QString() : QLatin1String(" AS ") + name(t.alias));
    // The alias keeps column qualifiers written with the bare table name valid.
    return prefix + name(t.name) + QLatin1String(" AS ") + name(t.reference());
}

QString SqliteWriter::insertTarget(const InsertStmt& i)
{
    // Only an external target gets the schema prefix of its file.
    return (i.external ? schemaPrefix(i.externalPath) : QString()) + name(i.table);
}

void SqliteWriter::selectInto(const SelectStmt& s, Translation& out)
{
    const SelectCore& c = s.cores.front();
    // SELECT ... INTO always becomes CREATE TABLE ... AS, prefixed when the target is in another
    // file.
    const QString prefix = c.intoExternal ? schemaPrefix(c.intoPath) : QString();
    out.sql = QLatin1String("CREATE TABLE ") + prefix + name(c.into) + QLatin1String(" AS ") + select(s);
}

}  // namespace dao::sql
