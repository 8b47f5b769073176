#pragma once

#include "app/Global.h"
#include "app/Prompter.h"
#include "app/SingleInstance.h"
#include "config/Config.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <memory>

// The program entry up to the main window: one copy per user, folders, configuration
// (loaded, repaired or created, then upgraded), interface texts, a waiting update and
// the program date format. Window-free; every outside influence is an option.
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
    };

    enum class Outcome {
        Run,               // go on to the main window
        Refused,           // another copy runs; exit 0
        HandedToInstaller, // the update installer runs; exit 0
        Failed,            // nothing usable; `error()` says why
    };

    Startup(Prompter& prompter, Options options);

    Outcome run();

    const AppFolders& folders() const { return FFolders; }
    QString applicationTitle() const { return FTitle; }
    ConfigOrigin configOrigin() const { return FOrigin; }
    QString error() const { return FError; }
    // The lock and socket of the running copy; null when the check was skipped.
    SingleInstance* instance() const { return FInstance.get(); }

    static bool isChinese(const QLocale& locale) { return locale.language() == QLocale::Chinese; }

private:
    Prompter& FPrompter;
    Options FOptions;
    AppFolders FFolders;
    QString FTitle;
    QString FError;
    ConfigOrigin FOrigin = ConfigOrigin::New;
    std::unique_ptr<SingleInstance> FInstance;
};
