#pragma once

#include <QApplication>

namespace testsupport {

// One application object for a whole test program, made on first use;
// gtest_main owns main(), so argc/argv live here for as long as it does.
inline QApplication& guiApp()
{
    static int argc = 1;
    static char name[] = "voz_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// A first base or member that makes sure the widgets after it have their application.
struct AppFirst {
    AppFirst() { guiApp(); }
};

}  // namespace testsupport
