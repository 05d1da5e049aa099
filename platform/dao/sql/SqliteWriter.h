#pragma once

#include "Writer.h"

namespace dao::sql {

// SQLite: the program's text functions come from the jet_* functions the
// backend registers on each connection; other database files are attached.
class SqliteWriter : public Writer {
public:
    // `attach` collects the files to attach as ext1, ext2...; null writes
    // tables of other files as if they were local (the SELECT that runs on
    // the file itself).
    SqliteWriter(const TranslateOptions& options, QList<ExternalDb>* attach)
        : Writer(options), attach_(attach) {}

protected:
    Dialect dialect() const override { return Dialect::SQLite; }
    QString dateLiteral(const DateValue& d) const override;
    QString boolLiteral(bool value) const override;
    int rank(Prec p) const override;

    Out function(const FunctionInfo& f, const Expr& call, const std::vector<Out>& args) override;
    Out concat(const std::vector<Out>& operands) override;
    QString realCast(const QString& operand) const override;
    Out dateText(const Out& value) override { return call(QStringLiteral("jet_datetext"), {value}); }
    Out modulo(const Out& left, const Out& right) override { return call(QStringLiteral("jet_mod"), {left, right}); }

    QString externalTable(const TableRef& t) override;
    QString insertTarget(const InsertStmt& i) override;
    QString rowIdValue(const QString& reference) const override { return reference + QLatin1String(".rowid"); }
    QString rowIdColumn(const QString& reference) const override { return reference + QLatin1String(".rowid"); }
    void selectInto(const SelectStmt& s, Translation& out) override;

private:
    // "ext1." for the file, or nothing when files are not attached.
    QString schemaPrefix(const QString& path);

    QList<ExternalDb>* attach_;
};

}  // namespace dao::sql
