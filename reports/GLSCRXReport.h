#pragma once

#include "ChartReport.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;

namespace reports {

// The report viewer: shows the pages of the report configured in
// SharedReportControl(), pages through and zooms them, prints them on a
// printer the user chooses (CmdPrinter) and saves them as a PDF file.
class GLSCRXReport : public QWidget {
    Q_OBJECT
public:
    explicit GLSCRXReport(QWidget* parent = nullptr);
    ~GLSCRXReport() override;

    // The load step: busy pointer, SetCRXReport92, caption, first page. False
    // with a message when the report cannot be made.
    bool load(QString* error);
    // Re-creates the report from the shared control: file, margins, selection,
    // title, data-file locations, formulas, sort fields and paper.
    bool SetCRXReport92(QString* error);

    int pageCount() const;
    int currentPage() const;
    const PreparedReport& report() const { return m_report; }
    QPrintPreviewWidget* viewer() const { return m_viewer; }
    // Whether the window was put where the user left it last time.
    bool placeRemembered() const { return m_placeRemembered; }

    // The PDF button's work without its file dialog.
    bool savePdf(const QString& file, QString* error);

    // Where the data come from; the session's open database unless a test says otherwise.
    void setDatabaseFor(DatabaseFor databaseFor) { m_databaseFor = std::move(databaseFor); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CmdPrinterClick();
    void showHelp();
    void cmdSavePdfClick();
    void paintPages(QPrinter* printer);
    void showPage();
    void goToPage(int page);
    bool paintWithProgress(QPagedPaintDevice* device, const QString& what, QString* error);

    PreparedReport m_report;
    DatabaseFor m_databaseFor;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget* m_viewer = nullptr;
    QLabel* m_pageLabel = nullptr;
    QPushButton* m_cmdPrinter = nullptr;
    QPushButton* m_cmdSavePdf = nullptr;
    bool m_shown = false;
    bool m_placeRemembered = false;
};

// The maintenance screen's print command from the report on: configures the
// chart report for `screen` and opens the viewer over it.
void ShowChartReport(QWidget* screen);

}  // namespace reports
