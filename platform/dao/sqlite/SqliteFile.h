#pragma once

#include "../Backend.h"
#include "../FileLock.h"

#include <QString>
#include <QStringList>

// What is done to a database file as a whole.
namespace dao::sqlite {

bool checkIntegrity(Backend& backend, QStringList* findings, DbError* error);
bool copyToFile(Backend& backend, const QString& path, DbError* error);
bool holdForStructureWork(Backend& backend, DbError* error);
// Read from the locks other processes hold on the file's lock bytes.
FileLock fileLock(const QString& path);

}  // namespace dao::sqlite
