#pragma once

// One application object of type App for the whole run of a test program, made
// before the first test, for suites whose code needs Qt's event loop.

#include <QCoreApplication>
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
