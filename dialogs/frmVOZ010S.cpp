/*
 * Builds the print selection dialog on RangeDialog: five boxes (code from and to, name text,
 * classification from and to) and a paper combo. The code list is loaded from GLF010 and the
 * classification list from GLF610 before the pickers read them. On first show, activate fills the
 * boxes and paper from the saved print ranges. OK deletes the form's parameters in GLSPAR, writes
 * them again and reloads the ranges.
 */
#include "frmVOZ010S.h"

#include "common/FormTitle.h"
#include "common/PickerLists.h"
#include "common/Parameters.h"
#include "common/Session.h"
#include "core/MessageService.h"
#include "reports/PrintRanges.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace dialogs {

namespace {

// Each entry begins with a two-character code that cmdOKClick saves with left(2) and activate
// matches against the saved paper; "A2    A4 橫印" is saved as "A2".
const char* const kPapers[] = {"A1    A4 直印", "A2    A4 橫印", "B1    80 Columns 直印", "B2    80 Columns 橫印",
                               "C1    132 Columns 直印"};

}  // namespace

frmVOZ010S::frmVOZ010S(QWidget* parent)
    : RangeDialog(QStringLiteral("frmVOZ010S"), voz::ScreenTitle(QStringLiteral("篩選條件")), QStringLiteral("VOZ010S"),
                  parent)
{
    forms::DataControl* codes = addAccountRows();
    // The classification range shares one list too.
    forms::DataControl* classifications = addList(3);
    addRow("分類代碼", 10, 120, classifications, QStringLiteral("AcSort"));
    addRow(nullptr, 10, 120, classifications, QStringLiteral("AcSort"));
    auto* paper = new QLabel(QStringLiteral("&P 紙　　張"), this);
    paper->setObjectName(QStringLiteral("lblPaper"));
    // Placed at rowCount(), one past the last text row, because the paper is not added as a Row;
    // the boxes' walking keys do not apply to it.
    rowGrid()->addWidget(paper, rowCount(), 0);
    m_cboPaperS = new QComboBox(this);
    m_cboPaperS->setObjectName(QStringLiteral("cboPaperS"));
    for (const char* p : kPapers)
        m_cboPaperS->addItem(QString::fromUtf8(p));
    paper->setBuddy(m_cboPaperS);
    m_cboPaperS->installEventFilter(this);
    rowGrid()->addWidget(m_cboPaperS, rowCount(), 1, Qt::AlignLeft);
    addButtons();
    // The paper is chosen by keys too: after the last box, before OK.
    setTabOrder(txtList(rowCount() - 1), m_cboPaperS);
    // addButtons linked the last box straight to OK; these two calls put the combo between them.
    setTabOrder(m_cboPaperS, cmdOK());

    // Load: the code list and the classification list.
    voz::SetDBData(codes);
    voz::SetDBList(codes, QStringLiteral("GLF010"), QString());
    voz::SetDBData(classifications);
    voz::SetDBList(classifications, QStringLiteral("GLF610"), QString());
    // Pickers read only after SetDBList, so they show the lists just loaded.
    reloadPickers();
}

frmVOZ010S::~frmVOZ010S() = default;

void frmVOZ010S::activate()
{
    reports::LoadPrintRanges();
    const reports::PrintRanges& r = reports::printRanges();
    // The order follows the rows: indexes 0 to 4 are code from, code to, name, classification from
    // and classification to.
    const QString values[] = {r.CodeFrom, r.CodeTo, r.NameContains, r.SortFrom, r.SortTo};
    for (int i = 0; i < 5; ++i)
        txtList(i)->setText(values[i]);
    int paper = 0;
    // Picks the last item whose text starts with the saved paper; with no match, or with no saved
    // paper, the first item stays chosen.
    for (int i = 0; i < m_cboPaperS->count(); ++i)
        if (!r.Paper.isEmpty() && m_cboPaperS->itemText(i).startsWith(r.Paper))
            paper = i;
    m_cboPaperS->setCurrentIndex(paper);
    txtList(0)->setFocus(Qt::OtherFocusReason);
    txtList(0)->selectAll();
}

void frmVOZ010S::cmdOKClick()
{
    const QString table = QStringLiteral("GLSPAR");
    const QString form = QLatin1String(reports::kPrintForm);
    dao::DbError error;
    auto save = [&](const char* label, const QString& begin, const QString& end) {
        const QString l = QString::fromUtf8(label);
        return voz::xSavePar(table, form, l, l, begin, end, QString(), &error);
    };
    // Short-circuit order: the form's old parameters go first, and the first call that fails stops
    // the rest, leaving that call's number and text in error; the labels after it are not saved.
    const bool ok = voz::xDeletePar(form, &error) && save(reports::kCodeLabel, txtList(0)->text(), txtList(1)->text())
                    && save(reports::kNameLabel, txtList(2)->text(), QString())
                    && save(reports::kSortLabel, txtList(3)->text(), txtList(4)->text())
                    && save(reports::kPaperLabel, m_cboPaperS->currentText().left(2), QString());
    if (!ok) {
        // On failure the dialog stays open with the user's entries.
        platform::MessageService::show(QStringLiteral("%1\n%2").arg(error.number).arg(error.text), 16,
                                       voz::session().ProgramTitle, this);
        return;
    }
    // Reloaded so printRanges() holds what was just saved before the dialog closes.
    reports::LoadPrintRanges();
    accept();
}

bool frmVOZ010S::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_cboPaperS) {
        // The paper has help of its own, as the boxes have.
        if (event->type() == QEvent::FocusIn)
            voz::session().HelpField = QStringLiteral("紙張");
        // F1 on the combo opens help at the field its focus-in set.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
            showHelp();
            return true;
        }
    }
    // The boxes go on to RangeDialog; for the combo rowOf finds no row, so its events end in
    // QDialog's handling.
    return RangeDialog::eventFilter(watched, event);
}

void ShowPrintSelection(QWidget* screen)
{
    // Modal; the dialog lives on the stack and is destroyed when exec returns.
    frmVOZ010S dialog(screen);
    dialog.exec();
}

}  // namespace dialogs
