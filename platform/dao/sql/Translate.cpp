/*
 * Turns one statement of the program's dialect into a Translation for the engine named in the
 * options. The leading verb gives a first guess of the kind. A NUL character or a TRANSFORM or
 * PARAMETERS verb is refused, and any other verb outside the four data statements passes through
 * unchanged. The rest go through Tokenizer, Parser and the dialect's Writer, and anything thrown
 * on that way comes back as a Translation whose error is set, keeping the guessed kind and the
 * original text.
 */
#include "JetTranslator.h"

#include "Parser.h"
#include "PostgresWriter.h"
#include "SqlServerWriter.h"
#include "SqliteWriter.h"
#include "Tokenizer.h"
#include "TranslateError.h"

#include <memory>

namespace dao::sql {

namespace {

// Skips leading white space and takes the run of letters after it, upper-cased: "  select*from t"
// gives SELECT, while a statement opening with '(' gives an empty word and so the kind Other.
QString firstWord(const QString& statement)
{
    int i = 0;
    while (i < statement.size() && statement[i].isSpace())
        ++i;
    const int start = i;
    while (i < statement.size() && statement[i].isLetter())
        ++i;
    return statement.mid(start, i - start).toUpper();
}

StatementKind kindOfVerb(const QString& verb)
{
    if (verb == QLatin1String("SELECT"))
        return StatementKind::Select;
    if (verb == QLatin1String("INSERT"))
        return StatementKind::Insert;
    if (verb == QLatin1String("UPDATE"))
        return StatementKind::Update;
    if (verb == QLatin1String("DELETE"))
        return StatementKind::Delete;
    return StatementKind::Other;
}

// Only the SQLite writer is handed out.attach to fill, so out must live until write returns. The
// return after the switch covers a dialect value that none of the cases name.
std::unique_ptr<Writer> makeWriter(const TranslateOptions& options, Translation& out)
{
    switch (options.dialect) {
    case Dialect::SQLite:
        return std::make_unique<SqliteWriter>(options, &out.attach);
    case Dialect::PostgreSQL:
        return std::make_unique<PostgresWriter>(options);
    case Dialect::SqlServer:
        return std::make_unique<SqlServerWriter>(options);
    }
    return std::make_unique<SqliteWriter>(options, &out.attach);
}

// Only err::Unsupported is classed as Unsupported and any other number as a syntax error; the
// error keeps the statement's text while t.sql stays empty.
Translation refused(const QString& statement, StatementKind kind, int number, const QString& text)
{
    Translation t;
    t.kind = kind;
    t.error = DbError::make(number, text, number == err::Unsupported ? ErrorClass::Unsupported : ErrorClass::Syntax);
    t.error.sql = statement;
    return t;
}

}  // namespace

Translation translate(const QString& statement, const TranslateOptions& options)
{
    const QString verb = firstWord(statement);
    const StatementKind guess = kindOfVerb(verb);
    // No engine keeps a NUL in text, and the embedded one ends the statement there.
    if (statement.contains(QChar(0)))
        return refused(statement, guess, err::SyntaxError,
                       QStringLiteral("the statement holds a NUL character, which no text can hold"));
    if (guess == StatementKind::Other) {
        // Crosstab and parameter declarations would reach the engine as
        // nonsense; everything else (DDL above all) is the engine's own.
        if (verb == QLatin1String("TRANSFORM") || verb == QLatin1String("PARAMETERS"))
            return refused(statement, guess, err::Unsupported,
                           QStringLiteral("%1 statements are not supported").arg(verb));
        Translation t;
        t.kind = StatementKind::Other;
        t.sql = statement;
        return t;
    }
    try {
        // The tokenizer keeps a reference to statement, which outlives it here, and the parser
        // receives the token list by value.
        Parser parser(Tokenizer(statement).tokenize());
        const Statement tree = parser.parseStatement();
        Translation out;
        makeWriter(options, out)->write(tree, out);
        return out;
    } catch (const TranslateError& e) {
        return refused(statement, guess, e.number, e.text);
    } catch (const std::exception& e) {
        return refused(statement, guess, err::SyntaxError, QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace dao::sql
