// Shows the settings dialog (both tabs), the password window (with its wrong-password
// notice) and the sound chooser under a skin, over a throwaway data folder.
//
//   lock_preview [--skin NAME] [--english]
//
// The windows stay open: run it under Xvfb with a window manager and take a screenshot.

#include "controls/WorkAreaFit.h"
#include "app/windows/TfrmOption.h"
#include "app/windows/TfrmPassword.h"
#include "app/windows/WidgetPrompter.h"
#include "app/Session.h"
#include "app/SkinTable.h"
#include "app/windows/TfrmTimerWave.h"
#include "config/Config.h"
#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "FakePlatform.h"
#include "store/TDataTable.h"

#include <QApplication>
#include <QLabel>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    WorkAreaFit::install(); // as the program does
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QString skinName = "Cool";
    bool english = false;
    const QStringList args = app.arguments();
    // Options that take a value are read only when a value follows them; unknown arguments are
    // skipped.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--skin" && i + 1 < args.size())
            skinName = args[++i];
        else if (args[i] == "--english")
            english = true;
    }

    SkinTable skins(QStringLiteral(JOT_BIN_DIR "/"));
    QString error;
    if (!skins.load(&error))
        std::fprintf(stderr, "%s\n", qPrintable(error));
    TDataTable skinConfig;
    skinConfig.SetPropCount(ConfigPropCount);
    // The skin goes into a scratch table; a failure is only printed, and the program shows
    // whichever skin is current.
    if (skins.apply(skinName, skinConfig, &error) != SkinTable::Applied::Yes)
        std::fprintf(stderr, "skin %s not applied %s\n", qPrintable(skinName), qPrintable(error));
    app.setStyleSheet(skins.current().styleSheet);

    // The temporary folder is removed when dir is destroyed. That happens after session, which was
    // declared later and so is destroyed first.
    QTemporaryDir dir;
    // The platform and texts are owned by options and moved into the session below, so options
    // must not be used after that move.
    Session::Options options = Session::Options::inFolder(dir.path());
    options.platform = std::make_unique<FakePlatform>();
    options.texts = std::make_unique<InterfaceTexts>();
    options.texts->Load(english ? LangEnglish : LangChinese);
    Session session(std::move(options));
    // The language is set on the config before Open, so the opened session starts with it.
    session.config().SetLanguage(english ? LangEnglish : LangChinese);
    session.Open();
    // Three empty sound files are created in the user's Media/Timer folder. Opening with WriteOnly
    // creates each file, and only their names matter, so the sound chooser has entries to list.
    QDir().mkpath(session.folders().user + "Media/Timer");
    for (const char* name : {"chime.wav", "bell.wav", "drops.wav"}) {
        QFile f(session.folders().user + "Media/Timer/" + name);
        f.open(QIODevice::WriteOnly);
    }
    // bell.wav, one of the names just created, is written into cell 0 of config row 8 before the
    // chooser is built.
    session.config().Table().Items(8)->Items(0)->SetText("bell.wav");

    WidgetPrompter prompter;
    TfrmOption general(session, prompter);
    // Two settings windows are built from the same session, each switched to a different page of
    // the tab widget named "pgOptions".
    general.findChild<QTabWidget*>("pgOptions")->setCurrentIndex(0);
    TfrmOption text(session, prompter);
    text.findChild<QTabWidget*>("pgOptions")->setCurrentIndex(1);
    TfrmPassword password(session.texts());
    password.setWindowTitle(session.texts().GetLangText(12, 50));
    password.showWrongPassword();
    TfrmTimerWave sounds(session, prompter);

    // Each window is shown before the next one is placed from its frameGeometry, which includes
    // the window-manager frame only once the window is shown.
    general.show();
    general.move(10, 30);
    text.show();
    text.move(general.frameGeometry().right() + 12, 30);
    password.show();
    password.move(10, general.frameGeometry().bottom() + 12);
    sounds.show();
    sounds.move(password.frameGeometry().right() + 12, general.frameGeometry().bottom() + 12);
    // The session is closed only after the event loop ends, while its temporary folder still
    // exists.
    const int code = app.exec();
    session.Close();
    return code;
}
