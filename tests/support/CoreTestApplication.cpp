// One QCoreApplication for the whole run of a window-free test program, made before the first test:
// timers, queued signals and worker threads need its event loop.
#include "TestApplicationEnvironment.h"

namespace {

class CoreApplicationEnvironment : public TestApplicationEnvironment<QCoreApplication> {
public:
    void SetUp() override {
        // Loopback test servers must not be reached through a proxy of the machine.
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
        TestApplicationEnvironment::SetUp();
    }
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

} // namespace
