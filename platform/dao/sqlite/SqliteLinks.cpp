#include "SqliteLinks.h"

#include <QFileInfo>
#include <QHash>

// A link resolves through the engine's own lookup of unqualified names: they
// are searched in this file first and then in the attached files, so a table
// of an attached file is reached by its plain name, with its keys, indexes and
// references, for reading and writing alike, and in this file's transactions.
// A link under another name than its source gets a temporary view (read only).

namespace dao::sqlite {
namespace {

QString q(const QString& ident)
{
    QString s = ident;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

bool hasCatalog(Backend& b)
{
    ResultTable r;
    return b.query(QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?"), {linkCatalogName()},
                   &r, nullptr)
           && !r.rows.empty();
}

}  // namespace

QString linkCatalogName()
{
    return QStringLiteral("dao_links");
}

QString linkedFilePath(const QString& connect)
{
    static const QString key = QStringLiteral(";DATABASE=");
    const qsizetype at = connect.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    QString path = connect.mid(at + key.size());
    const qsizetype end = path.indexOf(QLatin1Char(';'));
    return end < 0 ? path : path.left(end);
}

QList<LinkDef> readLinks(Backend& b, DbError* error)
{
    QList<LinkDef> out;
    if (!hasCatalog(b))
        return out;
    ResultTable r;
    if (!b.query(QStringLiteral("SELECT Name, Connect, SourceTable FROM main.%1 ORDER BY rowid").arg(q(linkCatalogName())), {},
                 &r, error))
        return out;
    for (const auto& row : r.rows)
        out << LinkDef{row[0].toString(), row[1].toString(), row[2].toString()};
    return out;
}

bool createLink(Backend& b, const LinkDef& link, DbError* error)
{
    if (linkedFilePath(link.connect).isEmpty()) {
        if (error)
            *error = DbError::make(err::Unsupported, QStringLiteral("The connect text of link %1 names no file.").arg(link.name),
                                   ErrorClass::Unsupported);
        return false;
    }
    if (!b.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS main.%1 (Name VARCHAR(64) NOT NULL PRIMARY KEY, "
                               "Connect TEXT NOT NULL, SourceTable VARCHAR(64) NOT NULL)")
                    .arg(q(linkCatalogName())),
                {}, nullptr, error)
        || !b.exec(QStringLiteral("INSERT OR REPLACE INTO main.%1 (Name, Connect, SourceTable) VALUES (?, ?, ?)")
                       .arg(q(linkCatalogName())),
                   {link.name, link.connect, link.sourceTable}, nullptr, error))
        return false;
    return attachLinks(b, error);
}

bool attachLinks(Backend& b, DbError* error)
{
    const QList<LinkDef> all = readLinks(b, error);
    if (all.isEmpty())
        return true;
    // Files attached already, by path.
    QHash<QString, QString> attached;
    ResultTable list;
    if (!b.query(QStringLiteral("SELECT name, file FROM pragma_database_list"), {}, &list, error))
        return false;
    int next = 0;
    for (const auto& row : list.rows) {
        const QString alias = row[0].toString();
        attached.insert(QFileInfo(row[1].toString()).absoluteFilePath(), alias);
        if (alias.startsWith(QLatin1String("lnk")))
            next = std::max(next, alias.mid(3).toInt());
    }
    for (const LinkDef& l : all) {
        const QString path = QFileInfo(linkedFilePath(l.connect)).absoluteFilePath();
        // Attaching a missing file would create an empty one.
        if (!QFileInfo::exists(path))
            continue;
        QString alias = attached.value(path);
        if (alias.isEmpty()) {
            alias = QStringLiteral("lnk%1").arg(++next);
            if (!b.exec(QStringLiteral("ATTACH DATABASE ? AS ") + alias, {path}, nullptr, error))
                return false;
            attached.insert(path, alias);
        }
        if (l.name.compare(l.sourceTable, Qt::CaseInsensitive) != 0
            && !b.exec(QStringLiteral("CREATE TEMP VIEW IF NOT EXISTS %1 AS SELECT * FROM %2.%3").arg(q(l.name), alias, q(l.sourceTable)),
                       {}, nullptr, error))
            return false;
    }
    return true;
}

void addLinkedTables(Backend& b, QList<TableInfo>* tables)
{
    for (TableInfo& t : *tables)
        if (t.name.compare(linkCatalogName(), Qt::CaseInsensitive) == 0)
            t.attributes = tableattr::System;
    for (const LinkDef& l : readLinks(b, nullptr)) {
        TableInfo t;
        t.name = l.name;
        t.attributes = tableattr::Linked;
        tables->append(t);
    }
}

}  // namespace dao::sqlite
