/*
 * Builds a report viewer window: a toolbar of page, zoom, print, PDF, help and close buttons above
 * a QPrintPreviewWidget that draws onto a member high-resolution printer. load() prepares m_report
 * from the shared report control, sets that printer up and asks the preview to refresh; the
 * preview's paintRequested signal then reaches paintPages, which renders through the report's
 * renderer under a cancellable progress dialog. Page moves go through goToPage, which clamps,
 * scrolls and calls showPage to refresh the "page of pages" label. ShowChartReport configures a
 * static control, publishes it through SharedReportControl(), then loads and shows a self-deleting
 * viewer.
 */
#include "GLSCRXReport.h"

#include "common/HelpNote.h"
#include "common/Session.h"
#include "common/WindowPlace.h"
#include "core/MessageService.h"
#include "core/WindowTitles.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QGraphicsView>
#include <QTimer>
#include <QVBoxLayout>

namespace reports {

namespace {

// The part of the help page a button opens.
constexpr char kHelpTopic[] = "helpTopic";

// Restores the normal pointer however the preparation ends.
struct BusyPointer {
    // Override cursors stack, so each push here is paired with the restore in the destructor,
    // including the early return in load when the report cannot be made.
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Qt::Window makes the viewer a top-level window while the parent screen still owns it; data come
// from the session's database until setDatabaseFor replaces m_databaseFor.
GLSCRXReport::GLSCRXReport(QWidget* parent) : QWidget(parent, Qt::Window), m_databaseFor(SessionDatabaseFor)
{
    setObjectName(QStringLiteral("GLSCRXReport"));
    // Closing destroys the viewer, so the destructor's ReturnForm write runs on every close and
    // ShowChartReport never has to keep the pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    // A button's key works anywhere in the window and is named in its tip; the
    // tip without the key is the part of the help page the button opens.
    auto button = [&](const char* name, const QString& caption, QStyle::StandardPixmap icon, const QString& tip,
                      const QKeySequence& key = {}) {
        auto* b = new QPushButton(style()->standardIcon(icon), caption, this);
        b->setObjectName(QLatin1String(name));
        // The tip without the key is stored separately so showHelp can read the topic even when
        // the tooltip has the key appended.
        b->setProperty(kHelpTopic, tip);
        b->setToolTip(key.isEmpty() ? tip
                                    : tip + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')'));
        // TabFocus keeps a mouse click from taking focus, so pressing Help or F1 reads the button
        // the user tabbed to, not the Help button itself.
        b->setFocusPolicy(Qt::TabFocus);
        bar->addWidget(b);
        if (!key.isEmpty()) {
            // The shortcut belongs to the window, so the key works whichever child has focus.
            auto* shortcut = new QShortcut(key, this);
            shortcut->setObjectName(QLatin1String(name) + QStringLiteral("Key"));
            // A hidden button's key does nothing, as the button could not be pressed.
            connect(shortcut, &QShortcut::activated, b, [b] {
                if (!b->isHidden())
                    b->click();
            });
        }
        return b;
    };
    // The four page buttons show only an icon; their tooltip carries the name and key.
    auto* first =
        button("cmdFirst", QString(), QStyle::SP_MediaSkipBackward, QStringLiteral("第一頁"), QKeySequence(Qt::Key_Home));
    auto* previous = button("cmdPrevious", QString(), QStyle::SP_MediaSeekBackward, QStringLiteral("上一頁"),
                            QKeySequence(Qt::Key_PageUp));
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("lblPage"));
    m_pageLabel->setMinimumWidth(110);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_pageLabel);
    auto* next = button("cmdNext", QString(), QStyle::SP_MediaSeekForward, QStringLiteral("下一頁"),
                        QKeySequence(Qt::Key_PageDown));
    auto* last =
        button("cmdLast", QString(), QStyle::SP_MediaSkipForward, QStringLiteral("最後一頁"), QKeySequence(Qt::Key_End));
    bar->addSpacing(16);
    auto* zoomIn = button("cmdZoomIn", QStringLiteral("放大"), QStyle::SP_ArrowUp, QStringLiteral("放大"));
    auto* zoomOut = button("cmdZoomOut", QStringLiteral("縮小"), QStyle::SP_ArrowDown, QStringLiteral("縮小"));
    auto* fitWidth = button("cmdFitWidth", QStringLiteral("頁寬"), QStyle::SP_TitleBarMaxButton, QStringLiteral("符合頁寬"));
    auto* fitPage = button("cmdFitPage", QStringLiteral("整頁"), QStyle::SP_TitleBarNormalButton, QStringLiteral("整頁顯示"));
    bar->addStretch(1);
    // Kept as a member because load hides it when the shared control turns the print button off.
    m_cmdPrinter = button("CmdPrinter", QStringLiteral("列印"), QStyle::SP_DialogOkButton, QStringLiteral("列印到印表機"),
                          QKeySequence(Qt::CTRL | Qt::Key_P));
    m_cmdSavePdf = button("cmdSavePdf", QStringLiteral("存成 PDF"), QStyle::SP_DialogSaveButton,
                          QStringLiteral("存成 PDF 檔"), QKeySequence(Qt::CTRL | Qt::Key_S));
    auto* help = button("cmdHelp", QStringLiteral("操作說明(F1)"), QStyle::SP_DialogHelpButton, QStringLiteral("操作說明"));
    auto* close = button("cmdClose", QStringLiteral("關閉"), QStyle::SP_DialogCloseButton, QStringLiteral("關閉"),
                         QKeySequence(Qt::Key_Escape));
    root->addLayout(bar);

    // The preview draws on this printer; load gives it the report's paper through setupPrinter
    // before the first preview.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_viewer = new QPrintPreviewWidget(m_printer.get(), this);
    m_viewer->setObjectName(QStringLiteral("CRViewer92"));
    root->addWidget(m_viewer, 1);
    // Every preview refresh redraws all pages through paintPages; previewChanged keeps the page
    // label current.
    connect(m_viewer, &QPrintPreviewWidget::paintRequested, this, &GLSCRXReport::paintPages);
    connect(m_viewer, &QPrintPreviewWidget::previewChanged, this, &GLSCRXReport::showPage);

    connect(first, &QPushButton::clicked, this, [this] { goToPage(1); });
    // Previous and Next may step past either end; goToPage clamps, so Previous on page 1 stays on
    // page 1.
    connect(previous, &QPushButton::clicked, this, [this] { goToPage(m_viewer->currentPage() - 1); });
    connect(next, &QPushButton::clicked, this, [this] { goToPage(m_viewer->currentPage() + 1); });
    connect(last, &QPushButton::clicked, this, [this] { goToPage(m_viewer->pageCount()); });
    // zoomIn and zoomOut take a default factor argument, so they are called from lambdas instead
    // of connected directly.
    connect(zoomIn, &QPushButton::clicked, m_viewer, [this] { m_viewer->zoomIn(); });
    connect(zoomOut, &QPushButton::clicked, m_viewer, [this] { m_viewer->zoomOut(); });
    connect(fitWidth, &QPushButton::clicked, m_viewer, &QPrintPreviewWidget::fitToWidth);
    connect(fitPage, &QPushButton::clicked, m_viewer, &QPrintPreviewWidget::fitInView);
    connect(m_cmdPrinter, &QPushButton::clicked, this, &GLSCRXReport::CmdPrinterClick);
    connect(m_cmdSavePdf, &QPushButton::clicked, this, &GLSCRXReport::cmdSavePdfClick);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(help, &QPushButton::clicked, this, &GLSCRXReport::showHelp);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &GLSCRXReport::showHelp);
    resize(1000, 720);
    // resize sets the default size first, so a remembered place replaces it; the result later
    // decides whether ShowChartReport maximises.
    m_placeRemembered = voz::RememberWindowPlace(this, objectName());
    // The viewer goes with the screen that opened it.
    if (parent)
        parent->installEventFilter(this);
}

void GLSCRXReport::showHelp()
{
    // The viewer has no fields: the button the user is on names the part to read.
    QWidget* focus = focusWidget();
    // With no focus widget or a focus widget that is not a button, the cast yields null and the
    // help opens without a topic.
    QString object = qobject_cast<QPushButton*>(focus) ? focus->property(kHelpTopic).toString() : QString();
    QString form = QStringLiteral("列印預覽");
    // Project, project name and system are passed empty.
    QString project, projectName, system;
    voz::ShowHelpNote(form, object, project, projectName, system, this);
}

bool GLSCRXReport::eventFilter(QObject* watched, QEvent* event)
{
    // The check waits one turn of the event loop, so a parent that ignores its close and stays
    // visible keeps the viewer open too.
    if (watched == parentWidget() && event->type() == QEvent::Close)
        QTimer::singleShot(0, this, [this] {
            if (parentWidget() && !parentWidget()->isVisible())
                close();
        });
    return QWidget::eventFilter(watched, event);
}

GLSCRXReport::~GLSCRXReport()
{
    // The screen that opened the viewer learns on its activation that it closed.
    voz::session().ReturnForm = QStringLiteral("GLS");
}

bool GLSCRXReport::SetCRXReport92(QString* error)
{
    // Without a configured control there is nothing to print; otherwise PrepareFromControl fills
    // m_report from the control through m_databaseFor.
    const ReportControl* control = SharedReportControl();
    if (!control) {
        *error = QStringLiteral("沒有設定要列印的報表");
        return false;
    }
    return PrepareFromControl(*control, m_databaseFor, &m_report, error);
}

bool GLSCRXReport::load(QString* error)
{
    {
        BusyPointer busy;
        if (!SetCRXReport92(error))
            return false;
        // Titled after the screen that printed, as the viewer of its report.
        setWindowTitle(platform::ScreenWindowTitle(m_report.definition.windowTitle.isEmpty()
                                                       ? m_report.definition.title
                                                       : m_report.definition.windowTitle,
                                                   QStringLiteral("列印預覽")));
        // The printer must carry the report's paper before updatePreview, or the pages would be
        // laid out on the printer's default paper.
        m_report.renderer->setupPrinter(m_printer.get());
        m_viewer->updatePreview();
        m_viewer->fitToWidth();
    }
    const ReportControl* control = SharedReportControl();
    // With no shared control the print button stays visible; otherwise ShowPrintButton decides.
    m_cmdPrinter->setVisible(!control || control->ShowPrintButton);
    voz::session().ReturnForm = QStringLiteral("GLS");
    showPage();
    return true;
}

void GLSCRXReport::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show repositions; later shows, such as restoring from minimised, keep the
    // page the user was reading.
    if (m_shown)
        return;
    m_shown = true;
    // Once the window has its size: the whole width of the page, from the top of page 1.
    QTimer::singleShot(0, this, [this] {
        m_viewer->fitToWidth();
        goToPage(1);
    });
}

void GLSCRXReport::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new window size keeps the top of the page being read in view.
    if (m_shown)
        QTimer::singleShot(0, this, [this] { goToPage(m_viewer->currentPage()); });
}

void GLSCRXReport::goToPage(int page)
{
    const int pages = m_viewer->pageCount();
    // Clamped to 1..pages, and to 1 when there are no pages: with 10 pages, 0 becomes 1 and 11
    // becomes 10.
    page = qBound(1, page, qMax(1, pages));
    m_viewer->setCurrentPage(page);
    // The preview centres the page it moves to; a reader starts at its top.
    if (auto* view = m_viewer->findChild<QGraphicsView*>(); view && pages > 0) {
        QScrollBar* bar = view->verticalScrollBar();
        // Treats the scroll range plus one page step as equal slices per page: 4 pages, maximum
        // 3000, step 1000 gives 4000, so page 3 scrolls to 2 × 4000 / 4 = 2000, the top of the
        // third slice.
        bar->setValue(int(double(page - 1) * (bar->maximum() + bar->pageStep()) / pages));
    }
    showPage();
}

// Counted from the renderer, not the preview, so it is 0 until load has prepared a report.
int GLSCRXReport::pageCount() const { return m_report.renderer ? m_report.renderer->pageCount() : 0; }
int GLSCRXReport::currentPage() const { return m_viewer->currentPage(); }

void GLSCRXReport::showPage()
{
    m_pageLabel->setText(QStringLiteral("第 %1 頁／共 %2 頁").arg(m_viewer->currentPage()).arg(pageCount()));
}

bool GLSCRXReport::paintWithProgress(QPagedPaintDevice* device, const QString& what, QString* error)
{
    // A long report shows how far it has come and can be stopped.
    QProgressDialog progress(what, QStringLiteral("取消"), 0, pageCount(), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setWindowTitle(windowTitle());
    progress.setMinimumDuration(800);
    // The callback's answer turns false once Cancel is pressed, and the renderer's result is
    // passed back with its error.
    return m_report.renderer->paint(device, error, [&progress](int done, int) {
        progress.setValue(done);
        return !progress.wasCanceled();
    });
}

void GLSCRXReport::paintPages(QPrinter* printer)
{
    // Nothing to draw until a report has been prepared.
    if (!m_report.renderer)
        return;
    QString error;
    if (!paintWithProgress(printer, QStringLiteral("正在排版報表…"), &error))
        platform::MessageService::show(error, 48, windowTitle(), this);
}

void GLSCRXReport::CmdPrinterClick()
{
    if (!m_report.renderer)
        return;
    // A separate printer, so paper or printer choices in the dialog leave the preview's printer as
    // it was.
    QPrinter printer(QPrinter::HighResolution);
    m_report.renderer->setupPrinter(&printer);
    printer.setDocName(m_report.definition.title);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("列印 %1").arg(m_report.definition.title));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString error;
    if (!paintWithProgress(&printer, QStringLiteral("正在列印…"), &error))
        platform::MessageService::show(error, 48, windowTitle(), this);
}

bool GLSCRXReport::savePdf(const QString& file, QString* error)
{
    if (!m_report.renderer) {
        *error = QStringLiteral("沒有可存檔的報表");
        return false;
    }
    // The busy pointer stays until WritePdf returns, on success or failure.
    BusyPointer busy;
    return WritePdf(m_report, file, error);
}

void GLSCRXReport::cmdSavePdfClick()
{
    // The suggested file is the report title with .pdf in the user's documents folder; an empty
    // answer means the dialog was cancelled.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("存成 PDF"),
                                                      folder + QLatin1Char('/') + m_report.definition.title
                                                          + QStringLiteral(".pdf"),
                                                      QStringLiteral("PDF 檔 (*.pdf)"));
    if (file.isEmpty())
        return;
    QString error;
    if (!savePdf(file, &error))
        platform::MessageService::show(error, 48, windowTitle(), this);
}

void ShowChartReport(QWidget* screen)
{
    // The report control of the printing screen lives as long as the program.
    static ReportControl CrystalReport1;
    QString error;
    if (!ConfigureChartReport(CrystalReport1, screen->windowTitle(), &error)) {
        platform::MessageService::show(error, 48, voz::session().ProgramTitle, screen);
        return;
    }
    // Published before load, since SetCRXReport92 and load read the control through
    // SharedReportControl().
    SharedReportControl() = &CrystalReport1;
    auto* viewer = new GLSCRXReport(screen);
    if (!viewer->load(&error)) {
        // Deleted directly because the failed viewer was never shown; the message goes over the
        // printing screen.
        delete viewer;
        platform::MessageService::show(error, 48, voz::session().ProgramTitle, screen);
        return;
    }
    // The place the user gave the viewer last time wins over the report's size.
    if (CrystalReport1.ViewerSize == 2 && !viewer->placeRemembered())
        viewer->showMaximized();
    else
        viewer->show();
}

}  // namespace reports
