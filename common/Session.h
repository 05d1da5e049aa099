#pragma once

#include "dao/Database.h"
#include "dao/Workspace.h"

#include <QString>

#include <array>
#include <memory>

namespace voz {

// The one process-wide record of the run: filled by the start-up, read by
// every screen and procedure. Field names are the suite's own.
struct Session {
    // Suite configuration and login
    QString Engine = QStringLiteral("Access");
    QString ServerName;
    QString DatabasePath;
    QString Command;
    QString User;
    QString UnifyNo;
    QString Account;
    QString SettingsSuffix;
    QString ProgramFolder;
    QString ProgramName;          // file name of the running program without extension
    QString ProgramTitle = QStringLiteral("會計科目檔");
    QString CompanyName;
    QString RocYearDates = QStringLiteral("0");
    QString BackupFolder;
    // The private work database of this run (kept on disk; the handle is only
    // set while it is being built).
    QString WorkPath;
    std::unique_ptr<dao::Workspace> WorkWorkspace;
    dao::Database* WorkDatabase = nullptr;
    // Held for the whole run, so that another run never reuses the work file.
    std::shared_ptr<void> WorkInUse;
    // Held while this run uses the company's general-ledger file, so that a
    // structure upgrade elsewhere waits for it.
    std::shared_ptr<void> GlsInUse;

    // Connections
    QString CompanyFolder;
    QString AisPath;
    QString GlsPath;
    QString IcsPath;
    QString VatPath;
    QString MenuPath;
    QString AisConnect;
    QString GlsConnect;
    QString IcsConnect;
    QString VatConnect;
    QString ReportConnect;
    int DataDefaultType = 2;
    int DataCursorType = 0;

    std::unique_ptr<dao::Workspace> AisWorkspace;
    std::unique_ptr<dao::Workspace> GlsWorkspace;
    std::unique_ptr<dao::Workspace> IcsWorkspace;
    std::unique_ptr<dao::Workspace> VatWorkspace;
    std::unique_ptr<dao::Workspace> UserGlsWorkspace;
    std::unique_ptr<dao::Workspace> DefaultWorkspace;
    dao::Database* AisDatabase = nullptr;
    dao::Database* GlsDatabase = nullptr;
    dao::Database* IcsDatabase = nullptr;
    dao::Database* VatDatabase = nullptr;
    dao::Database* UserGlsDatabase = nullptr;
    dao::Database* MenuDatabase = nullptr;

    // Number display formats
    int AmountDecimals = 2;
    QString AmountFormat = QStringLiteral("#,##0.00");
    int QuantityDecimals = 2;
    QString QuantityFormat = QStringLiteral("#,##0.00");
    QString CostDecimals = QStringLiteral("2");
    QString CostFormat = QStringLiteral("#,##0.00");
    QString PriceDecimals = QStringLiteral("2");
    QString PriceFormat = QStringLiteral("#,##0.00");

    // Account classes 1..9 (index 0 unused)
    std::array<QString, 10> ClassFirst;
    std::array<QString, 10> ClassLast;

    // Program-wide screen variables
    QString ReturnForm;
    QString EditMode = QStringLiteral("Edit");
    QString CurrentAcCode;
    QString HelpField;
    int LastKeyCode = 0;
};

// The record of this run.
Session& session();

// Closes every database and workspace and resets the record; tests start each case afresh with it.
void resetSession();

}  // namespace voz
