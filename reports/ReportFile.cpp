#include "ReportFile.h"
#include "core/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace reports {

namespace {

// One word of a line. quoted is true when the word begins with a double quote, which makes it a
// positional text and never a key=value option or a flag.
struct Word {
    QString text;
    bool quoted = false;    // a positional text between double quotes
};

// Splits a line into words; double quotes hold blanks, a doubled quote stands for one.
bool splitLine(const QString& line, QList<Word>* out, QString* error)
{
    const int n = int(line.size());
    int i = 0;
    while (i < n) {
        while (i < n && line.at(i).isSpace())
            ++i;
        // A '#' starts a comment only where a word would begin; inside a word or inside quotes it
        // is text. A blank line yields no words and still succeeds.
        if (i >= n || line.at(i) == QLatin1Char('#'))
            break;
        Word w;
        w.quoted = line.at(i) == QLatin1Char('"');
        // Quoted and unquoted parts run together until a blank outside quotes, so abc"d e"f is the
        // one word abcd ef.
        while (i < n && !line.at(i).isSpace()) {
            if (line.at(i) == QLatin1Char('"')) {
                ++i;
                bool closed = false;
                while (i < n) {
                    if (line.at(i) == QLatin1Char('"')) {
                        // Inside quotes a doubled quote is one literal quote: the text "a""b"
                        // gives a"b.
                        if (i + 1 < n && line.at(i + 1) == QLatin1Char('"')) {
                            w.text += QLatin1Char('"');
                            i += 2;
                            continue;
                        }
                        closed = true;
                        ++i;
                        break;
                    }
                    w.text += line.at(i++);
                }
                // A line that ends inside quotes is refused rather than taken as a word running to
                // the end.
                if (!closed) {
                    *error = QStringLiteral("引號沒有結束");
                    return false;
                }
            } else {
                w.text += line.at(i++);
            }
        }
        out->append(w);
    }
    return true;
}

// Converts a number in the given unit to millimetres; an empty or unknown unit counts as
// millimetres already. For example, 2 cm gives 20, 1 in gives 25.4 and 72 pt gives 25.4.
double millimetres(double v, const QString& unit)
{
    if (unit == QLatin1String("cm"))
        return v * 10;
    if (unit == QLatin1String("in"))
        return v * 25.4;
    if (unit == QLatin1String("pt"))
        return v * 25.4 / 72;
    return v;
}

bool parseLength(const QString& s, Length* out)
{
    // Accepts a plain length with an optional unit ("12", "1.5cm", "-.5in") or a percentage with
    // an optional signed adjustment ("50%", "100% - 62mm"). A number needs a digit after any dot,
    // so "1." is refused.
    static const QRegularExpression re(QStringLiteral(
        "^(-?[0-9]*\\.?[0-9]+)\\s*(?:(mm|cm|in|pt)|%\\s*(?:([+-])\\s*([0-9]*\\.?[0-9]+)\\s*(mm|cm|in|pt)?)?)?$"));
    const auto m = re.match(s.trimmed());
    if (!m.hasMatch())
        return false;
    const double v = m.captured(1).toDouble();
    // Group 2 holds a unit only on the plain form, so a percentage is the case where no unit
    // matched and the text has a '%'.
    const bool percent = !m.captured(2).isEmpty() ? false : s.contains(QLatin1Char('%'));
    *out = Length();
    out->percent = percent;
    if (!percent) {
        out->value = millimetres(v, m.captured(2));
        return true;
    }
    // Traced for "100%-62mm": share 100, sign '-', so value -62; resolve(180) later gives 180 - 62
    // = 118 mm.
    out->share = v;
    if (!m.captured(4).isEmpty())
        out->value = (m.captured(3) == QLatin1String("-") ? -1 : 1) * millimetres(m.captured(4).toDouble(), m.captured(5));
    return true;
}

bool isIdentifier(const QString& s)
{
    // A letter or underscore, then letters, digits or underscores: Code_1 passes, while 1Code and
    // GLF.Code do not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

bool isFileName(const QString& s)
{
    // An ASCII name with at most one extension, where ? and * are allowed as wildcards. GLS.MDB
    // passes; a name with a slash or a second dot does not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_?*]+(\\.[A-Za-z0-9_?*]+)?$"));
    return re.match(s).hasMatch();
}

}  // namespace

QSizeF PaperSizeMm(const QString& name, bool* known)
{
    // The name is compared case-insensitively. An unknown name still returns A4 but sets *known to
    // false, so a caller passing known can refuse it.
    const QString n = name.toUpper();
    if (known)
        *known = true;
    if (n == QLatin1String("A4"))
        return {210, 297};
    if (n == QLatin1String("A3"))
        return {297, 420};
    if (n == QLatin1String("LETTER"))
        return {215.9, 279.4};
    // Continuous fan-fold paper: 80 columns is 9.5 x 11 inches, 132 columns 14 7/8 x 11.
    if (n == QLatin1String("80COL"))
        return {241.3, 279.4};
    if (n == QLatin1String("132COL"))
        return {377.8, 279.4};
    if (known)
        *known = false;
    return {210, 297};
}

QSizeF ReportDefinition::pageMm() const
{
    // For landscape the width and height swap, so A4 gives 297 x 210.
    return orientation == QPageLayout::Landscape ? paperMm.transposed() : paperMm;
}

const ReportBand* ReportDefinition::band(ReportBand::Kind kind, const QString& group) const
{
    // Returns the first band of the kind whose group matches regardless of case. The default empty
    // group finds the band written without group=.
    for (const ReportBand& b : bands)
        if (b.kind == kind && b.group.compare(group, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

int ReportDefinition::formulaIndex(const QString& name) const
{
    // Names compare regardless of case, so {@rate} finds a formula defined as Rate; of two equal
    // names the first wins.
    for (int i = 0; i < formulas.size(); ++i)
        if (formulas.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool ReadReportFile(const QString& path, ReportDefinition* out, QString* error)
{
    // A report file is a page of text: a device, a pipe or anything far larger is none,
    // and is refused without being read or waited on.
    QByteArray bytes;
    QString why;
    // The message from the reader says why the file was refused.
    if (!platform::readRegularFile(path, 4 * 1024 * 1024, &bytes, &why)) {
        *error = QStringLiteral("無法開啟報表檔：%1").arg(why);
        return false;
    }
    return ParseReportBytes(bytes, path, out, error);
}

bool ParseReportBytes(const QByteArray& bytes, const QString& fileName, ReportDefinition* out, QString* error)
{
    // Checked line by line, so that the message can say where: a byte that is no
    // UTF-8 would print as other characters, a NUL would cut a text short.
    const QList<QByteArray> lines = bytes.split('\n');
    QStringList text;
    text.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        QString why;
        // A fresh decoder per line, so an error state in one line does not carry into the next.
        QStringDecoder utf8(QStringConverter::Utf8);
        QString decoded = utf8.decode(line);
        if (line.contains('\0'))
            why = QStringLiteral("含有 NUL 字元");
        else if (utf8.hasError())
            why = QStringLiteral("不是 UTF-8 文字（報表檔須以 UTF-8 儲存）");
        if (!why.isEmpty()) {
            *error = QStringLiteral("報表檔 %1 第 %2 行：%3").arg(QFileInfo(fileName).fileName()).arg(i + 1).arg(why);
            return false;
        }
        text << decoded;
    }
    // Lines are joined back with '\n'; a '\r' left before it counts as a blank in splitLine.
    return ParseReportText(text.join(QLatin1Char('\n')), fileName, out, error);
}

bool ParseReportText(const QString& text, const QString& fileName, ReportDefinition* out, QString* error)
{
    // Built in a local and moved into *out only at the end, so a failed parse leaves *out
    // untouched.
    ReportDefinition def;
    def.fileName = fileName;
    const QString shown = QFileInfo(fileName).fileName();
    // The band that text, line and sum items attach to; null until the first band statement.
    ReportBand* band = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    int lineNo = 0;
    // {@Formula} references and their lines, checked once every formula is known.
    QList<std::pair<int, QStringList>> formulaRefs;
    // Names of the {@Name} references in a plain text, trimmed: "{@ Rate }" gives Rate.
    auto textRefs = [](const QString& t) {
        static const QRegularExpression ref(QStringLiteral("\\{\\s*@([^{}]*)\\}"));
        QStringList names;
        for (auto m = ref.globalMatch(t); m.hasNext();)
            names << m.next().captured(1).trimmed();
        return names;
    };
    // Sets the message with the current lineNo and returns false, so a check can return fail(...)
    // directly.
    auto fail = [&](const QString& why) {
        *error = QStringLiteral("報表檔 %1 第 %2 行：%3").arg(shown).arg(lineNo).arg(why);
        return false;
    };
    for (const QString& raw : lines) {
        ++lineNo;
        // A NUL that reaches here through a direct call of ParseReportText is refused as well.
        if (raw.contains(QChar(0)))
            return fail(QStringLiteral("含有 NUL 字元"));
        QList<Word> words;
        QString why;
        if (!splitLine(raw, &words, &why))
            return fail(why);
        if (words.isEmpty())
            continue;
        // Keywords compare in lower case, so REPORT and report are the same statement.
        const QString kw = words.first().text.toLower();
        QHash<QString, QString> opts;
        QStringList flags;
        QStringList positional;
        // Sorts the remaining words. An unquoted key=value becomes an option with a lower-case
        // key, and the last of repeated keys wins. A quoted word is positional. Anything else,
        // including a word starting with '=', is a flag.
        for (int i = 1; i < words.size(); ++i) {
            const Word& w = words.at(i);
            const int eq = w.quoted ? -1 : int(w.text.indexOf(QLatin1Char('=')));
            if (eq > 0)
                opts.insert(w.text.left(eq).toLower(), w.text.mid(eq + 1));
            else if (w.quoted)
                positional.append(w.text);
            else
                flags.append(w.text);
        }
        // Parses option key into *to. An absent or empty option is an error only when required;
        // otherwise *to keeps its default of 0 mm.
        auto length = [&](const char* key, Length* to, bool required) {
            const QString v = opts.value(QLatin1String(key));
            if (v.isEmpty())
                return !required || fail(QStringLiteral("缺少 %1=").arg(QLatin1String(key)));
            if (!parseLength(v, to))
                return fail(QStringLiteral("%1=%2 不是長度（mm、cm、in、pt 或 %）").arg(QLatin1String(key), v));
            return true;
        };
        // A length in millimetres alone, from 0 up to `most`.
        auto millimetresUpTo = [&](const char* key, double most, double* to, const QString& refusal) {
            Length l;
            if (!length(key, &l, true))
                return false;
            if (l.percent || l.value < 0 || l.value > most)
                return fail(refusal);
            *to = l.value;
            return true;
        };

        if (kw == QLatin1String("report")) {
            def.name = words.value(1).text;
        } else if (kw == QLatin1String("title")) {
            // The title is the first quoted text, or else the bare second word.
            def.title = positional.value(0, words.value(1).text);
        } else if (kw == QLatin1String("paper")) {
            bool known = false;
            def.paperMm = PaperSizeMm(words.value(1).text, &known);
            if (!known)
                return fail(QStringLiteral("不明的紙張「%1」").arg(words.value(1).text));
            // Only the landscape flag changes the orientation; without it the report stays
            // portrait.
            if (flags.contains(QStringLiteral("landscape"), Qt::CaseInsensitive))
                def.orientation = QPageLayout::Landscape;
        } else if (kw == QLatin1String("margins")) {
            Length l;
            // Only the sides given are changed; the others keep their defaults. Each must be a
            // non-negative length without %.
            for (const char* k : {"top", "bottom", "left", "right"}) {
                if (!opts.contains(QLatin1String(k)))
                    continue;
                if (!length(k, &l, true) || l.percent)
                    return l.percent ? fail(QStringLiteral("邊界不能用 %")) : false;
                if (l.value < 0)
                    return fail(QStringLiteral("邊界不能是負數"));
                if (!qstrcmp(k, "top"))
                    def.marginsMm.setTop(l.value);
                else if (!qstrcmp(k, "bottom"))
                    def.marginsMm.setBottom(l.value);
                else if (!qstrcmp(k, "left"))
                    def.marginsMm.setLeft(l.value);
                else
                    def.marginsMm.setRight(l.value);
            }
        } else if (kw == QLatin1String("font")) {
            def.fontFamily = positional.value(0);
            // Size is in points from 4 to 72; a text that is not a number is refused.
            if (opts.contains(QStringLiteral("size"))) {
                bool ok = false;
                def.fontSize = opts.value(QStringLiteral("size")).toDouble(&ok);
                if (!ok || def.fontSize < 4 || def.fontSize > 72)
                    return fail(QStringLiteral("字型大小須在 4 到 72 點之間"));
            }
        } else if (kw == QLatin1String("source")) {
            def.table.name = opts.value(QStringLiteral("table"));
            def.table.location = opts.value(QStringLiteral("location"));
            // Table and file names must match narrow patterns; the file name may be left out.
            if (!isIdentifier(def.table.name))
                return fail(QStringLiteral("資料表名稱「%1」不正確").arg(def.table.name));
            if (!def.table.location.isEmpty() && !isFileName(def.table.location))
                return fail(QStringLiteral("資料檔名稱「%1」不正確").arg(def.table.location));
            // A later source statement replaces the order of an earlier one. Each comma-separated
            // field gets an explicit sign: order=-Amount,Code gives -Amount and +Code.
            def.order.clear();
            for (QString o : opts.value(QStringLiteral("order")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                o = o.trimmed();
                const QString field = (o.startsWith(QLatin1Char('-')) || o.startsWith(QLatin1Char('+'))) ? o.mid(1) : o;
                if (!isIdentifier(field))
                    return fail(QStringLiteral("排序欄位「%1」不正確").arg(o));
                def.order.append((o.startsWith(QLatin1Char('-')) ? QStringLiteral("-") : QStringLiteral("+")) + field);
            }
        } else if (kw == QLatin1String("select")) {
            // Exactly one word must follow the keyword, and it must be quoted, so the formula
            // keeps its blanks.
            if (positional.size() != 1 || words.size() != 2)
                return fail(QStringLiteral("select 需要一個以雙引號括住的公式"));
            def.selection = positional.value(0);
            QString perr;
            const Formula f = Formula::parse(def.selection, &perr);
            if (!perr.isEmpty())
                return fail(QStringLiteral("select：%1").arg(perr));
            if (!f.isCondition())
                return fail(QStringLiteral("select 必須是條件"));
            // Formula references in the selection are checked after the whole file has been read.
            formulaRefs.append({lineNo, f.formulaRefs()});
        } else if (kw == QLatin1String("formula")) {
            // formula Name = text   (the rest of the line after the first '=')
            const QString rest = raw.trimmed().mid(7);
            const int eq = int(rest.indexOf(QLatin1Char('=')));
            const QString name = eq < 0 ? rest.trimmed() : rest.left(eq).trimmed();
            if (!isIdentifier(name))
                return fail(QStringLiteral("公式名稱「%1」不正確").arg(name));
            const QString body = eq < 0 ? QString() : rest.mid(eq + 1).trimmed();
            QString perr;
            const Formula f = Formula::parse(body, &perr);
            if (!perr.isEmpty())
                return fail(QStringLiteral("公式 %1：%2").arg(name, perr));
            // Duplicate formula names are not refused here; formulaIndex finds the first.
            def.formulas.append({name, body});
            formulaRefs.append({lineNo, f.formulaRefs()});
        } else if (kw == QLatin1String("depth") || kw == QLatin1String("class")) {
            ComputedField c;
            c.kind = kw == QLatin1String("depth") ? ComputedField::Depth : ComputedField::AccountClass;
            c.name = words.value(1).text;
            c.field = opts.value(QStringLiteral("field"));
            c.line = lineNo;
            if (!isIdentifier(c.name) || !isIdentifier(c.field))
                return fail(QStringLiteral("%1 需要名稱與 field=欄位").arg(kw));
            // Computed field names must be unique, compared regardless of case.
            for (const ComputedField& other : def.computed)
                if (other.name.compare(c.name, Qt::CaseInsensitive) == 0)
                    return fail(QStringLiteral("計算欄位「%1」重複").arg(c.name));
            def.computed.append(c);
        } else if (kw == QLatin1String("group")) {
            ReportGroup g;
            g.name = words.value(1).text;
            g.field = opts.value(QStringLiteral("field"));
            // length= keeps only that many leading characters of the field as the group key. A
            // missing or non-numeric value gives 0, the whole value; a negative one is refused.
            g.length = opts.value(QStringLiteral("length"), QStringLiteral("0")).toInt();
            if (!isIdentifier(g.name) || !isIdentifier(g.field) || g.length < 0)
                return fail(QStringLiteral("群組需要名稱與 field=欄位"));
            def.groups.append(g);
        } else if (kw == QLatin1String("band")) {
            static const QHash<QString, ReportBand::Kind> kinds = {
                {QStringLiteral("report-header"), ReportBand::ReportHeader},
                {QStringLiteral("page-header"), ReportBand::PageHeader},
                {QStringLiteral("group-header"), ReportBand::GroupHeader},
                {QStringLiteral("detail"), ReportBand::Detail},
                {QStringLiteral("group-footer"), ReportBand::GroupFooter},
                {QStringLiteral("report-footer"), ReportBand::ReportFooter},
                {QStringLiteral("page-footer"), ReportBand::PageFooter}};
            const QString k = words.value(1).text.toLower();
            if (!kinds.contains(k))
                return fail(QStringLiteral("不明的區段「%1」").arg(words.value(1).text));
            ReportBand b;
            b.kind = kinds.value(k);
            b.line = lineNo;
            b.group = opts.value(QStringLiteral("group"));
            // A group band must name a group declared on an earlier line, compared regardless of
            // case.
            if ((b.kind == ReportBand::GroupHeader || b.kind == ReportBand::GroupFooter)) {
                bool found = false;
                for (const ReportGroup& g : def.groups)
                    found = found || g.name.compare(b.group, Qt::CaseInsensitive) == 0;
                if (!found)
                    return fail(QStringLiteral("區段的群組「%1」沒有定義").arg(b.group));
            }
            // Height is required, in millimetres from 0 to 500, with no %.
            if (!millimetresUpTo("height", 500, &b.height, QStringLiteral("區段高度不正確")))
                return false;
            def.bands.append(b);
            // The pointer stays valid while items are added, because def.bands grows only in this
            // branch, which resets the pointer right after appending.
            band = &def.bands.last();
        } else if (kw == QLatin1String("text") || kw == QLatin1String("line") || kw == QLatin1String("sum")) {
            if (!band)
                return fail(QStringLiteral("項目必須在 band 之後"));
            ReportItem it;
            it.line = lineNo;
            it.kind = kw == QLatin1String("line") ? ReportItem::Line
                                                  : (kw == QLatin1String("sum") ? ReportItem::Sum : ReportItem::Text);
            // w is required for every item, and h for all but lines; x and y default to 0.
            if (!length("x", &it.x, false) || !length("y", &it.y, false) || !length("w", &it.w, true)
                || !length("h", &it.h, it.kind != ReportItem::Line))
                return false;
            // Shares are of the printable width, so only horizontal lengths may use %.
            if (it.y.percent || it.h.percent)
                return fail(QStringLiteral("y 與 h 不能用 %"));
            // For a share only the percent is checked, so 100%-62mm passes here; its resolved
            // width is checked once the renderer knows the paper.
            for (const auto& [key, l] : {std::pair{"x", it.x}, std::pair{"y", it.y}, std::pair{"w", it.w}, std::pair{"h", it.h}})
                if (l.percent ? l.share < 0 : l.value < 0)
                    return fail(QStringLiteral("%1= 不能是負數").arg(QLatin1String(key)));
            it.text = positional.value(0);
            const QString align = opts.value(QStringLiteral("align"), QStringLiteral("left")).toLower();
            it.align = align == QLatin1String("right") ? Qt::AlignRight
                                                        : (align == QLatin1String("center") ? Qt::AlignHCenter : Qt::AlignLeft);
            if (opts.contains(QStringLiteral("size")))
                it.size = opts.value(QStringLiteral("size")).toDouble();
            it.bold = flags.contains(QStringLiteral("bold"), Qt::CaseInsensitive);
            it.format = opts.value(QStringLiteral("format")).toLower();
            if (!it.format.isEmpty() && it.format != QLatin1String("number"))
                return fail(QStringLiteral("不明的格式「%1」").arg(it.format));
            it.decimals = opts.value(QStringLiteral("decimals"));
            // Either a whole number from 0 to 10, or a text with at least one {@Formula} reference
            // whose value decides at render time.
            if (!it.decimals.isEmpty()) {
                const QStringList named = textRefs(it.decimals);
                bool whole = false;
                const int places = it.decimals.toInt(&whole);
                if (named.isEmpty() && (!whole || places < 0 || places > 10))
                    return fail(QStringLiteral("decimals= 須是 0 到 10 或 {@公式}"));
                formulaRefs.append({lineNo, named});
            }
            formulaRefs.append({lineNo, textRefs(it.text)});
            // map=0:Open;1:Closed shows Open for the value 0 and Closed for 1. Only the first ':'
            // splits, so a shown text may contain more colons.
            for (const QString& pair : opts.value(QStringLiteral("map")).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const int eq = int(pair.indexOf(QLatin1Char(':')));
                if (eq < 0)
                    return fail(QStringLiteral("map 的項目須寫成 值:文字"));
                it.map.insert(pair.left(eq), pair.mid(eq + 1));
            }
            it.indentBy = opts.value(QStringLiteral("indent"));
            // indentStep keeps its default of 4 mm unless step= is given.
            if (opts.contains(QStringLiteral("step"))
                && !millimetresUpTo("step", 50, &it.indentStep, QStringLiteral("step= 須是 0 到 50 mm")))
                return false;
            it.wrap = flags.contains(QStringLiteral("wrap"), Qt::CaseInsensitive);
            // A page header or footer has one height on every page: nothing in it may grow.
            if (it.wrap && (it.kind != ReportItem::Text || band->kind == ReportBand::PageHeader
                            || band->kind == ReportBand::PageFooter))
                return fail(QStringLiteral("wrap 只能用在頁首頁尾以外區段的 text"));
            // Line thickness in millimetres; it stays 0.3 unless width= is given.
            if (opts.contains(QStringLiteral("width"))) {
                Length lw;
                if (!length("width", &lw, true))
                    return false;
                if (lw.percent || lw.value < 0)
                    return fail(QStringLiteral("width= 須是不小於 0 的長度"));
                it.lineWidth = lw.value;
            }
            it.when = opts.value(QStringLiteral("when"));
            it.minus = opts.value(QStringLiteral("minus"));
            // A sum's text must be exactly one braced field such as {Amount} or {GLF010.AcAMT}.
            // Both when and minus are parsed as conditions, and their formula references are
            // collected.
            if (it.kind == ReportItem::Sum) {
                static const QRegularExpression ref(QStringLiteral("^\\{[A-Za-z0-9_.]+\\}$"));
                if (!ref.match(it.text).hasMatch())
                    return fail(QStringLiteral("sum 需要一個欄位，例如 \"{GLF010.AcAMT}\""));
                for (const auto& [key, text] : {std::pair{"when", it.when}, std::pair{"minus", it.minus}}) {
                    QString perr;
                    const Formula w = Formula::parse(text, &perr);
                    if (!perr.isEmpty())
                        return fail(QStringLiteral("%1：%2").arg(QLatin1String(key), perr));
                    if (!w.isCondition())
                        return fail(QStringLiteral("%1 必須是條件").arg(QLatin1String(key)));
                    formulaRefs.append({lineNo, w.formulaRefs()});
                }
            }
            band->items.append(it);
        } else {
            // The keyword is echoed cut to 20 characters.
            return fail(QStringLiteral("不明的指令「%1」").arg(words.first().text.left(20)));
        }
    }
    // A report needs a source table and a detail band; these messages carry no line because they
    // concern the whole file.
    if (def.table.name.isEmpty()) {
        lineNo = 0;
        *error = QStringLiteral("報表檔 %1 沒有 source table=").arg(shown);
        return false;
    }
    const ReportBand* detail = def.band(ReportBand::Detail);
    if (!detail) {
        *error = QStringLiteral("報表檔 %1 沒有 band detail").arg(shown);
        return false;
    }
    // Each row is printed one detail height below the last: none would print every row in one place.
    if (detail->height <= 0 && !detail->items.isEmpty()) {
        lineNo = detail->line;
        return fail(QStringLiteral("明細區段的高度不能是 0（每一列會印在同一處）"));
    }
    // A formula that is not there would print as a blank, or select by an empty value.
    for (const auto& [line, names] : formulaRefs)
        for (const QString& name : names)
            if (def.formulaIndex(name) < 0) {
                lineNo = line;
                return fail(QStringLiteral("沒有公式 {@%1}（以 formula %1 = … 定義）").arg(name));
            }
    *out = std::move(def);
    return true;
}

}  // namespace reports
