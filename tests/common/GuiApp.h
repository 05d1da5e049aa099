#pragma once

#include <QApplication>

namespace commontest {

// One application object for the whole test program, made on first use;
// gtest_main owns main(), so argc/argv live here for as long as it does.
inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "common_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// A first member (or base) that makes sure the widgets after it have their application.
struct AppFirst {
    AppFirst() { app(); }
};

}  // namespace commontest
