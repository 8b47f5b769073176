/*
 * Registers a global gtest environment that builds one QCoreApplication before the first test and
 * deletes it after the last one.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Sockets need an application object for the whole run.
class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // These are static because QCoreApplication keeps the argc reference and argv for its
        // whole life.
        static int argc = 1;
        static char name[] = "channel_net_tests";
        static char* argv[] = {name, nullptr};
        FApp = new QCoreApplication(argc, argv);
    }
    void TearDown() override {
        delete FApp;
        FApp = nullptr;
    }

private:
    QCoreApplication* FApp = nullptr;
};

const testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
