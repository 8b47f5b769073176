#pragma once

// One application object of type App for the whole run of a test program, made
// before the first test, for suites whose code needs Qt's event loop.

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

template <class App> class TestApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (!QCoreApplication::instance())
            FApp = new App(FArgc, FArgv);
    }
    void TearDown() override {
        delete FApp;
        FApp = nullptr;
    }

private:
    int FArgc = 1;
    char FName[16] = "jotfolio-tests";
    char* FArgv[2] = {FName, nullptr};
    App* FApp = nullptr;
};

// A quit() while no loop runs (a window closed after its test's loop ended) leaves
// Qt's quit flag set, and every later dialog's exec() returns at once. A short
// run of the application's own loop before each test clears it, so a test does
// not depend on what ran before it.
class ClearLeftOverQuit : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        if (!QCoreApplication::instance())
            return;
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    static bool install() {
        testing::UnitTest::GetInstance()->listeners().Append(new ClearLeftOverQuit);
        return true;
    }
};
