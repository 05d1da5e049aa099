#include "ChartReport.h"

#include "PrintRanges.h"
#include "app/Connections.h"
#include "chart/ChartRules.h"
#include "common/Session.h"
#include "dao/Database.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QBuffer>

#include "core/SafeFiles.h"

namespace reports {

bool PrepareFromControl(const ReportControl& control, const DatabaseFor& databaseFor, PreparedReport* out, QString* error)
{
    auto r = std::make_unique<PreparedReport>();
    if (!ApplyReportControl(control, &r->definition, error) || !ReadReportData(r->definition, databaseFor, &r->data, error)
        || !EvaluateFormulas(r->definition, &r->formulas, error))
        return false;
    *out = std::move(*r);
    // The renderer refers to the definition and rows where they live from now on.
    out->renderer = std::make_unique<ReportRenderer>(out->definition, out->data, out->formulas);
    return out->renderer->prepare(error);
}

bool WritePdf(PreparedReport& report, const QString& file, QString* error, const ReportRenderer::Progress& progress)
{
    // Laid out in memory first: a buffered save can report success on a full disk,
    // while the atomic writer checks every byte and keeps the old file on failure.
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setTitle(report.definition.title);
        writer.setCreator(QStringLiteral("VOZ010 會計科目檔"));
        report.renderer->setupDevice(&writer);
        if (!report.renderer->paint(&writer, error, progress))
            return false;
    }
    buffer.close();
    QString why;
    if (!platform::writeFileAtomically(file, pdf, &why)) {
        *error = why;
        return false;
    }
    return true;
}

dao::Database* SessionDatabaseFor(const QString& location, QString* error)
{
    const voz::Session& s = voz::session();
    const QString name = QFileInfo(QDir::fromNativeSeparators(location)).fileName();
    if (s.GlsDatabase && (name.isEmpty() || name.compare(QLatin1String("GLS.MDB"), Qt::CaseInsensitive) == 0
                          || name.compare(QFileInfo(s.GlsPath).fileName(), Qt::CaseInsensitive) == 0))
        return s.GlsDatabase;
    *error = QStringLiteral("報表的資料檔 %1 不是已開啟的總帳資料庫").arg(location);
    return nullptr;
}

bool ConfigureChartReport(ReportControl& control, const QString& caption, QString* error)
{
    voz::Session& s = voz::session();
    if (s.GlsDatabase && !voz::CompleteDebitCredit(*s.GlsDatabase, error))
        return false;
    control = ReportControl();
    control.ReportFileName = QDir::cleanPath(s.ProgramFolder + QStringLiteral("/GLR010.rpt"));
    voz::RegisterGlsDataSource();
    // The rows come through the connection the program holds; the report names
    // the data source only, never a user or a password.
    control.Connect = s.Engine.compare(QLatin1String("SQL"), Qt::CaseInsensitive) == 0 ? QStringLiteral("DSN=RoZorGLS")
                                                                                       : QString();
    LoadPrintRanges();
    control.SelectionFormula = ChartSelectionFormula(printRanges());
    control.Paper = printRanges().Paper;
    PrepareReport(control, false, QDate::currentDate(), caption);
    // The class ranges the screens total by, each end closed as the screens close it. A print
    // without the screen (a batch print) loads them as the screen's start does; loaded, they are never blank.
    if (s.ClassFirst[1].isEmpty())
        voz::LoadClassRanges();
    for (int c = 1; c <= 8; ++c) {
        control.Formulas[size_t(38 + 2 * c)] = QStringLiteral("ClassFirst%1 = ").arg(c) + FormulaText(s.ClassFirst[size_t(c)]);
        control.Formulas[size_t(39 + 2 * c)] =
            QStringLiteral("ClassEnd%1 = ").arg(c) + FormulaText(s.ClassLast[size_t(c)] + voz::upperBoundChar());
    }
    return true;
}

bool PrintChartToPdf(const QString& file, QString* message)
{
    ReportControl control;
    if (!ConfigureChartReport(control, voz::session().ProgramTitle, message))
        return false;
    if (!QFileInfo::exists(control.ReportFileName)) {
        *message = QStringLiteral("找不到報表檔 %1").arg(QDir::toNativeSeparators(control.ReportFileName));
        return false;
    }
    PreparedReport report;
    if (!PrepareFromControl(control, SessionDatabaseFor, &report, message))
        return false;
    if (!WritePdf(report, file, message))
        return false;
    *message = QStringLiteral("會計科目表：%1 筆科目，%2 頁，已寫入 %3")
                   .arg(report.data.rows.size())
                   .arg(report.renderer->pageCount())
                   .arg(QDir::toNativeSeparators(file));
    return true;
}

}  // namespace reports
