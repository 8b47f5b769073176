// Plays the main program in the companion tests. With "hand-off" it hands a
// restore to the companion, lingers, then saves a table on its way out as the
// program does; without arguments it only notes that it was started.
#include "app/CompanionHandOff.h"
#include "util/DataFolderLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

namespace {

void note(const QByteArray& line) {
    QFile log(qEnvironmentVariable("JOT_FAKE_LOG"));
    if (log.open(QIODevice::Append))
        log.write(line + '\n');
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        note("started");
        return 0;
    }
    // hand-off USERFOLDER ARCHIVE DATAFOLDER DIGEST
    if (args.size() != 6 || args.at(1) != QLatin1String("hand-off"))
        return 2;
    const QString user = args.at(2), archive = args.at(3), data = args.at(4), digest = args.at(5);
    // As the program does, for as long as it runs: the companion waits for this lock.
    DataFolderLock lock(data);
    if (lock.tryTake(DataFolderLock::Holder::self(DataFolderLock::Program, QStringLiteral("/nowhere.sock"))) !=
        DataFolderLock::State::Taken) {
        note("no lock: " + lock.error().toUtf8());
        return 1;
    }
    note("running");
    QString error;
    const CompanionLaunch launch{QCoreApplication::applicationDirPath(), user, "Jotfolio", "Default",
                                 "Jotfolio"};
    if (!CompanionHandOff(launch,
                          RestoreCommandRow("Restoring, please wait", "Restarting", archive, data, digest),
                          &error)) {
        note("hand-off failed: " + error.toUtf8());
        return 1;
    }
    QThread::msleep(800);
    QFile config(QDir(data).filePath("Config.db"));
    if (config.open(QIODevice::WriteOnly))
        config.write("saved on exit");
    config.close();
    note("exited");
    return 0;
}
