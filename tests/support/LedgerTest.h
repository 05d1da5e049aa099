#pragma once

#include "EngineTest.h"
#include "Engines.h"
#include "dao/Database.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace testsupport {

// Runs once per engine (Param is the engine, or a tuple of the engine and a
// case); the server rows skip themselves without VOZ_PG_*. Each call of
// newLedger() gives another fresh general-ledger database from the template.
template <typename Param>
class LedgerTest : public PerEngineTest<Param> {
protected:
    void SetUp() override
    {
        PerEngineTest<Param>::SetUp();
        if (this->IsSkipped())
            return;
        ASSERT_TRUE(files.isValid());
    }
    void TearDown() override
    {
        m_ledgers.clear();
        dropServerDatabases();
    }
    dao::Database* newLedger()
    {
        m_folders.push_back(std::make_unique<QTemporaryDir>());
        m_ledgers.push_back(makeDatabase(this->engine(), QStringLiteral("GLS"), *m_folders.back()));
        return m_ledgers.back().get();
    }
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) << path.toStdString();
        return path;
    }
    QString readFile(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<unreadable>");
    }

    QTemporaryDir files;

private:
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
    std::vector<std::unique_ptr<dao::Database>> m_ledgers;
};

}  // namespace testsupport
