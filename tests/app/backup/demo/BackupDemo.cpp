// backup_demo [style.qss] [notes] [backup]: the backup dialog over a temporary data
// folder of `notes` note files (default 3000) and a backup folder holding a few
// archives, styled with a skin's style sheet. With "backup" the backup starts by
// itself after a second, so that the progress bar can be watched. Boxes the dialog
// shows are printed instead.
#include "app/Prompter.h"
#include "app/Session.h"
#include "app/windows/backup/TfrmDataBackup.h"
#include "config/Config.h"
#include "FakePlatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

class PrintingPrompter : public Prompter {
public:
    void information(const QString& caption, const QString& text) override {
        std::printf("[%s] %s\n", qPrintable(caption), qPrintable(text));
        std::fflush(stdout);
    }
    bool question(const QString& caption, const QString& text) override {
        information(caption, text);
        return false;
    }
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Words in random order: text that compresses about as notes do, and takes a while.
QByteArray noteText(QRandomGenerator& random, int words) {
    static const char* const kWords[] = {"meeting", "call",  "bread",  "invoice", "tomorrow", "project",
                                         "notes",   "apple", "report", "draft",   "review",   "garden"};
    QByteArray text;
    for (int i = 0; i < words; ++i) {
        text += kWords[random.bounded(int(std::size(kWords)))];
        text += random.bounded(12) == 0 ? "\n" : " ";
        if (random.bounded(9) == 0)
            text += QByteArray::number(random.bounded(100000));
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && !args[1].isEmpty()) {
        QFile sheet(args[1]);
        if (sheet.open(QIODevice::ReadOnly))
            app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    const int noteCount = args.size() > 2 ? args[2].toInt() : 3000;
    const bool autoBackup = args.value(3) == QLatin1String("backup");

    QTemporaryDir dir;
    Session::Options options = Session::Options::inFolder(dir.path() + QStringLiteral("/user"));
    options.platform = std::make_unique<FakePlatform>();
    Session session(std::move(options));
    const QString data = session.folders().data;
    QRandomGenerator random(42);
    writeFile(data + QStringLiteral("Text.dat"), noteText(random, 200));
    writeFile(data + QStringLiteral("Text/1.dat"), noteText(random, 2000));
    for (int i = 1; i <= noteCount; ++i)
        writeFile(data + QStringLiteral("TextFiles/%1.txt").arg(i),
                  noteText(random, 400 + random.bounded(4000)));

    const QString backups = dir.path() + QStringLiteral("/backups/");
    for (const char* name : {"Jotfolio_Data_2026_11_28.bak", "Jotfolio_Data_2026_12_06.bak",
                             "Jotfolio_Data_2026_12_06_1.bak", "Jotfolio_Data before moving house.bak"})
        writeFile(backups + QString::fromLatin1(name), QByteArray(random.bounded(200000, 3000000), 'x'));
    session.config().SetText(cpBackupFolder, backups);

    PrintingPrompter prompter;
    TfrmDataBackup dialog(session, prompter);
    dialog.move(60, 60);
    dialog.show();
    if (autoBackup)
        QTimer::singleShot(1000, &dialog, [&dialog] {
            dialog.findChild<QPushButton*>(QStringLiteral("btnBackup"))->click();
        });
    return app.exec();
}
