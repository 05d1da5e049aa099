#pragma once

#include "ReportRunner.h"

#include <QString>

#include <memory>

namespace reports {

// A report read, filled and laid out: what the viewer shows and prints.
struct PreparedReport {
    ReportDefinition definition;
    ReportData data;
    QHash<QString, QVariant> formulas;
    std::unique_ptr<ReportRenderer> renderer;
};

// Reads the report file of a configured control, applies the control, reads
// the rows and lays them out. False with a message for the user.
bool PrepareFromControl(const ReportControl& control, const DatabaseFor& databaseFor, PreparedReport* out,
                        QString* error);

// Writes every page into a PDF file; the file is replaced only when all went well.
bool WritePdf(PreparedReport& report, const QString& file, QString* error, const ReportRenderer::Progress& progress = {});

// The open general-ledger database of the session for the report's GLS.MDB.
dao::Database* SessionDatabaseFor(const QString& location, QString* error);

// The chart of accounts' print command, up to the viewer: the report file
// beside the program, the remembered ranges as the selection, the paper,
// margins and formulas, the class ranges as ClassFirstN and ClassEndN (N = 1..8).
// Accounts without a debit/credit nature get it by the closing rule first.
// `caption` is the printing screen's title. False with a message.
bool ConfigureChartReport(ReportControl& control, const QString& caption, QString* error);

// The chart of accounts with the remembered ranges and paper into a PDF file,
// for a session already open. False with a message.
bool PrintChartToPdf(const QString& file, QString* message);

}  // namespace reports
