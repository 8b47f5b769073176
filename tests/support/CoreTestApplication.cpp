// One QCoreApplication for the whole run of a window-free test program, made before the first test:
// timers, queued signals and worker threads need its event loop.
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

class CoreApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // Loopback test servers must not be reached through a proxy of the machine.
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
        if (!QCoreApplication::instance())
            FApp = new QCoreApplication(FArgc, FArgv);
    }
    void TearDown() override {
        delete FApp;
        FApp = nullptr;
    }

private:
    int FArgc = 1;
    char FName[16] = "jotfolio-tests";
    char* FArgv[2] = {FName, nullptr};
    QCoreApplication* FApp = nullptr;
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

} // namespace
