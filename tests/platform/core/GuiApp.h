#pragma once

#include <QApplication>

namespace coretest {

// One application object for the whole test program, made on first use;
// gtest_main owns main(), so argc/argv live here for as long as it does.
inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "platform_core_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// A first member (or base) that makes sure widgets declared after it have
// their application.
struct AppFirst {
    AppFirst() { app(); }
};

}  // namespace coretest
