// editor_demo [style.qss] [find|external]: the note editor over a sample note in a
// temporary data folder, styled with a skin's style sheet.
#include "controls/WorkAreaFit.h"
#include "config/Configuration.h"
#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "notes/ExternalEditors.h"
#include "notes/NotesStore.h"
#include "notes/ui/EditorHost.h"
#include "notes/ui/TfrmTextEdit.h"
#include "notes/ui/TextEditLauncher.h"
#include "store/TDataTable.h"
#include "util/FileUtils.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    WorkAreaFit::install(); // as the program does
    const QStringList args = app.arguments();
    // With a first argument, that file's contents become the application style sheet; a file that
    // cannot be opened leaves Qt's default look.
    if (args.size() > 1) {
        QFile sheet(args[1]);
        if (sheet.open(QIODevice::ReadOnly))
            app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    // The second argument picks the mode: "find" or "external". Past the end of the list, value()
    // gives an empty string, so with no mode the editor is simply shown.
    const QString mode = args.value(2);

    QTemporaryDir dir;
    InterfaceTexts texts;
    // A third argument of "zh" loads the Chinese texts; any other value, or none, loads English.
    texts.Load(args.value(3) == QLatin1String("zh") ? LangChinese : LangEnglish);
    BasicNotesEnvironment env(QStringLiteral("Ab3dE5gH"), DateTimeFormat(),
                              [&texts](int n) { return texts.GetLangText(7, n); });
    FixedUnlockKey unlock;
    NotesStore store(dir.path() + QStringLiteral("/Data/"), env, unlock);
    store.Open();
    const QString source = dir.path() + QStringLiteral("/list.txt");
    // The file is written before the note is created, so the path handed to CreateText names a
    // file that exists.
    WriteUtf8File(source, QStringLiteral("Shopping list"));
    store.CreateText(
        QStringLiteral("Shopping list\n- bread\n- cheese\n- apples\n\nSee www.example.com for the "
                       "opening hours.\nCall back about the apples tomorrow."),
        store.TypeIndex(), source, 0, QStringLiteral("Opening hours - Corner Shop - Web Browser"),
        QStringLiteral("Shopping list"));
    Configuration config;
    TDataTable editors;
    ExternalEditors(editors).FillDefaults(texts.GetLangText(7, 77), texts.GetLangText(7, 78),
                                          QStringLiteral("/bin/sleep"));
    EditorHost host;
    TextEditLauncher launcher(store, env, config, texts, editors, host);
    // Opens the note created above, row 0 of the store's current type index, with an empty
    // rectangle.
    launcher.OpenNote(store.TypeIndex(), 0, QRect());
    TfrmTextEdit* editor = launcher.Editor();
    if (mode == QLatin1String("find")) {
        editor->findChild<QToolButton*>(QStringLiteral("sbFind"))->setChecked(true);
    } else if (mode == QLatin1String("external")) {
        // The launcher ignores the program and arguments it is given and always starts /bin/sleep
        // 20. The editor's external edit then has a process that runs for about twenty seconds.
        editor->ExternalRun().SetLauncher([](const QString&, const QStringList&) {
            return StartProcess(QStringLiteral("/bin/sleep"), {QStringLiteral("20")});
        });
        editor->StartExternalEdit();
    }
    editor->move(20, 20);
    // The window stays up until the event loop ends; store, dir and launcher live until then.
    return app.exec();
}
