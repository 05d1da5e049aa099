/*
 * Lays a parsed report out on pages and paints it. prepare compiles each item once: it resolves
 * {Field} references to column indexes, binds sum conditions, fixes decimals and measures wrapping
 * texts. It then walks the rows, placing report, group, detail and footer bands page by page into
 * m_pages. pageText and paint both read those pages through placements, which adds each page's
 * header and footer, and compute every item's text with itemText from the placement's row and
 * range. paint runs prepare itself if it has not run. Compiled data is keyed by the addresses of
 * the definition's items and bands.
 */
#include "ReportRenderer.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>

namespace reports {

namespace {

// One piece of an item's text: literal text, a column value, a formula value, the page number or
// the page count.
struct Segment {
    enum Kind { Literal, Column, FormulaValue, PageNumber, TotalPages };
    Kind kind = Literal;
    QString text;      // literal, or the formula name in lower case
    int column = -1;
};

// What prepare derives for one item. decimals is -1 when no number format was asked for, and the
// index fields are -1 when unused. when is set for every sum; minus is set only when a minus
// condition was given.
struct CompiledItem {
    std::vector<Segment> segments;
    int decimals = -1;       // number format
    int indentColumn = -1;
    double lineMm = 0;       // distance between the lines of a wrapped text
    int sumColumn = -1;
    std::shared_ptr<Formula> when;
    std::shared_ptr<Formula> minus;
};

// Finds a field among the data's columns regardless of case. A Table.Field reference must name the
// report's table: with table GLF010, GLF010.AcAMT gives the index of AcAMT, while GLS.AcAMT is
// refused. The split is at the last dot. On failure it returns -1 with a message in *why.
int columnOf(const QStringList& columns, const QString& table, const QString& ref, QString* why)
{
    QString field = ref;
    const int dot = int(field.lastIndexOf(QLatin1Char('.')));
    if (dot >= 0) {
        if (field.left(dot).compare(table, Qt::CaseInsensitive) != 0) {
            *why = QStringLiteral("欄位 {%1} 不在資料表 %2 中").arg(ref, table);
            return -1;
        }
        field = field.mid(dot + 1);
    }
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    *why = QStringLiteral("沒有欄位 {%1}").arg(ref);
    return -1;
}

QString numberText(const QVariant& v, int decimals)
{
    // A null or blank value gives an empty text, and a value that is not a finite number prints as
    // it is. A number gets comma grouping and a decimal dot: 1234567.891 with 2 decimals gives
    // 1,234,567.89, and -0.000001 gives 0.00.
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return v.toString();
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    // An amount whose absolute value is at most 1e-7 is zero: no "-0.00".
    return grouped.toString(std::fabs(d) <= 1e-7 ? 0.0 : d, 'f', decimals);
}

// Millimetres to device pixels: 25.4 mm at 300 dpi is 300 px.
double px(double mm, double dpi) { return mm * dpi / 25.4; }

// The report's font, or the first Traditional-Chinese one installed.
QString fontFamily(const ReportDefinition& def)
{
    // The chosen family is used only when installed. With none, and no Traditional-Chinese family,
    // the empty name leaves the choice to QFont's default.
    if (!def.fontFamily.isEmpty() && QFontDatabase::hasFamily(def.fontFamily))
        return def.fontFamily;
    const QStringList cjk = QFontDatabase::families(QFontDatabase::TraditionalChinese);
    return cjk.isEmpty() ? QString() : cjk.first();
}

QFont reportFont(const QString& family, double size, bool bold)
{
    QFont f(family);
    f.setPointSizeF(size);
    f.setBold(bold);
    // Unhinted glyphs have one width at every resolution: lines break where they are painted.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Texts measured at the PDF's resolution, once, when the pages are laid out:
// a preview or a printer paints the same lines on the same pages.
class Measure {
public:
    // A 1 x 1 image serves only as a paint device at 600 dpi: 600 / 0.0254 rounds to 23622 dots
    // per metre.
    explicit Measure(const QString& family) : m_family(family), m_device(1, 1, QImage::Format_Mono)
    {
        const int dotsPerMetre = qRound(kDpi / 0.0254);
        m_device.setDotsPerMeterX(dotsPerMetre);
        m_device.setDotsPerMeterY(dotsPerMetre);
    }

    // Fonts are bound to the image so their metrics are those at 600 dpi, whatever device paints
    // later.
    QFont font(double size, bool bold) { return QFont(reportFont(m_family, size, bold), &m_device); }
    // Line spacing in device pixels, converted back to millimetres.
    double lineSpacingMm(const QFont& font) { return QFontMetricsF(font, &m_device).lineSpacing() * 25.4 / kDpi; }

    // The text in lines no wider than `widthMm`, broken where Unicode allows
    // (between Chinese characters, at blanks, never before a closing mark).
    QStringList lines(const QString& text, const QFont& font, double widthMm)
    {
        const double width = widthMm * kDpi / 25.4;
        // A text that fits on one line comes back whole, without a layout.
        if (QFontMetricsF(font, &m_device).horizontalAdvance(text) <= width)
            return {text};
        QTextLayout layout(text, font, &m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList out;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width is at least one pixel, so a zero or negative width still lets the layout
            // advance through the text.
            line.setLineWidth(qMax(1.0, width));
            // Blanks at a break are dropped and empty lines skipped; if nothing remains, the whole
            // text comes back as one line.
            const QString part = text.mid(line.textStart(), line.textLength()).trimmed();
            if (!part.isEmpty())
                out << part;
        }
        layout.endLayout();
        return out.isEmpty() ? QStringList{text} : out;
    }

    static constexpr double kDpi = 600;

private:
    QString m_family;
    QImage m_device;
};

}  // namespace

// Per-prepare data: compiled items by item address, one column index per group in the order of the
// definition's groups, the wrapping items of each band, and the measure, which is created only if
// some item wraps.
struct ReportRenderer::Compiled {
    QHash<const ReportItem*, CompiledItem> items;
    std::vector<int> groupColumns;
    QHash<const ReportBand*, std::vector<const ReportItem*>> wrapItems;
    std::unique_ptr<Measure> measure;
};

ReportRenderer::ReportRenderer(const ReportDefinition& def, const ReportData& data, const QHash<QString, QVariant>& formulas)
    : m_def(def), m_data(data)
{
    // Formula values are stored under lower-case names, the form used by segment and decimals
    // lookups, so {@Rate} and {@rate} find the same value.
    for (auto it = formulas.begin(); it != formulas.end(); ++it)
        m_formulas.insert(it.key().toLower(), it.value());
}

ReportRenderer::~ReportRenderer() = default;

QVariant ReportRenderer::rowValue(int row, int column) const
{
    // A row that does not exist, such as row -1 of the report header, or a column that does not
    // exist gives an invalid value, which prints blank.
    if (row < 0 || row >= int(m_data.rows.size()))
        return {};
    const QVariantList& r = m_data.rows[size_t(row)];
    return column >= 0 && column < r.size() ? r.at(column) : QVariant();
}

bool ReportRenderer::prepare(QString* error)
{
    // Starts over, so a second prepare rebuilds both the compiled data and the pages.
    m_compiled = std::make_unique<Compiled>();
    m_pages.clear();
    const QString shown = QFileInfo(m_def.fileName).fileName();
    static const QRegularExpression ref(QStringLiteral("\\{([^{}]*)\\}"));
    // The printable width; percentage lengths are shares of it.
    const double printableMm = m_def.pageMm().width() - m_def.marginsMm.left() - m_def.marginsMm.right();
    for (const ReportBand& band : m_def.bands) {
        for (const ReportItem& item : band.items) {
            CompiledItem c;
            QString why;
            auto fail = [&] {
                *error = QStringLiteral("報表檔 %1 第 %2 行：%3").arg(shown).arg(item.line).arg(why);
                return false;
            };
            // A share less some millimetres can come out below zero on narrow paper.
            if (item.w.resolve(printableMm) < 0) {
                why = QStringLiteral("w= 在這種紙張上是負數（可印寬度 %1 mm）").arg(printableMm, 0, 'f', 1);
                return fail();
            }
            if (item.kind == ReportItem::Sum) {
                // The braces are stripped, so {GLF010.AcAMT} looks up GLF010.AcAMT.
                c.sumColumn = columnOf(m_data.columns, m_def.table.name, item.text.mid(1, item.text.size() - 2), &why);
                if (c.sumColumn < 0)
                    return fail();
                // A text adds up to nothing: 0.00 printed as if it were a total.
                if (!m_data.numeric.value(c.sumColumn, true)) {
                    why = QStringLiteral("sum 只能加總數字欄位，%1 不是數字欄位").arg(item.text);
                    return fail();
                }
                // Parse errors come back in why, so an empty why means the condition parsed; it is
                // then bound to this table's columns.
                auto when = std::make_shared<Formula>(Formula::parse(item.when, &why));
                if (!why.isEmpty() || !when->bind(m_def.table.name, m_data.columns, &why))
                    return fail();
                c.when = when;
                // A blank minus condition stays null and subtracts nothing.
                if (!item.minus.trimmed().isEmpty()) {
                    auto minus = std::make_shared<Formula>(Formula::parse(item.minus, &why));
                    if (!why.isEmpty() || !minus->bind(m_def.table.name, m_data.columns, &why))
                        return fail();
                    c.minus = minus;
                }
            } else if (item.kind == ReportItem::Text) {
                qsizetype at = 0;
                // Splits the text at each {...}: "Page {PageNumber} of {TotalPages}" gives a
                // literal, the page number, a literal and the page count. A name beginning with @
                // is a formula, PageNumber and TotalPages are special, and any other name must be
                // a column.
                auto m = ref.globalMatch(item.text);
                while (m.hasNext()) {
                    const auto hit = m.next();
                    if (hit.capturedStart() > at)
                        c.segments.push_back({Segment::Literal, item.text.mid(at, hit.capturedStart() - at), -1});
                    const QString name = hit.captured(1).trimmed();
                    Segment s;
                    if (name.startsWith(QLatin1Char('@'))) {
                        s.kind = Segment::FormulaValue;
                        s.text = name.mid(1).trimmed().toLower();
                    } else if (name.compare(QLatin1String("PageNumber"), Qt::CaseInsensitive) == 0) {
                        s.kind = Segment::PageNumber;
                    } else if (name.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0) {
                        s.kind = Segment::TotalPages;
                    } else {
                        s.kind = Segment::Column;
                        s.column = columnOf(m_data.columns, m_def.table.name, name, &why);
                        if (s.column < 0)
                            return fail();
                    }
                    c.segments.push_back(s);
                    at = hit.capturedEnd();
                }
                // The literal after the last reference; a text without references becomes one
                // literal.
                if (at < item.text.size())
                    c.segments.push_back({Segment::Literal, item.text.mid(at), -1});
            }
            if (!item.indentBy.isEmpty()) {
                // Indentation shows a place in the chart's tree, which only a depth field holds.
                bool depth = false;
                for (const ComputedField& f : m_def.computed)
                    depth = depth || (f.kind == ComputedField::Depth && f.name.compare(item.indentBy, Qt::CaseInsensitive) == 0);
                if (!depth) {
                    why = QStringLiteral("indent=%1 不是 depth 計算欄位").arg(item.indentBy);
                    return fail();
                }
                c.indentColumn = columnOf(m_data.columns, m_def.table.name, item.indentBy, &why);
                if (c.indentColumn < 0)
                    return fail();
            }
            if (item.wrap) {
                // The measure needs fonts, which only a GUI application provides. It is created
                // once, for the first wrapping item, and shared by the rest.
                if (!m_compiled->measure) {
                    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                        why = QStringLiteral("換行排版需要字型（圖形程式環境）");
                        return fail();
                    }
                    m_compiled->measure = std::make_unique<Measure>(fontFamily(m_def));
                }
                // The distance between wrapped lines comes from the item's size, or else the
                // report's.
                c.lineMm = m_compiled->measure->lineSpacingMm(
                    m_compiled->measure->font(item.size > 0 ? item.size : m_def.fontSize, item.bold));
                m_compiled->wrapItems[&band].push_back(&item);
            }
            if (!item.decimals.isEmpty()) {
                // A {@Formula} value is looked up here, once, then rounded and clamped: 3.6 gives
                // 4 and 15 gives 10. A value that is not a number, such as that of a missing
                // formula, gives 2.
                QString d = item.decimals.trimmed();
                if (d.startsWith(QLatin1String("{@")) && d.endsWith(QLatin1Char('}')))
                    d = m_formulas.value(d.mid(2, d.size() - 3).trimmed().toLower()).toString();
                bool ok = false;
                c.decimals = qBound(0, int(std::lround(d.toDouble(&ok))), 10);
                if (!ok)
                    c.decimals = 2;
            } else if (item.format == QLatin1String("number")) {
                // format=number without decimals= prints whole numbers.
                c.decimals = 0;
            }
            m_compiled->items.insert(&item, c);
        }
    }
    // groupColumns is filled in the order of m_def.groups, so index g there is group g here.
    for (const ReportGroup& g : m_def.groups) {
        QString why;
        const int col = columnOf(m_data.columns, m_def.table.name, g.field, &why);
        if (col < 0) {
            *error = QStringLiteral("報表檔 %1 群組 %2：%3").arg(shown, g.name, why);
            return false;
        }
        m_compiled->groupColumns.push_back(col);
    }

    // Pages: the page header at the top of each page, the page footer at the
    // bottom, the other bands in their order between them.
    const QSizeF page = m_def.pageMm();
    const ReportBand* pageHeader = m_def.band(ReportBand::PageHeader);
    const ReportBand* pageFooter = m_def.band(ReportBand::PageFooter);
    // The body lies between the page header and the page footer. Example: A4 portrait with the
    // default margins (top 6.3, bottom 37.8), a 20 mm header and a 10 mm footer gives a body from
    // 26.3 to 249.2 mm.
    const double top = m_def.marginsMm.top() + (pageHeader ? pageHeader->height : 0);
    const double bottom = page.height() - m_def.marginsMm.bottom() - (pageFooter ? pageFooter->height : 0);
    // Less than 5 mm of body space is refused.
    if (bottom - top < 5) {
        *error = QStringLiteral("報表檔 %1：紙張扣除邊界與頁首頁尾後沒有列印空間").arg(shown);
        return false;
    }
    double y = top;
    m_pages.emplace_back();
    // Places a band showing row, with sum range first..last, at y, after wrapping may have grown
    // its height; a null band is skipped. A band that does not fit starts a new page unless the
    // body is still empty, so a band taller than the body is placed anyway.
    auto place = [&](const ReportBand* band, int row, int first, int last) {
        if (!band)
            return;
        Placement placed{band, row, first, last, 0, band->height, nullptr};
        wrapBand(&placed, int(m_pages.size()) - 1);
        if (y + placed.height > bottom + 1e-6 && y > top + 1e-6) {
            // A footer never stands alone at the top of a page: the last two lines come along.
            std::vector<Placement> carried;
            const bool footer = band->kind == ReportBand::ReportFooter || band->kind == ReportBand::GroupFooter;
            // Only footers do this, and only from a page with more than 6 placements. Placements
            // move off the end, keeping their order, until two detail rows have moved or 4
            // placements remain.
            if (footer && m_pages.back().size() > 6) {
                int details = 0;
                while (details < 2 && m_pages.back().size() > 4) {
                    details += m_pages.back().back().band->kind == ReportBand::Detail;
                    carried.insert(carried.begin(), m_pages.back().back());
                    m_pages.back().pop_back();
                }
            }
            m_pages.emplace_back();
            y = top;
            // Carried placements keep their heights and are restacked from the top of the new
            // page, before the band being placed.
            for (Placement c : carried) {
                c.y = y;
                y += c.height;
                m_pages.back().push_back(c);
            }
        }
        placed.y = y;
        m_pages.back().push_back(placed);
        y += placed.height;
    };
    const int rows = int(m_data.rows.size());
    const int groups = int(m_def.groups.size());
    std::vector<int> groupFirst(size_t(groups), 0);
    // A row's group key is its group field's text, or its first length characters: 1101 with
    // length 2 gives 11.
    auto key = [&](int g, int row) {
        QString v = rowValue(row, m_compiled->groupColumns[size_t(g)]).toString();
        const int len = m_def.groups[g].length;
        return len > 0 ? v.left(len) : v;
    };
    // The report header shows no row (-1, so fields print blank) and sums over every row.
    place(m_def.band(ReportBand::ReportHeader), -1, 0, rows - 1);
    const ReportBand* detail = m_def.band(ReportBand::Detail);
    for (int r = 0; r < rows; ++r) {
        // The outermost group whose key changes (every group at row 0) opens a header for itself
        // and for each group inside it; the break ends the search there.
        for (int g = 0; g < groups; ++g) {
            if (r == 0 || key(g, r) != key(g, r - 1)) {
                // A change in an outer group restarts every inner one.
                for (int inner = g; inner < groups; ++inner) {
                    groupFirst[size_t(inner)] = r;
                    place(m_def.band(ReportBand::GroupHeader, m_def.groups[inner].name), r, r, r);
                }
                break;
            }
        }
        place(detail, r, r, r);
        // Finds the outermost group whose key differs at the next row, or every group at the last
        // row. Footers close from the innermost group out to it, each summing from its group's
        // first row to r. Example: with groups A and B, if rows 4 and 5 differ in A, footers B
        // then A follow row 4.
        int closeFrom = groups;
        for (int g = 0; g < groups; ++g)
            if (r == rows - 1 || key(g, r) != key(g, r + 1)) {
                closeFrom = g;
                break;
            }
        for (int g = groups - 1; g >= closeFrom; --g)
            place(m_def.band(ReportBand::GroupFooter, m_def.groups[g].name), r, groupFirst[size_t(g)], r);
    }
    // With no rows the footer has row -1 and the empty range 0..-1, so its sums print 0.
    place(m_def.band(ReportBand::ReportFooter), rows - 1, 0, rows - 1);
    return true;
}

void ReportRenderer::wrapBand(Placement* p, int page)
{
    // Only bands with wrapping items are measured; the rest keep their height.
    const auto it = m_compiled->wrapItems.constFind(p->band);
    if (it == m_compiled->wrapItems.constEnd())
        return;
    const double width = m_def.pageMm().width() - m_def.marginsMm.left() - m_def.marginsMm.right();
    auto wrapped = std::make_shared<Wrapped>();
    double grown = 0;
    for (const ReportItem* item : *it) {
        // The text is the one this placement will show. An empty text, or one that fits on a line,
        // adds nothing.
        const QString text = itemText(*item, *p, page);
        if (text.isEmpty())
            continue;
        Measure& m = *m_compiled->measure;
        // The width available is the item's resolved width less its indent.
        const QStringList lines = m.lines(text, m.font(item->size > 0 ? item->size : m_def.fontSize, item->bold),
                                          item->w.resolve(width) - indentOf(*item, *p));
        if (lines.size() < 2)
            continue;
        // The band grows by the largest extra need among its items: 3 lines at 4.2 mm spacing add
        // 8.4 mm, whatever other items need.
        grown = qMax(grown, (lines.size() - 1) * m_compiled->items[item].lineMm);
        wrapped->emplace_back(item, lines);
    }
    if (wrapped->empty())
        return;
    p->height += grown;
    // Shared, so copies of the placement, such as carried ones or those returned by placements,
    // see the same lines.
    p->wrapped = std::move(wrapped);
}

const QStringList* ReportRenderer::wrappedLines(const Placement& p, const ReportItem& item) const
{
    // Matched by item address; null means the item is painted as one line.
    if (p.wrapped)
        for (const auto& [wrappedItem, lines] : *p.wrapped)
            if (wrappedItem == &item)
                return &lines;
    return nullptr;
}

double ReportRenderer::indentOf(const ReportItem& item, const Placement& p) const
{
    const CompiledItem& c = m_compiled->items[&item];
    if (c.indentColumn < 0)
        return 0;
    // The depth is clamped to 0..100 levels: depth 3 with the default 4 mm step indents 12 mm.
    return item.indentStep * qBound(0, rowValue(p.row, c.indentColumn).toInt(), 100);
}

QString ReportRenderer::itemText(const ReportItem& item, const Placement& p, int page) const
{
    const CompiledItem& c = m_compiled->items[&item];
    if (item.kind == ReportItem::Sum) {
        double total = 0;
        // A row is added when the when condition holds and subtracted when minus holds, so a row
        // matching both adds nothing. A value that is not a number adds 0.
        for (int r = p.first; r <= p.last; ++r) {
            const auto row = [&](int col) { return rowValue(r, col); };
            if (c.when->test(row, m_formulas))
                total += rowValue(r, c.sumColumn).toDouble();
            if (c.minus && c.minus->test(row, m_formulas))
                total -= rowValue(r, c.sumColumn).toDouble();
        }
        // Without decimals= a sum prints whole, since -1 becomes 0.
        return numberText(total, qMax(0, c.decimals));
    }
    auto segmentText = [&](const Segment& s) -> QString {
        QVariant v;
        switch (s.kind) {
        case Segment::Literal:
            return s.text;
        case Segment::Column:
            v = rowValue(p.row, s.column);
            break;
        case Segment::FormulaValue:
            v = m_formulas.value(s.text);
            break;
        case Segment::PageNumber:
            return QString::number(page + 1);
        case Segment::TotalPages:
            return QString::number(pageCount());
        }
        // The number format applies to each column or formula segment. Otherwise map applies,
        // looked up by the trimmed value and falling back to the value itself.
        if (item.format == QLatin1String("number"))
            return numberText(v, qMax(0, c.decimals));
        QString t = v.isNull() ? QString() : v.toString();
        if (!item.map.isEmpty())
            t = item.map.value(t.trimmed(), t);
        return t;
    };
    QString out;
    for (const Segment& s : c.segments)
        out += segmentText(s);
    return out;
}

void ReportRenderer::setupDevice(QPagedPaintDevice* device) const
{
    // The paper is given portrait, with the orientation set apart, and with no margins, because
    // the report's own margins are already in every position.
    device->setPageLayout(QPageLayout(QPageSize(m_def.paperMm, QPageSize::Millimeter), m_def.orientation,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

void ReportRenderer::setupPrinter(QPrinter* printer) const
{
    // Full page, so device coordinates start at the paper's corner, as the positions computed from
    // the margins assume.
    printer->setFullPage(true);
    setupDevice(printer);
}

std::vector<ReportRenderer::Placement> ReportRenderer::placements(int page) const
{
    std::vector<Placement> all;
    const ReportBand* pageHeader = m_def.band(ReportBand::PageHeader);
    const ReportBand* pageFooter = m_def.band(ReportBand::PageFooter);
    const auto& body = m_pages[size_t(page)];
    // The page header shows the body's first row and the footer its last, both summing over the
    // body's range: a body running over rows 40 to 79 gives 40..79. An empty body gives row -1 and
    // the empty range 0..-1.
    const int first = body.empty() ? 0 : body.front().first;
    const int last = body.empty() ? -1 : body.back().last;
    if (pageHeader)
        all.push_back({pageHeader, body.empty() ? -1 : body.front().row, first, last, m_def.marginsMm.top(),
                       pageHeader->height, nullptr});
    all.insert(all.end(), body.begin(), body.end());
    if (pageFooter)
        all.push_back({pageFooter, body.empty() ? -1 : body.back().row, first, last,
                       m_def.pageMm().height() - m_def.marginsMm.bottom() - pageFooter->height, pageFooter->height,
                       nullptr});
    return all;
}

QStringList ReportRenderer::pageText(int page) const
{
    QStringList lines;
    if (page < 0 || page >= pageCount())
        return lines;
    // One text line per placement, with item texts separated by '|' and the lines of a wrapped
    // text joined by U+21B5; line items have no text and are left out.
    for (const Placement& p : placements(page)) {
        QStringList cells;
        for (const ReportItem& item : p.band->items)
            if (item.kind != ReportItem::Line) {
                const QStringList* wrapped = wrappedLines(p, item);
                cells << (wrapped ? wrapped->join(QChar(0x21B5)) : itemText(item, p, page));
            }
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

bool ReportRenderer::paint(QPagedPaintDevice* device, QString* error, const Progress& progress)
{
    if (!m_compiled && !prepare(error))
        return false;
    QPainter painter;
    if (!painter.begin(device)) {
        *error = QStringLiteral("無法開始列印（輸出裝置無法使用）");
        return false;
    }
    // Positions are millimetres converted to device pixels at the device's logical resolution.
    const double dpi = device->logicalDpiY();
    const QSizeF pageSize = m_def.pageMm();
    const double left = m_def.marginsMm.left();
    const double width = pageSize.width() - m_def.marginsMm.left() - m_def.marginsMm.right();
    const QString family = fontFamily(m_def);
    QHash<QString, QFont> fonts;
    // Fonts are cached per size and weight under keys such as 9n or 10.5b, each bound to the
    // device.
    auto fontFor = [&](double size, bool bold) -> const QFont& {
        const QString k = QString::number(size) + (bold ? QLatin1Char('b') : QLatin1Char('n'));
        auto it = fonts.find(k);
        if (it == fonts.end())
            it = fonts.insert(k, QFont(reportFont(family, size, bold), device));
        return *it;
    };
    const int pages = pageCount();
    for (int page = 0; page < pages; ++page) {
        // Every page after the first starts with newPage; if that fails, painting ends.
        if (page > 0 && !device->newPage()) {
            *error = QStringLiteral("無法開始新的一頁");
            painter.end();
            return false;
        }
        for (const Placement& p : placements(page)) {
            for (const ReportItem& item : p.band->items) {
                const double x = left + item.x.resolve(width);
                const double w = item.w.resolve(width);
                // y uses millimetres alone, since % is refused for y and h when the file is read.
                const double y = p.y + item.y.value;
                if (item.kind == ReportItem::Line) {
                    QPen pen(Qt::black);
                    pen.setWidthF(px(item.lineWidth, dpi));
                    painter.setPen(pen);
                    // A line runs from (x, y) to (x + w, y + h), so h=0 draws a horizontal rule.
                    painter.drawLine(QPointF(px(x, dpi), px(y, dpi)), QPointF(px(x + w, dpi), px(y + item.h.value, dpi)));
                    continue;
                }
                const double indent = indentOf(item, p);
                // The indent narrows the box from the left.
                QRectF rect(px(x + indent, dpi), px(y, dpi), px(w - indent, dpi), px(item.h.value, dpi));
                QFont font = fontFor(item.size > 0 ? item.size : m_def.fontSize, item.bold);
                painter.setPen(Qt::black);
                if (const QStringList* lines = wrappedLines(p, item)) {
                    painter.setFont(font);
                    // Each wrapped line is drawn in the item's box, moved down one line spacing
                    // more than the line before.
                    const double step = px(m_compiled->items[&item].lineMm, dpi);
                    for (qsizetype i = 0; i < lines->size(); ++i)
                        painter.drawText(rect.translated(0, step * double(i)),
                                         int(item.align) | Qt::AlignVCenter | Qt::TextSingleLine, lines->at(i));
                    continue;
                }
                QString text = itemText(item, p, page);
                if (text.isEmpty())
                    continue;
                // A text too long for its box is set smaller, down to three quarters; beyond that it is cut
                // with an ellipsis, never on top of its neighbour. A wrapped text was measured to fit.
                QFontMetricsF fm(font, device);
                double advance = fm.horizontalAdvance(text);
                if (advance > rect.width() && !item.wrap) {
                    // Example: 120 px of text in a 100 px box sets a 9 pt font at 7.5 pt. 200 px
                    // would stop at 0.75, giving 6.75 pt, and then be elided. A wrap item that fit
                    // on one line is painted as measured, without shrinking.
                    const double scale = qMax(0.75, rect.width() / advance);
                    font.setPointSizeF(font.pointSizeF() * scale);
                    fm = QFontMetricsF(font, device);
                    advance = fm.horizontalAdvance(text);
                    if (advance > rect.width())
                        text = fm.elidedText(text, Qt::ElideRight, rect.width());
                }
                painter.setFont(font);
                painter.drawText(rect, int(item.align) | Qt::AlignVCenter | Qt::TextSingleLine, text);
            }
        }
        // progress gets the pages done and the total after each page; returning false stops with a
        // cancel message.
        if (progress && !progress(page + 1, pages)) {
            painter.end();
            *error = QStringLiteral("列印已取消");
            return false;
        }
    }
    painter.end();
    return true;
}

}  // namespace reports
