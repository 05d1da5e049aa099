#pragma once

#include "ReportFile.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPrinter;

namespace reports {

// The rows a report prints: its table's columns and the selected rows in order.
struct ReportData {
    QStringList columns;
    std::vector<QVariantList> rows;
    // Per column, when its type is known: whether it holds numbers (a sum adds only those).
    QList<bool> numeric;
};

// Lays rows out over pages by the bands of a report definition and paints the
// pages with QPainter onto a printer, a PDF writer or a preview.
class ReportRenderer {
public:
    // `formulas`: values of the formula fields by name (any case).
    ReportRenderer(const ReportDefinition& def, const ReportData& data, const QHash<QString, QVariant>& formulas);
    ~ReportRenderer();

    // Binds every reference to a column or formula and breaks the rows into
    // pages; false with a message naming the report file and line.
    bool prepare(QString* error);
    int pageCount() const { return int(m_pages.size()); }

    // Gives the device the report's paper, orientation and no margins of its own
    // (the report keeps its margins itself).
    void setupDevice(QPagedPaintDevice* device) const;
    void setupPrinter(QPrinter* printer) const;

    // Paints every page; `progress` (page done, pages) may return false to stop.
    using Progress = std::function<bool(int done, int pages)>;
    bool paint(QPagedPaintDevice* device, QString* error, const Progress& progress = {});

    // Text of a page as it is painted, a band a line, its items parted by "|";
    // the lines of a wrapped text joined by "↵" (for checks without a device).
    QStringList pageText(int page) const;

private:
    struct Compiled;
    // The lines of the wrapped texts of one placed band, where a text took more than one.
    using Wrapped = std::vector<std::pair<const ReportItem*, QStringList>>;
    struct Placement {
        const ReportBand* band = nullptr;
        int row = -1;        // the detail row, or the last row before the band
        int first = 0;       // rows summed by the band's sums
        int last = -1;
        double y = 0;        // millimetres from the top of the page
        double height = 0;   // millimetres: the band's height, grown by its wrapped lines
        std::shared_ptr<const Wrapped> wrapped;
    };

    std::vector<Placement> placements(int page) const;   // page header, body, page footer
    QString itemText(const ReportItem& item, const Placement& p, int page) const;
    double indentOf(const ReportItem& item, const Placement& p) const;
    const QStringList* wrappedLines(const Placement& p, const ReportItem& item) const;
    // Breaks the band's wrapped texts for a row into lines and grows the band to hold them.
    void wrapBand(Placement* p, int page);
    QVariant rowValue(int row, int column) const;

    const ReportDefinition& m_def;
    const ReportData& m_data;
    QHash<QString, QVariant> m_formulas;
    std::unique_ptr<Compiled> m_compiled;
    std::vector<std::vector<Placement>> m_pages;
};

}  // namespace reports
