#pragma once

#include "app/Global.h"
#include "app/Prompter.h"
#include "app/SingleInstance.h"
#include "config/Config.h"
#include "config/Configuration.h"
#include "config/InterfaceTexts.h"
#include "messages/core/UpdateNotice.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <functional>
#include <memory>

// The program entry up to the main window: one copy per user, folders (with what a
// killed save or restore left behind cleared), configuration (loaded, repaired or
// created, then upgraded; a start that would cost the notes their key is refused
// with a message in the locale's language), interface texts, what an old update download left, and the program date
// format. Window-free; every outside influence is an option. The session takes the
// configuration, the texts and the instance lock over from here.
class Startup {
public:
    struct Options {
        QString programFolder;
        QLocale locale = QLocale::system();
        QDate today = QDate::currentDate();
        // Where the single-instance lock and socket live, and their name; empty for the defaults.
        QString instanceFolder;
        QString instanceName;
        // How long a second start waits for the running copy to confirm it came forward.
        int activateTimeoutMs = 2000;
        // What a second start asks of the running copy: activate (with the notice that
        // it already runs), or a desktop shortcut's capture, append or quicknote, which
        // is handed over without a word.
        RequestCommand request = RequestCommand::Activate;
        // Skins the notice of a second start with the running copy's skin; unset: plain.
        std::function<void(const QString& skinName)> applySkin;
        // Leftovers of killed saves and restores older than this are removed; invalid:
        // a minute before now.
        QDateTime leftoverCutoff;
        // The folder of external editing's files; empty: PrivateEditFolder().
        QString editFolder;
        // dpkg's database of installed files; empty: the system's (InstallKindOf).
        QString dpkgInfoFolder;
    };

    enum class Outcome {
        Run,               // go on to the main window
        Refused,           // another copy runs; exit 0
        Failed,            // nothing usable; `error()` says why
    };

    Startup(Prompter& prompter, Options options);

    Outcome run();

    const AppFolders& folders() const { return FFolders; }
    QString applicationTitle() const { return FTitle; }
    // Who updates the program's files; known once run() has read the texts.
    InstallKind installKind() const { return FInstallKind; }
    ConfigOrigin configOrigin() const { return FOrigin; }
    QString error() const { return FError; }
    // The lock and socket of the running copy; null when the check was skipped.
    SingleInstance* instance() const { return FInstance.get(); }
    // After Run: the configuration and the texts; null once taken.
    Configuration* configuration() const { return FConfig.get(); }
    InterfaceTexts* texts() const { return FTexts.get(); }

    std::unique_ptr<Configuration> takeConfiguration() { return std::move(FConfig); }
    std::unique_ptr<InterfaceTexts> takeTexts() { return std::move(FTexts); }
    std::unique_ptr<SingleInstance> takeInstance() { return std::move(FInstance); }

    // The request a command line stands for: "--capture", "--append" and
    // "--quick-note" do what the hot keys do; anything else is activate.
    static RequestCommand requestFromArguments(const QStringList& arguments);

    // The interface language of a first start: Chinese where the system code page
    // would be Simplified Chinese, English everywhere else.
    static bool isChinese(const QLocale& locale);

private:
    // Finishes or undoes a password change a killed program left, before any body is read.
    void endPasswordChange(const QString& savedDigest);

    Prompter& FPrompter;
    Options FOptions;
    AppFolders FFolders;
    InstallKind FInstallKind = InstallKind::Package;
    QString FTitle;
    QString FError;
    ConfigOrigin FOrigin = ConfigOrigin::New;
    std::unique_ptr<SingleInstance> FInstance;
    std::unique_ptr<Configuration> FConfig;
    std::unique_ptr<InterfaceTexts> FTexts;
};
