/*
 * Turns the text of a report formula into an expression tree, and evaluates that tree against
 * rows. Parsing runs in two passes: the whole text is cut into tokens first, then a
 * recursive-descent parser builds nodes, with OR binding loosest, then AND, then NOT, then a
 * comparison or LIKE, then a primary. Every node records whether its value is a condition, so AND,
 * OR and NOT over values, and comparisons of conditions, are refused at parse time rather than
 * when a row is read. bind() must resolve field names to column positions before evaluate() can
 * read fields; an unbound field evaluates to Null.
 */
#include "Formula.h"

#include <algorithm>
#include <vector>

namespace reports {

// a is the only operand of Not and the left one of a binary node; boolean is fixed while parsing,
// so type errors appear before any row is read.
struct Formula::Node {
    enum Kind { Literal, Field, FormulaRef, Not, And, Or, Compare, Like };
    Kind kind = Literal;
    QString op;              // comparison operator
    QVariant value;          // literal
    QString name;            // reference as written
    int column = -1;         // bound column of a field
    bool boolean = false;    // the node's value is true or false
    std::unique_ptr<Node> a, b;
};

namespace {

// End is appended after the last token, so peek() never reads past the vector.
enum class Tok { End, Ref, Text, Number, Word, Op, LParen, RParen };

struct Token {
    Tok kind = Tok::End;
    QString text;
    int pos = 0;
};

// Deep enough for any formula a person writes; shallow enough that the
// recursive parser never runs out of stack on hostile input.
constexpr int kMaxDepth = 200;

// The parser keeps a reference to the text, which must live as long as the parser; m_error holds
// only the first failure.
class Parser {
public:
    explicit Parser(const QString& s) : m_s(s) {}

    // A lexical error is reported before any grammar error. Tokens left over after a complete
    // expression are refused: in "{A} = 1 {B}" the message points at {B}.
    std::unique_ptr<Formula::Node> parse(QString* error)
    {
        if (!tokenize(error))
            return nullptr;
        auto root = parseOr(0);
        if (!m_error.isEmpty()) {
            *error = m_error;
            return nullptr;
        }
        if (peek().kind != Tok::End) {
            *error = QStringLiteral("第 %1 個字元起多出「%2」").arg(peek().pos + 1).arg(peek().text);
            return nullptr;
        }
        return root;
    }

private:
    // Positions in messages are 1-based; t.pos holds the 0-based index.
    bool tokenize(QString* error)
    {
        const int n = int(m_s.size());
        int i = 0;
        while (i < n) {
            const QChar c = m_s.at(i);
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            if (c == QLatin1Char('{')) {
                const int close = int(m_s.indexOf(QLatin1Char('}'), i + 1));
                const int nested = int(m_s.indexOf(QLatin1Char('{'), i + 1));
                // A '{' before the closing '}' is refused, so "{a{b}" fails at its first brace.
                if (close < 0 || (nested >= 0 && nested < close)) {
                    *error = QStringLiteral("第 %1 個字元的「{」沒有對應的「}」").arg(i + 1);
                    return false;
                }
                t.kind = Tok::Ref;
                t.text = m_s.mid(i + 1, close - i - 1).trimmed();
                // The name is trimmed, so "{ @ }" is refused as having no name.
                if (t.text.isEmpty() || t.text == QLatin1String("@")) {
                    *error = QStringLiteral("第 %1 個字元的「{}」沒有欄位名稱").arg(i + 1);
                    return false;
                }
                i = close + 1;
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                QString text;
                int j = i + 1;
                bool closed = false;
                while (j < n) {
                    if (m_s.at(j) == c) {
                        if (j + 1 < n && m_s.at(j + 1) == c) {
                            text += c;
                            j += 2;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    text += m_s.at(j++);
                }
                if (!closed) {
                    *error = QStringLiteral("第 %1 個字元起的文字沒有結束的引號").arg(i + 1);
                    return false;
                }
                t.kind = Tok::Text;
                t.text = text;
                i = j + 1;
            } else if (c.isDigit() || (c == QLatin1Char('-') && i + 1 < n && m_s.at(i + 1).isDigit())
                       || (c == QLatin1Char('.') && i + 1 < n && m_s.at(i + 1).isDigit())) {
                int j = i + 1;
                while (j < n && (m_s.at(j).isDigit() || m_s.at(j) == QLatin1Char('.')))
                    ++j;
                t.kind = Tok::Number;
                t.text = m_s.mid(i, j - i);
                bool ok = false;
                t.text.toDouble(&ok);
                if (!ok) {
                    *error = QStringLiteral("第 %1 個字元起的數字「%2」不正確").arg(i + 1).arg(t.text);
                    return false;
                }
                i = j;
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                int j = i + 1;
                while (j < n && (m_s.at(j).isLetterOrNumber() || m_s.at(j) == QLatin1Char('_')))
                    ++j;
                t.kind = Tok::Word;
                // Words are upper-cased, so keywords match in any case: "and" works as AND.
                t.text = m_s.mid(i, j - i).toUpper();
                i = j;
            } else if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
                t.kind = c == QLatin1Char('(') ? Tok::LParen : Tok::RParen;
                t.text = c;
                ++i;
            } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>')) {
                QString op = c;
                if (i + 1 < n) {
                    const QChar d = m_s.at(i + 1);
                    if ((c == QLatin1Char('<') && (d == QLatin1Char('=') || d == QLatin1Char('>')))
                        || (c == QLatin1Char('>') && d == QLatin1Char('=')))
                        op += d;
                }
                t.kind = Tok::Op;
                t.text = op;
                i += int(op.size());
            } else {
                *error = QStringLiteral("第 %1 個字元「%2」無法辨識").arg(i + 1).arg(c);
                return false;
            }
            m_tokens.push_back(t);
        }
        Token end;
        // The end token sits one past the last character, which is where messages about an
        // incomplete formula point.
        end.pos = n;
        m_tokens.push_back(end);
        return true;
    }

    const Token& peek() const { return m_tokens[m_at]; }
    Token take() { return m_tokens[m_at++]; }
    bool isWord(const char* w) const { return peek().kind == Tok::Word && peek().text == QLatin1String(w); }

    // Only the first message is kept; callers keep returning null until the failure reaches
    // parse().
    std::unique_ptr<Formula::Node> fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return nullptr;
    }
    std::unique_ptr<Formula::Node> expected(const QString& what)
    {
        const Token& t = peek();
        if (t.kind == Tok::End)
            return fail(QStringLiteral("公式在結尾處不完整，缺少%1").arg(what));
        return fail(QStringLiteral("第 %1 個字元「%2」處應為%3").arg(t.pos + 1).arg(t.text).arg(what));
    }

    std::unique_ptr<Formula::Node> binary(Formula::Node::Kind kind, std::unique_ptr<Formula::Node> a,
                                          std::unique_ptr<Formula::Node> b, int pos)
    {
        if (!a->boolean || !b->boolean)
            return fail(QStringLiteral("第 %1 個字元的 %2 兩邊都必須是條件").arg(pos + 1).arg(
                kind == Formula::Node::And ? QStringLiteral("AND") : QStringLiteral("OR")));
        auto n = std::make_unique<Formula::Node>();
        n->kind = kind;
        n->boolean = true;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }

    // Depth grows by 5 for each pair of parentheses (Or, And, Not, Compare and Primary each add
    // one), so a depth of 200 allows about 40 nested pairs. A chain of NOTs adds one level per
    // NOT.
    std::unique_ptr<Formula::Node> parseOr(int depth)
    {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("公式的括號或 NOT 層數超過 %1 層").arg(kMaxDepth));
        auto left = parseAnd(depth + 1);
        // A null left operand ends the loop and is returned, carrying the failure upward.
        while (left && isWord("OR")) {
            const int pos = take().pos;
            auto right = parseAnd(depth + 1);
            if (!right)
                return nullptr;
            left = binary(Formula::Node::Or, std::move(left), std::move(right), pos);
        }
        return left;
    }

    std::unique_ptr<Formula::Node> parseAnd(int depth)
    {
        auto left = parseNot(depth + 1);
        while (left && isWord("AND")) {
            const int pos = take().pos;
            auto right = parseNot(depth + 1);
            if (!right)
                return nullptr;
            left = binary(Formula::Node::And, std::move(left), std::move(right), pos);
        }
        return left;
    }

    std::unique_ptr<Formula::Node> parseNot(int depth)
    {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("公式的括號或 NOT 層數超過 %1 層").arg(kMaxDepth));
        if (isWord("NOT")) {
            const int pos = take().pos;
            auto operand = parseNot(depth + 1);
            if (!operand)
                return nullptr;
            if (!operand->boolean)
                return fail(QStringLiteral("第 %1 個字元的 NOT 之後必須是條件").arg(pos + 1));
            auto n = std::make_unique<Formula::Node>();
            n->kind = Formula::Node::Not;
            n->boolean = true;
            n->a = std::move(operand);
            return n;
        }
        return parseCompare(depth + 1);
    }

    std::unique_ptr<Formula::Node> parseCompare(int depth)
    {
        auto left = parsePrimary(depth + 1);
        if (!left)
            return nullptr;
        bool negate = false;
        // Two tokens of lookahead are needed to tell NOT LIKE apart. The current token is a word,
        // so the end sentinel guarantees that m_at + 1 exists.
        if (isWord("NOT") && m_tokens[m_at + 1].kind == Tok::Word && m_tokens[m_at + 1].text == QLatin1String("LIKE")) {
            take();
            negate = true;
        }
        const Token& t = peek();
        const bool like = t.kind == Tok::Word && t.text == QLatin1String("LIKE");
        // Without an operator the primary stands alone, so a bare field or literal parses, and
        // isCondition() later tells whether it is a condition.
        if (t.kind != Tok::Op && !like) {
            if (negate)
                return expected(QStringLiteral("LIKE"));
            return left;
        }
        const Token op = take();
        auto right = parsePrimary(depth + 1);
        if (!right)
            return nullptr;
        // A parenthesised condition or TRUE/FALSE cannot be compared: "({A} = 1) = TRUE" is
        // refused.
        if (left->boolean || right->boolean)
            return fail(QStringLiteral("第 %1 個字元的「%2」不能比較條件").arg(op.pos + 1).arg(op.text));
        auto n = std::make_unique<Formula::Node>();
        n->kind = like ? Formula::Node::Like : Formula::Node::Compare;
        n->op = op.text;
        n->boolean = true;
        n->a = std::move(left);
        n->b = std::move(right);
        // NOT LIKE becomes a Not node over a Like node.
        if (!negate)
            return n;
        auto no = std::make_unique<Formula::Node>();
        no->kind = Formula::Node::Not;
        no->boolean = true;
        no->a = std::move(n);
        return no;
    }

    std::unique_ptr<Formula::Node> parsePrimary(int depth)
    {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("公式的括號或 NOT 層數超過 %1 層").arg(kMaxDepth));
        const Token& t = peek();
        auto n = std::make_unique<Formula::Node>();
        switch (t.kind) {
        case Tok::LParen: {
            take();
            auto inner = parseOr(depth + 1);
            if (!inner)
                return nullptr;
            if (peek().kind != Tok::RParen)
                return expected(QStringLiteral("「)」"));
            take();
            return inner;
        }
        case Tok::Ref:
            n->name = take().text;
            // "{@ Total}" becomes a formula reference named Total; the '@' and the spaces after it
            // are dropped.
            n->kind = n->name.startsWith(QLatin1Char('@')) ? Formula::Node::FormulaRef : Formula::Node::Field;
            if (n->kind == Formula::Node::FormulaRef)
                n->name = n->name.mid(1).trimmed();
            return n;
        case Tok::Text:
            n->value = take().text;
            return n;
        case Tok::Number:
            n->value = take().text.toDouble();
            return n;
        case Tok::Word:
            // TRUE and FALSE are the only words a primary accepts. Any other word, such as a stray
            // AND, falls through to the error below.
            if (t.text == QLatin1String("TRUE") || t.text == QLatin1String("FALSE")) {
                n->value = take().text == QLatin1String("TRUE");
                n->boolean = true;
                return n;
            }
            break;
        default:
            break;
        }
        return expected(QStringLiteral("欄位、文字或數字"));
    }

    const QString& m_s;
    std::vector<Token> m_tokens;
    size_t m_at = 0;
    QString m_error;
};

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Numbers are compared when either side is a number and both convert. 10 against "9" compares as
// 10 > 9, but "10" against "9" compares as text and comes first.
int compareValues(const QVariant& a, const QVariant& b)
{
    if (isNumber(a) || isNumber(b)) {
        bool okA = false, okB = false;
        const double x = a.toDouble(&okA);
        const double y = b.toDouble(&okB);
        if (okA && okB)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    return CompareCodes(a.isNull() ? QString() : a.toString(), b.isNull() ? QString() : b.toString());
}

// The walk is pre-order, and repeats are skipped without regard to case, so the first spelling of
// each name is kept.
void collect(const Formula::Node* n, Formula::Node::Kind kind, QStringList* out)
{
    if (!n)
        return;
    if (n->kind == kind && !out->contains(n->name, Qt::CaseInsensitive))
        out->append(n->name);
    collect(n->a.get(), kind, out);
    collect(n->b.get(), kind, out);
}

// A "table.field" reference must name the bound table. When columns repeat a name, the last
// matching column wins, because the loop does not stop. For columns [Code, Name] and table Gls,
// {Gls.Name} binds to column 1.
bool bindNode(Formula::Node* n, const QString& table, const QStringList& columns, QString* error)
{
    if (!n)
        return true;
    if (n->kind == Formula::Node::Field) {
        QString field = n->name;
        const int dot = int(field.lastIndexOf(QLatin1Char('.')));
        if (dot >= 0) {
            if (field.left(dot).trimmed().compare(table, Qt::CaseInsensitive) != 0) {
                *error = QStringLiteral("欄位 {%1} 不在資料表 %2 中").arg(n->name, table);
                return false;
            }
            field = field.mid(dot + 1).trimmed();
        }
        n->column = -1;
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).compare(field, Qt::CaseInsensitive) == 0)
                n->column = i;
        if (n->column < 0) {
            *error = QStringLiteral("沒有欄位 {%1}").arg(n->name);
            return false;
        }
    }
    return bindNode(n->a.get(), table, columns, error) && bindNode(n->b.get(), table, columns, error);
}

QVariant eval(const Formula::Node* n, const Formula::Row& row, const QHash<QString, QVariant>& formulas)
{
    switch (n->kind) {
    case Formula::Node::Literal:
        return n->value;
    case Formula::Node::Field:
        // A Field node that is unbound, or evaluated without a row accessor, yields Null.
        return n->column >= 0 && row ? row(n->column) : QVariant();
    case Formula::Node::FormulaRef:
        // Names are looked up lower-cased, so the formulas hash must use lower-case keys; a
        // missing name yields an invalid QVariant.
        return formulas.value(n->name.toLower());
    case Formula::Node::Not:
        return !eval(n->a.get(), row, formulas).toBool();
    case Formula::Node::And:
        // The C++ && and || short-circuit, so the right side of AND and OR is not evaluated when
        // the left side decides.
        return eval(n->a.get(), row, formulas).toBool() && eval(n->b.get(), row, formulas).toBool();
    case Formula::Node::Or:
        return eval(n->a.get(), row, formulas).toBool() || eval(n->b.get(), row, formulas).toBool();
    case Formula::Node::Like: {
        const QVariant v = eval(n->a.get(), row, formulas);
        const QVariant p = eval(n->b.get(), row, formulas);
        return LikeMatch(v.isNull() ? QString() : v.toString(), p.isNull() ? QString() : p.toString());
    }
    case Formula::Node::Compare: {
        const int c = compareValues(eval(n->a.get(), row, formulas), eval(n->b.get(), row, formulas));
        if (n->op == QLatin1String("="))
            return c == 0;
        if (n->op == QLatin1String("<>"))
            return c != 0;
        if (n->op == QLatin1String("<"))
            return c < 0;
        if (n->op == QLatin1String("<="))
            return c <= 0;
        if (n->op == QLatin1String(">"))
            return c > 0;
        // The tokenizer produces only six operators, so the remaining one is >=.
        return c >= 0;
    }
    }
    return {};
}

}  // namespace

Formula::Formula() = default;
Formula::~Formula() = default;
Formula::Formula(Formula&&) noexcept = default;
Formula& Formula::operator=(Formula&&) noexcept = default;

Formula Formula::parse(const QString& text, QString* error)
{
    Formula f;
    f.m_text = text;
    QString why;
    // Blank text yields a formula with no tree and no error.
    if (text.trimmed().isEmpty())
        return f;
    Parser p(text);
    f.m_root = p.parse(&why);
    // The error is written only when a non-blank text fails to parse and the caller passed a place
    // for it.
    if (!f.m_root && error)
        *error = why;
    return f;
}

// A formula with no tree counts as a condition.
bool Formula::isCondition() const { return !m_root || m_root->boolean; }

QStringList Formula::fieldRefs() const
{
    QStringList out;
    collect(m_root.get(), Node::Field, &out);
    return out;
}

QStringList Formula::formulaRefs() const
{
    QStringList out;
    collect(m_root.get(), Node::FormulaRef, &out);
    return out;
}

bool Formula::bind(const QString& table, const QStringList& columns, QString* error)
{
    QString why;
    if (bindNode(m_root.get(), table, columns, &why))
        return true;
    if (error)
        *error = why;
    return false;
}

QVariant Formula::evaluate(const Row& row, const QHash<QString, QVariant>& formulas) const
{
    // With no tree every row passes, since the value is true.
    return m_root ? eval(m_root.get(), row, formulas) : QVariant(true);
}

bool Formula::test(const Row& row, const QHash<QString, QVariant>& formulas) const
{
    return evaluate(row, formulas).toBool();
}

// Produces a literal the tokenizer reads back unchanged: O'Brien becomes 'O''Brien'.
QString FormulaText(const QString& value)
{
    QString out = value;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Code units from 0xE000 up drop by 0x800, and surrogates rise by 0x2000, so ranks follow code
// points. U+FFFF ranks 0xF7FF, below the lead surrogate 0xD800 at 0xF800, just as U+FFFF is below
// U+10000. When one text is a prefix of the other, the shorter text sorts first.
int CompareCodes(const QString& a, const QString& b)
{
    // UTF-16 units put U+E000..U+FFFF above the surrogates; shifting them gives code-point order.
    auto rank = [](char16_t u) { return u >= 0xE000 ? u - 0x800 : (u >= 0xD800 ? u + 0x2000 : u); };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t p = a.at(i).unicode(), q = b.at(i).unicode();
        if (p != q)
            return rank(p) < rank(q) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// '*' matches any run of characters and '?' matches exactly one. There is no escape, and both
// sides are case-folded, so "1*" matches "1101".
bool LikeMatch(const QString& value, const QString& pattern)
{
    const QString v = value.toCaseFolded();
    const QString p = pattern.toCaseFolded();
    // Iterative match with one back-track point for the last '*': linear in practice.
    qsizetype i = 0, j = 0, star = -1, mark = 0;
    while (i < v.size()) {
        if (j < p.size() && (p.at(j) == QLatin1Char('?') || p.at(j) == v.at(i))) {
            ++i;
            ++j;
        } else if (j < p.size() && p.at(j) == QLatin1Char('*')) {
            star = j++;
            mark = i;
        } else if (star >= 0) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the value, so "ab" matches "ab**".
    while (j < p.size() && p.at(j) == QLatin1Char('*'))
        ++j;
    return j == p.size();
}

}  // namespace reports
