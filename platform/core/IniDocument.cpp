/*
 * Keeps an INI file as sections of raw lines, each line stored with its key parsed out, so a
 * rewrite changes only the lines touched. parse puts the lines before any header into an unnamed
 * first section, and toUtf8 joins everything back. value, setValue and remove find sections and
 * keys with one case-insensitive comparison. Values pass through encodeValue and decodeValue so
 * that blanks at the ends and line breaks survive.
 */
#include "IniDocument.h"

#include <QStringList>

namespace platform {
namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isHeader(const QString& trimmed)
{
    return trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

}  // namespace

IniDocument IniDocument::parse(const QByteArray& utf8)
{
    IniDocument doc;
    // Index 0 is always the unnamed section, so back() below always exists and findSection can
    // skip it.
    doc.m_sections.push_back(Section{});
    QString text = QString::fromUtf8(utf8);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    // The empty piece after a final newline is dropped because toUtf8 ends every line with one. A
    // file of two lines ending in a newline is therefore written back with exactly two lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString line : lines) {
        // The carriage return of a CRLF ending is dropped here and never written back, so such a
        // file is rewritten with bare newlines.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (isHeader(trimmed)) {
            Section s;
            // The name is the text between the brackets as it stands: "[ Main ]" gives " Main ",
            // which does not match "Main".
            s.name = trimmed.mid(1, trimmed.size() - 2);
            s.header = line;
            doc.m_sections.push_back(std::move(s));
            continue;
        }
        doc.m_sections.back().lines.push_back(Line{line, keyOf(line)});
    }
    return doc;
}

QByteArray IniDocument::toUtf8() const
{
    QString out;
    for (const Section& s : m_sections) {
        if (!s.header.isEmpty())
            out += s.header + QLatin1Char('\n');
        for (const Line& l : s.lines)
            out += l.text + QLatin1Char('\n');
    }
    return out.toUtf8();
}

QString IniDocument::keyOf(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
        return {};
    // The '=' is searched for in the untrimmed line. "  Name = x" gives "Name", while a line with
    // no '=' or starting with one has no key.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return {};
    return line.left(eq).trimmed();
}

const IniDocument::Section* IniDocument::findSection(const QString& name) const
{
    // The lines before the first header belong to no section and are never matched.
    for (std::size_t i = 1; i < m_sections.size(); ++i)
        if (sameName(m_sections[i].name, name))
            return &m_sections[i];
    return nullptr;
}

IniDocument::Section* IniDocument::findSection(const QString& name)
{
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    for (const Line& l : s->lines) {
        if (!l.key.isEmpty() && sameName(l.key, key)) {
            const qsizetype eq = l.text.indexOf(QLatin1Char('='));
            // The first matching line wins, and everything after its first '=' is decoded, so "Key
            // = b" yields "b".
            return decodeValue(l.text.mid(eq + 1));
        }
    }
    return std::nullopt;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    Section* s = findSection(section);
    if (!s) {
        // A blank line between sections keeps the file readable by hand.
        Section& last = m_sections.back();
        // No blank line is added while the document is still an empty preamble, nor when the last
        // line is already blank.
        if (m_sections.size() > 1 || !last.lines.empty())
            if (last.lines.empty() || !last.lines.back().text.trimmed().isEmpty())
                last.lines.push_back(Line{});
        Section added;
        added.name = section;
        added.header = QLatin1Char('[') + section + QLatin1Char(']');
        m_sections.push_back(std::move(added));
        s = &m_sections.back();
    }
    for (Line& l : s->lines) {
        if (!l.key.isEmpty() && sameName(l.key, key)) {
            // The key's spelling already in the file is kept, but the line is rebuilt as
            // key=value, losing any indentation or blanks around '='.
            l.text = l.key + QLatin1Char('=') + encodeValue(value);
            return;
        }
    }
    // New keys go after the last entry, before any trailing blank lines.
    auto at = s->lines.end();
    while (at != s->lines.begin() && (at - 1)->text.trimmed().isEmpty())
        --at;
    s->lines.insert(at, Line{key + QLatin1Char('=') + encodeValue(value), key});
}

bool IniDocument::remove(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    if (!s)
        return false;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        if (!it->key.isEmpty() && sameName(it->key, key)) {
            s->lines.erase(it);
            return true;
        }
    }
    return false;
}

QString IniDocument::encodeValue(const QString& value)
{
    // A value stays bare only when decoding gives it back unchanged. " a" would lose its blank and
    // a quoted word its quotes, so both are written quoted.
    if (decodeValue(value) == value && !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString out = QStringLiteral("\"");
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '"': out += QStringLiteral("\\\""); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString IniDocument::decodeValue(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('"')) || !t.endsWith(QLatin1Char('"')))
        return t;
    QString out;
    for (qsizetype i = 1; i < t.size() - 1; ++i) {
        QChar c = t.at(i);
        // A backslash just before the closing quote is kept as it is. An unknown escape gives its
        // own character, so a backslash before a quote yields a quote.
        if (c == QLatin1Char('\\') && i + 1 < t.size() - 1) {
            const QChar n = t.at(++i);
            switch (n.unicode()) {
            case 'n': c = QLatin1Char('\n'); break;
            case 'r': c = QLatin1Char('\r'); break;
            case 't': c = QLatin1Char('\t'); break;
            default: c = n;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace platform
