#pragma once

#include "ChartRows.h"
#include "GuiApp.h"
#include "SuiteTree.h"
#include "app/StartUp.h"
#include "common/Session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// The statements that make one GLSPAR row hold these values.
inline QStringList parameterRow(const QString& form, const QString& label, const QString& begin,
                                const QString& note = {}, const QString& end = {})
{
    auto q = [](QString v) { return "'" + v.replace("'", "''") + "'"; };
    return {QStringLiteral("DELETE FROM GLSPAR WHERE xForm = %1 AND Frame = %2 AND Label = %2;").arg(q(form), q(label)),
            QStringLiteral("INSERT INTO GLSPAR VALUES (%1, %2, %2, %3, %4, %5);")
                .arg(q(form), q(label), q(begin), q(end), q(note))};
}

// A company with a chart, the report file beside the program and the session open.
class ChartCompany {
public:
    ChartCompany() { guiApp(); }
    ~ChartCompany() { voz::resetSession(); }

    bool open(const QStringList& statements, bool withReport = true)
    {
        if (!m_suite.ok() || !m_suite.makeCompany(statements))
            return false;
        if (withReport
            && !QFile::copy(QStringLiteral(VOZ_SOURCE_DIR "/reports/GLR010.rpt"), programFolder() + "/GLR010.rpt"))
            return false;
        voz::StartFailure failure;
        return voz::OpenSession(false, m_suite.program(), voz::Interaction::Batch, &failure);
    }
    QString programFolder() const { return m_suite.program().folder; }
    QString path(const QString& name) const { return m_suite.root() + "/" + name; }

private:
    SuiteTree m_suite;
};

// The text of a PDF file as pdftotext lays it out.
inline QString pdfText(const QString& file)
{
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", file, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace testsupport
