#include "TestSupport.h"

#include "TestApplicationEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Widget and socket tests need an application object for the whole run.
class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        FApp = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete FApp;
        FApp = nullptr;
    }

private:
    QApplication* FApp = nullptr;
};

const testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
const bool kQuitCleared = ClearLeftOverQuit::install();

} // namespace

QByteArray ReadFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool WaitForFile(const QString& path, int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (QFileInfo::exists(path) && QFileInfo(path).size() > 0)
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return false;
}

#include <QTemporaryDir>

struct TempAppData::Impl {
    QTemporaryDir dir;
    QByteArray oldAppData;
    bool hadAppData = false;
};

TempAppData::TempAppData() : FImpl(new Impl) {
    FImpl->hadAppData = qEnvironmentVariableIsSet("APPDATA");
    FImpl->oldAppData = qgetenv("APPDATA");
    qputenv("APPDATA", (FImpl->dir.path() + QStringLiteral("/appdata")).toLocal8Bit());
    QDir().mkpath(programFolder());
}

TempAppData::~TempAppData() {
    if (FImpl->hadAppData)
        qputenv("APPDATA", FImpl->oldAppData);
    else
        qunsetenv("APPDATA");
    delete FImpl;
}

QString TempAppData::root() const {
    return FImpl->dir.path();
}
QString TempAppData::programFolder() const {
    return FImpl->dir.path() + QStringLiteral("/program/");
}
QString TempAppData::userFolder() const {
    return FImpl->dir.path() + QStringLiteral("/appdata/Jotfolio/");
}
QString TempAppData::dataFolder() const {
    return userFolder() + QStringLiteral("Data/");
}
