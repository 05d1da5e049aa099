// voz010: the chart-of-accounts program of the suite.

#include "chart/ChartTransfer.h"
#include "reports/ChartReport.h"
#include "app/Connections.h"
#include "app/StartUp.h"
#include "app/SuiteLocation.h"
#include "common/Session.h"
#include "core/MessageService.h"
#include "core/SettingsStore.h"
#include "core/TimeZone.h"
#include "forms/MnemonicGuard.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void printLine(FILE* to, const QString& text)
{
    // The whole text, also past a NUL that a configuration value may carry.
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

// The command line's own exit codes; the start-up's come with its failure. --help
// and the README list them all.
enum ExitCode {
    kDone = 0,
    kUsage = 64,         // an unknown option or a missing file name
    kNoDisplay = 69,     // a window is needed and there is no display
    kOutputLost = 74,    // the report could not be written to the standard output
};

const char kHelp[] =
    "用法：voz010 [--suite 資料夾] [科目代號 | ADDNEW]\n"
    "      voz010 [--suite 資料夾] --export-chart 檔案.csv | --import-chart 檔案.csv [--encoding utf-8|cp950]\n"
    "      voz010 [--suite 資料夾] --print-chart 檔案.pdf\n"
    "      voz010 [--suite 資料夾] --setup-server | --demo-setup\n"
    "      voz010 -h | --help | --version\n"
    "會計科目檔：維護公司的會計科目與期初金額，印出會計科目表。\n"
    "\n"
    "選項：\n"
    "  科目代號                  只開啟這個科目的畫面，存檔後把 OK:代號:名稱 回覆給呼叫的程式\n"
    "  ADDNEW                    開啟新增科目的畫面，回覆同上\n"
    "  --export-chart 檔案.csv   把會計科目寫成 CSV 檔（AcCode,AcName,AcType,AcRML,AcSort,AcAMT），預設 UTF-8；\n"
    "                            以 = + - @ 開頭的文字前加一個 ' ，試算表才會當成文字而不是公式\n"
    "  --import-chart 檔案.csv   檢查每一列，全部無誤才在一個交易中寫入，否則一列也不寫；UTF-8（可有 BOM）\n"
    "                            之外的檔案以 CP950（Big5，Windows 繁體中文版 Excel 存的 CSV）讀取；\n"
    "                            文字前為試算表加上的那一個 ' 會去掉\n"
    "  --encoding utf-8|cp950    匯入或匯出時指定編碼；匯出 cp950 時，科目含有 CP950 沒有的字元就不匯出並指出科目\n"
    "  --print-chart 檔案.pdf    以記住的列印範圍與紙張把會計科目表印成 PDF 檔，不需要顯示器\n"
    "  --setup-server            SYSENGINE=SQL 時，在伺服器上由範本建立 AIS 與公司的資料庫\n"
    "  --demo-setup              沒有登入值時補上示範登入值，沒有公司時建立示範公司\n"
    "  --suite 資料夾            使用這個套件資料夾（AIS/KvSys.INF、KvDbs、Temp、GLS），缺少的部分由安裝的初始資料補上\n"
    "  -h, --help                顯示這份說明\n"
    "  --version                 顯示版本\n"
    "\n"
    "檔案：\n"
    "  套件/AIS/KvSys.INF        系統設定檔：[GLS] 段的 SYSENGINE（Access 或 SQL）、SERVERNAME、DATABASEPATH\n"
    "  套件/KvDbs                資料庫資料夾（DATABASEPATH 的預設）：AIS.MDB、範本 Corvane、各公司的資料夾、BackUP\n"
    "  $XDG_CONFIG_HOME/RoZor/RoZor.ini\n"
    "                            使用者設定：[AIS] Command、[Login] User、UnifyNo、Account，伺服器的 [ODBC]\n"
    "                            （ServerDriver、User、Password）；只有使用者本人能讀寫（0600），他人可讀時會提醒；\n"
    "                            伺服器密碼可改放桌面鑰匙圈（解鎖時優先使用）：\n"
    "                            secret-tool store --label=\"RoZor server\" application RoZor setting ODBC.Password\n"
    "                            或 Password= 留空表示不給密碼，由 PostgreSQL 驅動程式讀 ~/.pgpass\n"
    "  ~/.odbc.ini               程式登記的 ODBC 資料來源（$ODBCINI 可另指）：RoZorAIS、RoZorGLS、RoZorICS、RoZorVAT\n"
    "                            指向最後開啟的公司；每家公司另有固定的名稱，報表與其他工具請用它：\n"
    "                            RoZorGLS_統一編號_帳冊（SQL，例如 RoZorGLS_87654321_01），\n"
    "                            RoZorGLS_登入使用者_帳冊（嵌入式資料庫，即公司資料夾 使用者.帳冊），ICS、VAT 亦同；\n"
    "                            嵌入式資料庫的資料來源開啟外鍵檢查（FKSupport=1），使用中的科目不能由外部工具刪除\n"
    "套件資料夾依序是：--suite 指定的資料夾；程式所在的套件（程式旁或上一層有 AIS 資料夾）；\n"
    "環境變數 VOZ010_SUITE 指定的資料夾；使用者自己的 $XDG_DATA_HOME/RoZor（預設 ~/.local/share/RoZor）。\n"
    "後兩者第一次使用時，由安裝的初始資料（/usr/share/voz010）建立。\n"
    "\n"
    "結束碼：\n"
    "  0   完成；視窗正常關閉\n"
    "  1   失敗：匯入、匯出或列印沒有完成；--demo-setup 無法寫入登入值或建立公司；視窗無法啟動（任何原因）或因資料庫錯誤結束\n"
    "  2   --demo-setup：公司資料庫已存在，沒有變更\n"
    "  3   設定不能用：套件資料夾、KvSys.INF 或登入值；--setup-server 時 SYSENGINE 不是 SQL\n"
    "  4   資料庫無法開啟、已損壞或無法由範本建立；--setup-server 沒有完成\n"
    "  5   公司的總帳資料庫 GLS.MDB 不存在（批次命令不建立它）\n"
    "  6   資料庫正由其他工作站使用中\n"
    "  8   資料結構轉換失敗\n"
    "  64  用法錯誤：不明的選項，或缺少檔名或資料夾\n"
    "  69  需要視窗，但沒有顯示器（DISPLAY、WAYLAND_DISPLAY、QT_QPA_PLATFORM 都沒有設定，或無法連上）\n"
    "  74  匯入或匯出的結果無法寫到標準輸出";

// Takes `option VALUE` or `option=VALUE` out of the arguments, wherever it stands;
// false when the value is missing. `value` stays null when the option is absent.
bool takeOptionValue(QStringList& arguments, const QString& option, QString* value)
{
    const QString joined = option + QLatin1Char('=');
    for (qsizetype i = 1; i < arguments.size();) {
        if (arguments[i] == option) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
                return false;
            *value = arguments[i + 1];
            arguments.remove(i, 2);
        } else if (arguments[i].startsWith(joined)) {
            *value = arguments[i].mid(joined.size());
            if (value->isEmpty())
                return false;
            arguments.remove(i);
        } else {
            ++i;
        }
    }
    return true;
}

int usageError(const QString& message)
{
    printLine(stderr, QStringLiteral("voz010：") + message);
    printLine(stderr, QStringLiteral("用法請看 voz010 --help。"));
    return kUsage;
}

// The batch commands: `mode` and, for the chart commands, the file (never empty).
int runBatch(const QString& mode, const QString& file, voz::ChartEncoding encoding)
{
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
        for (const auto& d : demo) {
            QString why;
            if (!store.readable(QStringLiteral("RoZor"), &why)
                || (!store.contains(QStringLiteral("RoZor"), QLatin1String(d.section), QLatin1String(d.key))
                    && !store.set(QStringLiteral("RoZor"), QLatin1String(d.section), QLatin1String(d.key),
                                  QString::fromUtf8(d.value), &why))) {
                printLine(stderr, QStringLiteral("無法寫入示範登入值 [%1] %2：%3")
                                      .arg(QLatin1String(d.section), QLatin1String(d.key), why));
                return 1;
            }
        }
        if (!voz::LoadSuiteSettings(voz::runningProgram(), &failure)) {
            printLine(stderr, failure.message);
            return failure.exitCode;
        }
        QString report;
        const int rc = voz::CreateDemoCompany(QStringLiteral("示範商行股份有限公司"), &report);
        printLine(rc == 1 ? stderr : stdout, report);
        return rc;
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
    const voz::ChartTransferResult r = mode == QLatin1String("--export-chart") ? voz::ExportChart(gls, file, encoding)
                                                                               : voz::ImportChart(gls, file, encoding);
    for (const QString& n : r.notes)
        printLine(r.ok ? stdout : stderr, n);
    for (const QString& p : r.problems)
        printLine(stderr, p);
    if (r.ok)
        printLine(stdout, QStringLiteral("%1：%2 筆會計科目").arg(mode == QLatin1String("--export-chart") ? QStringLiteral("匯出")
                                                                                                          : QStringLiteral("匯入"))
                              .arg(r.rows));
    voz::resetSession();
    // A report that could not be written (a full or closed output) is a failure too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return r.ok ? kOutputLost : 1;
    return r.ok ? 0 : 1;
}

// The suite of this run, chosen and laid out before anything reads it.
bool prepareSuite(const QString& suite, voz::StartFailure* failure)
{
    voz::ProgramLocation program;
    if (!voz::PrepareSuite(voz::suiteRequestOfThisRun(suite), &program, failure))
        return false;
    voz::setRunningProgram(program);
    return true;
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QString noDisplayMessage()
{
    return QStringLiteral("voz010：這個命令需要視窗，但沒有可用的顯示器（DISPLAY 或 WAYLAND_DISPLAY）。"
                          "請在桌面工作階段中執行；不需要視窗的命令有 --print-chart、--export-chart、--import-chart。");
}

// Qt ends a program whose display it cannot open with an abort; while the
// window system starts, that end becomes a message and an exit code.
QtMessageHandler qtMessages = nullptr;
void endWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        qtMessages(type, context, text);
        return;
    }
    printLine(stderr, text);
    printLine(stderr, noDisplayMessage());
    std::_Exit(kNoDisplay);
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
    platform::pinTimeZone();
    // The command line is ours: Qt sees none of it, so an account code such as
    // "-reverse" is never taken for one of Qt's options.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};

    // --suite DIR and --encoding NAME stand anywhere on the line.
    QString suite;
    if (!takeOptionValue(arguments, QStringLiteral("--suite"), &suite))
        return usageError(QStringLiteral("--suite 需要資料夾：voz010 --suite 資料夾 …"));
    QString encodingName;
    if (!takeOptionValue(arguments, QStringLiteral("--encoding"), &encodingName))
        return usageError(QStringLiteral("--encoding 需要編碼：utf-8 或 cp950"));

    const QString first = arguments.value(1);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printLine(stdout, QString::fromUtf8(kHelp));
        return kDone;
    }
    if (first == QLatin1String("--version")) {
        printLine(stdout, QStringLiteral("voz010 " VOZ_VERSION));
        return kDone;
    }

    // A command line that cannot be run ends before anything is read or made.
    const bool print = first == QLatin1String("--print-chart");
    const bool chart = print || first == QLatin1String("--export-chart") || first == QLatin1String("--import-chart");
    const bool batch = chart || first == QLatin1String("--setup-server") || first == QLatin1String("--demo-setup");
    const QString file = arguments.value(2);
    if (chart && file.isEmpty())
        return usageError(QStringLiteral("%1 需要檔名：voz010 %1 %2").arg(first, print ? QStringLiteral("檔案.pdf") : QStringLiteral("檔案.csv")));
    if (!batch && first.startsWith(QLatin1String("--")))
        return usageError(QStringLiteral("不明的選項 %1").arg(first));
    voz::ChartEncoding encoding = voz::ChartEncoding::Detect;
    if (!encodingName.isNull()) {
        if (!chart || print)
            return usageError(QStringLiteral("--encoding 只用於 --import-chart 與 --export-chart"));
        const auto named = voz::chartEncodingNamed(encodingName);
        if (!named)
            return usageError(QStringLiteral("不明的編碼 %1：--encoding 只能是 utf-8 或 cp950").arg(encodingName));
        encoding = *named;
    }

    voz::StartFailure failure;
    if (batch) {
        std::unique_ptr<QCoreApplication> app;
        if (print) {
            // Fonts and the PDF writer need a GUI application, but no screen.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            app = std::make_unique<QApplication>(qtArgc, qtArgv);
        } else {
            app = std::make_unique<QCoreApplication>(qtArgc, qtArgv);
        }
        if (!prepareSuite(suite, &failure)) {
            printLine(stderr, failure.message);
            return failure.exitCode;
        }
        return runBatch(first, file, encoding);
    }

    // Everything else is the window: the maintenance screen, for one account or all.
    if (!hasDisplay()) {
        printLine(stderr, noDisplayMessage());
        return kNoDisplay;
    }
    qtMessages = qInstallMessageHandler(endWithoutDisplay);
    QApplication app(qtArgc, qtArgv);
    qInstallMessageHandler(qtMessages);
    // Only the screen's close ends the program (its exit processing runs there): a message
    // box closing while only the grid or the viewer of the hidden screen is up must not.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("voz010"));
    forms::guardMnemonics();
    QGuiApplication::setDesktopFileName(QStringLiteral(VOZ_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/voz010/" VOZ_APP_ID ".svg")));
    useTraditionalChinese(app);
    if (!prepareSuite(suite, &failure)) {
        printLine(stderr, failure.message);
        platform::MessageService::show(failure.message, 16, QStringLiteral("會計科目檔"));
        return failure.exitCode;
    }
    return voz010Window(arguments);
}
