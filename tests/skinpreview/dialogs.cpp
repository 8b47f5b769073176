// Shows the small dialogs of the main window under a skin: the confirmation dialog in
// its two layouts, the list-colour dialog and the About box.
//
//   dialog_preview [--skin NAME] [--english] [--grab FILE.png]
//
// Without --grab the dialogs stay open (run it under Xvfb and take a screenshot); with
// it, they are drawn side by side into FILE.png and the program ends.

#include "controls/WorkAreaFit.h"
#include "app/windows/AboutBox.h"
#include "app/windows/TfrmCommon.h"
#include "app/Global.h"
#include "app/windows/WidgetPrompter.h"
#include "app/SkinTable.h"
#include "config/Config.h"
#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "notes/ui/TfrmRemindConfirm.h"
#include "FakePlatform.h"
#include "store/TDataTable.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    WorkAreaFit::install(); // as the program does
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QString skinName = "Cool";
    QString grab;
    bool english = false;
    const QStringList args = app.arguments();
    // Scanning starts at 1 to skip the program name; an option that takes a value is read only
    // when one follows it, so a trailing "--skin" or "--grab" with nothing after it is ignored.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--skin" && i + 1 < args.size())
            skinName = args[++i];
        else if (args[i] == "--grab" && i + 1 < args.size())
            grab = args[++i];
        else if (args[i] == "--english")
            english = true;
    }

    // The skin table is read from the build's binary folder; a failed load is only printed, so the
    // dialogs still appear.
    SkinTable skins(QStringLiteral(JOT_BIN_DIR "/"));
    QString error;
    if (!skins.load(&error))
        std::fprintf(stderr, "%s\n", qPrintable(error));
    TDataTable config;
    config.SetPropCount(ConfigPropCount);
    // The skin is applied into a scratch config table sized to ConfigPropCount. Any result other
    // than Applied::Yes is printed, and the program goes on with whatever skins.current() then
    // holds.
    if (skins.apply(skinName, config, &error) != SkinTable::Applied::Yes)
        std::fprintf(stderr, "skin %s not applied %s\n", qPrintable(skinName), qPrintable(error));
    // The style sheet is set on the application as a whole, so it reaches every dialog built
    // below.
    app.setStyleSheet(skins.current().styleSheet);

    InterfaceTexts texts;
    texts.Load(english ? LangEnglish : LangChinese);

    TfrmRemindConfirm lock(texts, !english);
    lock.AdjustLayout(RemindConfirmLayout::LockExplanation());
    lock.setMessage(texts.GetLangText(7, 30));
    TfrmRemindConfirm backup(texts, !english);
    backup.AdjustLayout(RemindConfirmLayout::BackupReminder());
    backup.setMessage(texts.GetLangText(0, 85) + " 21 " + texts.GetLangText(0, 86));

    WidgetPrompter prompter;
    TfrmCommon colours(skins, prompter, texts.GetLangText(0, 120));

    FakePlatform platform;
    AboutBox about({texts.GetLangText(0, 120), ProgramVersion, "http://www.jotfolio.example",
                    "http://www.jotfolio.example/index.php?hl=0&nm=donate", texts.GetLangText(0, 22),
                    texts.GetLangText(0, 30), texts.GetLangText(12, 38)},
                   platform);

    // The order of this list sets the left-to-right order, both on screen and in the picture.
    const QList<QDialog*> dialogs{&lock, &backup, &colours, &about};
    int x = 10;
    for (QDialog* dialog : dialogs) {
        dialog->move(x, 10);
        dialog->show();
        // Each next dialog starts 10 px right of the previous frame; for example, a first dialog
        // 300 px wide puts the second at x = 320.
        x += dialog->frameGeometry().width() + 10;
    }
    if (grab.isEmpty())
        return app.exec();

    // Pending events are handled before grab() so that the shown dialogs are laid out and polished
    // when they are drawn.
    app.processEvents();
    int width = 10;
    int height = 0;
    QList<QPixmap> pictures;
    for (QDialog* dialog : dialogs) {
        pictures << dialog->grab();
        // The width keeps a 10 px margin at the left and a 10 px gap after each picture; pictures
        // 300 and 200 wide give 10 + 310 + 210 = 530.
        width += pictures.last().width() + 10;
        height = std::max(height, pictures.last().height());
    }
    // The 20 extra pixels give 10 above and 10 below the tallest dialog.
    QPixmap out(width, height + 20);
    out.fill(Qt::darkGray);
    QPainter painter(&out);
    int left = 10;
    for (const QPixmap& picture : pictures) {
        painter.drawPixmap(left, 10, picture);
        left += picture.width() + 10;
    }
    painter.end();
    // A failed save is the only case that ends with exit code 1.
    if (!out.save(grab)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(grab));
        return 1;
    }
    return 0;
}
