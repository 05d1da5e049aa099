#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// The hostile inputs kept in tests/corpus, a folder per kind, each with its
// table of cases (cases.tsv).
inline const QString kCorpus = QStringLiteral(VOZ_SOURCE_DIR) + QStringLiteral("/tests/corpus");

// The rows of a corpus table, tab-separated with \t, \n and \\ escaped; its
// comment lines left out.
QList<QStringList> tableRows(const QString& file);

// A file's bytes, or "<unreadable>".
QByteArray fileBytes(const QString& path);

}  // namespace testsupport
