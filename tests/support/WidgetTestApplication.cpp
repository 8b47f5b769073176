// One QApplication for the whole run of a widget test program, made before the first test.
#include <QApplication>
#include <gtest/gtest.h>

namespace {

class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (!QCoreApplication::instance())
            FApp = new QApplication(FArgc, FArgv);
    }
    void TearDown() override {
        delete FApp;
        FApp = nullptr;
    }

private:
    int FArgc = 1;
    char FName[16] = "jotfolio-tests";
    char* FArgv[2] = {FName, nullptr};
    QApplication* FApp = nullptr;
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
