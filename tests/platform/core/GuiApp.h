#pragma once

#include "support/GuiApp.h"

namespace coretest {

// The test program's one application object (shared fixture).
inline QApplication& app()
{
    return testsupport::guiApp();
}
using AppFirst = testsupport::AppFirst;

}  // namespace coretest
