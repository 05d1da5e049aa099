// voz010: the chart-of-accounts program of the suite.

#include "chart/ChartTransfer.h"
#include "reports/ChartReport.h"
#include "app/Connections.h"
#include "app/StartUp.h"
#include "common/Session.h"
#include "core/MessageService.h"
#include "core/SettingsStore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>
#include <optional>

namespace {

void printLine(FILE* to, const QString& text)
{
    // The whole text, also past a NUL that a configuration value may carry.
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

int runBatch(int argc, char** argv)
{
    std::optional<QCoreApplication> own;
    if (!QCoreApplication::instance())
        own.emplace(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    const QString file = args.value(2);
    voz::StartFailure failure;

    if (mode == QLatin1String("--setup-server")) {
        if (!voz::LoadSuiteSettings(voz::runningProgram(), &failure)) {
            printLine(stderr, failure.message);
            return failure.exitCode;
        }
        if (voz::session().Engine.compare(QLatin1String("SQL"), Qt::CaseInsensitive) != 0) {
            printLine(stderr, QStringLiteral("系統設定檔的 SYSENGINE 不是 SQL；嵌入式資料庫不需要設定伺服器。"));
            return 3;
        }
        QString report;
        const bool ok = voz::SetupServerDatabases(&report);
        printLine(ok ? stdout : stderr, report);
        return ok ? 0 : 4;
    }

    if (mode == QLatin1String("--demo-setup")) {
        // Demo login values only where the user has none; the company from the template when missing.
        platform::SettingsStore store;
        const struct {
            const char* section;
            const char* key;
            const char* value;
        } demo[] = {{"AIS", "Command", "GLS"}, {"Login", "User", "demo"}, {"Login", "UnifyNo", "12345678"},
                    {"Login", "Account", "01"}};
        for (const auto& d : demo)
            if (!store.contains(QStringLiteral("RoZor"), QLatin1String(d.section), QLatin1String(d.key)))
                store.set(QStringLiteral("RoZor"), QLatin1String(d.section), QLatin1String(d.key), QString::fromUtf8(d.value));
        if (!voz::LoadSuiteSettings(voz::runningProgram(), &failure)) {
            printLine(stderr, failure.message);
            return failure.exitCode;
        }
        QString report;
        const int rc = voz::CreateDemoCompany(QStringLiteral("示範商行股份有限公司"), &report);
        printLine(rc == 1 ? stderr : stdout, report);
        return rc;
    }

    if (file.isEmpty()) {
        printLine(stderr, QStringLiteral("用法：voz010 %1 %2").arg(mode, mode == QLatin1String("--print-chart") ? QStringLiteral("FILE.pdf")
                                                                                                          : QStringLiteral("FILE.csv")));
        return 64;
    }
    if (!voz::OpenSession(false, voz::runningProgram(), voz::Interaction::Batch, &failure)) {
        printLine(stderr, failure.message);
        return failure.exitCode;
    }
    if (mode == QLatin1String("--print-chart")) {
        QString message;
        const bool ok = reports::PrintChartToPdf(file, &message);
        printLine(ok ? stdout : stderr, message);
        voz::resetSession();
        return ok ? 0 : 1;
    }
    auto& gls = *voz::session().GlsDatabase;
    const voz::ChartTransferResult r =
        mode == QLatin1String("--export-chart") ? voz::ExportChart(gls, file) : voz::ImportChart(gls, file);
    for (const QString& p : r.problems)
        printLine(stderr, p);
    if (r.ok)
        printLine(stdout, QStringLiteral("%1：%2 筆會計科目").arg(mode == QLatin1String("--export-chart") ? QStringLiteral("匯出")
                                                                                                          : QStringLiteral("匯入"))
                              .arg(r.rows));
    voz::resetSession();
    // A report that could not be written (a full or closed output) is a failure too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return r.ok ? 74 : 1;
    return r.ok ? 0 : 1;
}

void useTraditionalChinese(QApplication& app)
{
    // Qt's own dialogs and standard buttons speak the user's language.
    auto* qt = new QTranslator(&app);
    if (qt->load(QLocale(QLocale::Chinese, QLocale::Taiwan), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qt);
    const QStringList families = QFontDatabase::families(QFontDatabase::TraditionalChinese);
    if (!families.isEmpty()) {
        QFont f(families.contains(QStringLiteral("WenQuanYi Micro Hei")) ? QStringLiteral("WenQuanYi Micro Hei")
                                                                         : families.first());
        f.setPointSize(11);
        QApplication::setFont(f);
    }
}

}  // namespace

int voz010Window(const QStringList& arguments);

int main(int argc, char** argv)
{
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (first == QLatin1String("--export-chart") || first == QLatin1String("--import-chart")
        || first == QLatin1String("--setup-server") || first == QLatin1String("--demo-setup"))
        return runBatch(argc, argv);
    if (first == QLatin1String("--print-chart")) {
        // Fonts and the PDF writer need a GUI application, but no screen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runBatch(argc, argv);
    }
    if (first == QLatin1String("--version")) {
        printLine(stdout, QStringLiteral("voz010 " VOZ_VERSION));
        return 0;
    }
    if (first == QLatin1String("--help")) {
        printLine(stdout, QStringLiteral("用法：voz010 [科目代號 | ADDNEW]\n"
                                         "      voz010 --export-chart FILE.csv | --import-chart FILE.csv | --print-chart FILE.pdf\n"
                                         "      voz010 --setup-server | --demo-setup | --help | --version"));
        return 0;
    }

    // The command line is ours: Qt sees none of it, so an account code such as
    // "-reverse" is never taken for one of Qt's options.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("voz010"));
    useTraditionalChinese(app);
    return voz010Window(arguments);
}
