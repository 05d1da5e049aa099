#pragma once

#include "GuiApp.h"
#include "app/StartUp.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A suite laid out in a temporary folder the way it is installed: program
// folder, configuration file, templates, a company, and the per-user settings
// and data sources redirected into the folder.
class SuiteTree {
public:
    explicit SuiteTree(const QString& engine = QStringLiteral("Access"));
    ~SuiteTree();

    bool ok() const { return m_ok; }
    QString root() const { return m_dir.path() + QStringLiteral("/RoZor"); }
    QString companyFolder() const;
    voz::ProgramLocation program() const;

    // Makes the company's general-ledger database from the template and runs the statements on it.
    bool makeCompany(const QStringList& statements = {});
    // The inventory or sales-tax database of the company from its template.
    bool makeSubsystem(const QString& file);

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
    QByteArray m_oldHome, m_oldConfig, m_oldOdbc;
};

}  // namespace testsupport
