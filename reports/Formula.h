#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace reports {

// The report's formula language: {Table.Field} and {@Formula} references,
// text literals ('..' or "..", a doubled quote inside stands for one),
// numbers, TRUE/FALSE, = <> < <= > >=, LIKE with * and ?, AND, OR, NOT and
// parentheses. Texts compare in character-code order, as the database
// compares codes; LIKE ignores case, as the database's LIKE does.
class Formula {
public:
    struct Node;

    Formula();
    ~Formula();
    Formula(Formula&&) noexcept;
    Formula& operator=(Formula&&) noexcept;

    // Parses `text`; an empty text is a formula without condition (isEmpty()).
    // On failure the error says what is wrong and where.
    static Formula parse(const QString& text, QString* error);

    bool isEmpty() const { return !m_root; }
    bool isCondition() const;   // its value is true or false
    QString text() const { return m_text; }
    // The {Table.Field} references (as written, without braces) and the {@Name} ones.
    QStringList fieldRefs() const;
    QStringList formulaRefs() const;

    // Binds the field references to the columns of `table` (matched without
    // regard to case; a table prefix must name `table`). False with an error
    // naming the first unknown field.
    bool bind(const QString& table, const QStringList& columns, QString* error);

    // Values: a row's columns by index (after bind) and formula values by name
    // (in lower case). An empty formula is true.
    using Row = std::function<QVariant(int column)>;
    QVariant evaluate(const Row& row, const QHash<QString, QVariant>& formulas = {}) const;
    bool test(const Row& row, const QHash<QString, QVariant>& formulas = {}) const;

private:
    QString m_text;
    std::unique_ptr<Node> m_root;
};

// A value as a text literal of the formula language: between single quotes,
// a quote inside doubled, so no value can end the literal early.
QString FormulaText(const QString& value);

// Compares two texts in character-code order (code points, not UTF-16 units).
int CompareCodes(const QString& a, const QString& b);

// The formula language's LIKE: * any run, ? one character, without regard to case.
bool LikeMatch(const QString& value, const QString& pattern);

}  // namespace reports
