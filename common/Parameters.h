#pragma once

#include "dao/DbError.h"

#include <QString>
#include <QVariant>

namespace voz {

// Rows of the parameter tables GLSPAR, AISPAR, ICSPAR and VATPAR (named
// without regard to case; each lives in its system's database of the
// session) and of the settings table RoZorPar in the umbrella database.
// Keys and values are normalised before use.

// Reads a parameter row. The outputs are changed only by non-null fields of
// a row that exists, then normalised; callers preset them.
bool xGetPar(const QString& table, const QString& xForm, const QString& Frame, const QString& Label,
             QString& xBegin, QString& xEnd, QString& Note, dao::DbError* error = nullptr);

// Writes a parameter row, creating it when missing (insert, then update).
bool xSavePar(const QString& table, const QString& xForm, const QString& Frame, const QString& Label,
              const QString& xBegin, const QString& xEnd, const QString& Note, dao::DbError* error = nullptr);

// Deletes every GLSPAR row of one owner.
bool xDeletePar(const QString& xForm, dao::DbError* error = nullptr);

// A per-screen setting (the session's settings suffix is added to the form
// name), or `Default` when there is none; always text. Errors are reported
// to the user and give the empty text.
QString xGetSetting(const QString& FormName, const QString& ObjectName, const QString& ObjectProperty,
                    const QVariant& Default);

// Writes a per-screen setting in one transaction of the umbrella workspace;
// on any error the setting keeps its old value, silently (false).
bool xSaveSetting(const QString& FormName, const QString& ObjectName, const QString& ObjectProperty,
                  const QVariant& Value);

}  // namespace voz
