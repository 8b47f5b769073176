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

struct RequestResult;

// The one line a desktop shortcut's command prints when the running copy did not
// carry it out: nothing came of it (its own words), or it refused or did not answer.
QString ShortcutFailureText(RequestCommand command, const RequestResult& result);

// The program entry up to the main window: one copy per user and data folder, folders (with what a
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
        // How long a desktop shortcut waits for the running copy to carry it out: a
        // capture waits for the program in front to copy (ClipboardWatcher::kCopyTimeoutMs).
        int shortcutTimeoutMs = 10000;
        // What a second start asks of the running copy: activate (the notice that it
        // already runs only when it did not come forward), or a desktop shortcut's
        // capture, append or quicknote, handed over without a word.
        RequestCommand request = RequestCommand::Activate;
        // Skins the notice of a second start with the running copy's skin; unset: plain.
        std::function<void(const QString& skinName)> applySkin;
        // Leftovers of killed saves and restores older than this are removed; invalid:
        // a minute before now.
        QDateTime leftoverCutoff;
        // The folder of external editing's files; empty: PrivateEditFolder().
        QString editFolder;
        // How long the start waits for jotctl to let go of the data folder.
        int dataLockTimeoutMs = 10000;
        // dpkg's database of installed files; empty: the system's (InstallKindOf).
        QString dpkgInfoFolder;
    };

    enum class Outcome {
        Run,               // go on to the main window
        Refused,           // another copy runs and did what was asked; exit 0
        RunningFailed,     // another copy runs but did not carry the request out; `error()` says why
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
    // "--quick-note" do what the hot keys do; anything else is activate (unknown
    // options are refused earlier, see CommandLine.h).
    static RequestCommand requestFromArguments(const QStringList& arguments);

    // The interface language of a first start: Chinese where the system code page
    // would be Simplified Chinese, English everywhere else.
    static bool isChinese(const QLocale& locale);

private:
    // A copy already runs (at `socket`): hands it the request, or brings it forward
    // with the notice that it runs.
    Outcome handOver(const QString& socket, bool chineseLocale);
    // Takes the data folder's lock for as long as this copy runs (the instance keeps
    // it), waiting for a jotctl command to end; Refused when another copy holds it.
    Outcome lockDataFolder(bool chineseLocale);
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
