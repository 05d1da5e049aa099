#pragma once

#include <QString>

namespace voz {

// Sets `folder` to the current company's backup folder, creating it when it is
// missing (its parent must exist). False when it cannot be created.
bool CompanyBackupFolder(QString& folder);

}  // namespace voz
