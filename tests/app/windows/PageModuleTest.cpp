/*
 * Tests for TextModule, which links the notes page to the session: it builds and saves the editor
 * list, places the page inside a container and passes tray, hot key and drop entries to the page.
 * It also applies the rule for when clipboard changes become notes. The fixture builds a Session
 * in a temporary folder with a FakePlatform. The module's editor finder is replaced so that it
 * reports either one fixed program or none. RecordingPage logs each call it receives, so a test
 * can check the exact order in which the module reaches the page.
 */
#include "app/windows/PageModule.h"

#include "TestSupport.h"
#include "app/Session.h"
#include "notes/EditorTable.h"
#include "notes/ui/NotesPageEntry.h"
#include "FakePlatform.h"
#include "store/TDataTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Records what the module asks of the notes page.
class RecordingPage : public NotesPageEntry {
public:
    // Each overridden entry appends its name, with its arguments where it has any, so a test can
    // compare the whole sequence at once.
    QStringList calls;
    // LockMayCount returns this flag, so a test can change it and see whether the module passes
    // the page's answer through.
    bool lockMayCount = true;

    void RefreshInteface() override { calls << "RefreshInteface"; }
    void RefreshSkin() override { calls << "RefreshSkin"; }
    void RefreshIdle() override { calls << "RefreshIdle"; }
    bool Save(QStringList*) override {
        calls << "Save";
        return true;
    }
    void SetAutoCapture(bool on) override { calls << QStringLiteral("SetAutoCapture %1").arg(on); }
    void CreateFromClipboard() override { calls << "CreateFromClipboard"; }
    void QuickNotes() override { calls << "QuickNotes"; }
    void CaptureByHK(int mode, const QString& text, const QString& title) override {
        calls << QStringLiteral("CaptureByHK %1 [%2] [%3]").arg(mode).arg(text, title);
    }
    void CreateFromTextFiles(const QStringList& files) override {
        calls << "CreateFromTextFiles " + files.join('|');
    }
    void CloseSubForms() override { calls << "CloseSubForms"; }
    bool LockMayCount() const override { return lockMayCount; }
    void FocusList() override { calls << "FocusList"; }
};

class TextModuleTest : public testing::Test {
protected:
    // Every test gets a fresh session, so config changes and saved files never carry over from one
    // test to the next.
    void SetUp() override { session = makeSession(); }

    // The raw pointer is taken before ownership moves into the options, so tests can still drive
    // the platform later, for example with copyFromOutside.
    std::unique_ptr<Session> makeSession() {
        Session::Options options = Session::Options::inFolder(dir.path());
        auto platform = std::make_unique<FakePlatform>();
        fake = platform.get();
        options.platform = std::move(platform);
        return std::make_unique<Session>(std::move(options));
    }
    std::unique_ptr<TextModule> makeModule(const QString& editor = QStringLiteral("/usr/bin/mousepad")) {
        // The lambda reads `loaded` each time it is called, not once, so a test can flip that flag
        // after the module exists.
        auto module = std::make_unique<TextModule>(*session, [this] { return loaded; });
        // An empty editor string stands for "nothing installed" and yields no choices; otherwise
        // there is one choice, named by language text 7/78.
        module->FindEditors = [this, editor] {
            return editor.isEmpty() ? QList<EditorChoice>()
                                    : QList<EditorChoice>{{session->texts().GetLangText(7, 78), editor}};
        };
        return module;
    }
    QString editorFile() const { return session->folders().data + "EdiText.dat"; }

    // The folder is declared before the session, so it is created before the session and removed
    // after it; the session writes its files into it.
    QTemporaryDir dir;
    FakePlatform* fake = nullptr;
    std::unique_ptr<Session> session;
    bool loaded = true;
    RecordingPage page;
};

// The default list's own order decides the result, not the order of the installed names. With
// kate, mousepad and featherpad installed, mousepad comes first in the default list, so the result
// is /bin/mousepad. With nothing installed, the result is an empty string.
TEST(DefaultEditor, FirstInstalledOfTheListWins) {
    EXPECT_EQ(DefaultEditorPrograms(),
              (QStringList{"gedit", "mousepad", "kate", "xed", "gnome-text-editor", "featherpad"}));
    const struct {
        QStringList installed;
        QString found;
    } cases[] = {
        {{}, ""},
        {{"featherpad"}, "/bin/featherpad"},
        {{"kate", "mousepad", "featherpad"}, "/bin/mousepad"},
        {{"gedit", "xed"}, "/bin/gedit"},
    };
    for (const auto& c : cases) {
        const auto find = [&](const QString& name) {
            return c.installed.contains(name) ? "/bin/" + name : QString();
        };
        EXPECT_EQ(FindDefaultEditor(find), c.found) << c.installed.join(',').toStdString();
    }
}

// In Chinese, finding an editor leaves the English flag off. Row 0 is the choose entry with no
// program, row 1 is the found editor, and the chosen property points at row 1.
TEST_F(TextModuleTest, InitCreatesTheEditorListWithTheFoundEditorChosen) {
    session->config().SetLanguage(LangChinese);
    auto module = makeModule();
    module->init();
    EXPECT_FALSE(session->config().ModuleBool(mnText, tcEnglish));
    TDataTable* editors = module->editorTable();
    ASSERT_NE(editors, nullptr);
    ASSERT_EQ(editors->ItemCount(), 2);
    EXPECT_EQ(editors->Items(0)->Items(ecName)->Text(), session->texts().GetLangText(7, 77));
    EXPECT_EQ(editors->Items(0)->Items(ecProgram)->Text(), "");
    EXPECT_EQ(editors->Items(1)->Items(ecName)->Text(), session->texts().GetLangText(7, 78));
    EXPECT_EQ(editors->Items(1)->Items(ecProgram)->Text(), "/usr/bin/mousepad");
    EXPECT_EQ(editors->Props(EditorChosenProp)->Value(), 1);

    // Saved at destruction and read back as it was, not rebuilt.
    QString error;
    ASSERT_TRUE(module->saveTables(&error)) << error.toStdString();
    ASSERT_TRUE(QFile::exists(editorFile()));
    // The program path contains a space, a comma and a pipe, to show that such characters survive
    // the save and the reload unchanged.
    editors->Items(1)->Items(ecProgram)->SetText("/opt/edit me,now|x");
    ASSERT_TRUE(module->saveTables(&error));
    // This module finds no editors but still ends up with two rows, which shows the list was read
    // back from the file and not rebuilt.
    auto again = makeModule(QString());
    again->init();
    EXPECT_EQ(again->editorTable()->ItemCount(), 2);
    EXPECT_EQ(again->editorTable()->Items(1)->Items(ecProgram)->Text(), "/opt/edit me,now|x");
}

TEST_F(TextModuleTest, WithoutAnInstalledEditorOnlyTheChooseEntryRemains) {
    auto module = makeModule(QString());
    module->init();
    // With no editor found, the English flag is set, only the choose row is built, and the chosen
    // index is -1.
    EXPECT_TRUE(session->config().ModuleBool(mnText, tcEnglish));
    ASSERT_EQ(module->editorTable()->ItemCount(), 1);
    EXPECT_EQ(module->editorTable()->Props(EditorChosenProp)->Value(), -1);
}

TEST_F(TextModuleTest, UnreadableEditorListIsNeverWrittenOver) {
    // Something in its place that cannot be read as a file (permissions do not stop root).
    ASSERT_TRUE(QDir().mkpath(editorFile()));
    ASSERT_TRUE(WriteFileBytes(editorFile() + "/inside", "kept"));
    auto module = makeModule();
    module->init();
    EXPECT_EQ(module->editorTable()->ItemCount(), 2); // defaults, in memory only
    QString error;
    // Saving still reports success and leaves the directory and its contents untouched.
    EXPECT_TRUE(module->saveTables(&error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(editorFile()).isDir());
    EXPECT_EQ(ReadFileBytes(editorFile() + "/inside"), "kept");
}

TEST_F(TextModuleTest, PageSitsOnePixelInsideTheContainerAndFollowsIt) {
    QWidget container;
    container.resize(400, 300);
    auto module = makeModule();
    module->init();
    module->create(&container);
    ASSERT_NE(module->page(), nullptr);
    EXPECT_EQ(module->page()->parentWidget(), &container);
    // The page is inset by one pixel on every side: a 400x300 container gives (1,1,398,298).
    EXPECT_EQ(module->page()->geometry(), QRect(1, 1, 398, 298));
    container.resize(250, 180);
    module->resize();
    EXPECT_EQ(module->page()->geometry(), QRect(1, 1, 248, 178));
    // A 1x1 container leaves a zero-size page at (1,1).
    EXPECT_EQ(TextModule::pageGeometry(QSize(1, 1)), QRect(1, 1, 0, 0));
    module->destroy();
    EXPECT_EQ(module->page(), nullptr);
    // destroy also removes the child widget named frmText from the container.
    EXPECT_EQ(container.findChild<QWidget*>(QStringLiteral("frmText")), nullptr);
}

TEST_F(TextModuleTest, OffersTheClipboardAndQuickNoteItemsOnly) {
    auto module = makeModule();
    NullModule other;
    for (int feature = 0; feature <= 21; ++feature) {
        // Only features 1 to 3 are offered; NullModule offers none of 0 to 21.
        EXPECT_EQ(module->featureTest(feature), feature >= 1 && feature <= 3) << feature;
        EXPECT_FALSE(other.featureTest(feature)) << feature;
    }
    session->config().SetWatchClipboard(true);
    // Feature 1 follows the watch-clipboard setting. Feature 2 becomes true only after an outside
    // copy.
    EXPECT_TRUE(module->featureState(1));
    EXPECT_FALSE(module->featureState(2));
    fake->copyFromOutside("text");
    EXPECT_TRUE(module->featureState(2));
}

TEST_F(TextModuleTest, TrayHotKeyAndDropEntriesReachThePage) {
    auto module = makeModule();
    module->init();
    // setActions attaches the recording page, so every entry after this point should reach it.
    module->setActions(&page);
    module->watchClipboard(true);
    EXPECT_TRUE(session->config().WatchClipboard());
    module->watchClipboard(false);
    EXPECT_FALSE(session->config().WatchClipboard());
    module->createFromClipboard();
    module->quickNote();
    module->captureByHotKey(1);
    module->droppedFiles({"/tmp/b.txt", "/tmp/a.txt"});
    // An empty drop produces no call, which is why the expected list holds only one
    // CreateFromTextFiles.
    module->droppedFiles({});
    module->refreshTexts();
    module->refreshSkin();
    module->idle();
    module->focus();
    module->close();
    EXPECT_EQ(page.calls,
              (QStringList{"SetAutoCapture 1", "SetAutoCapture 0", "CreateFromClipboard", "QuickNotes",
                           "CaptureByHK 1 [] []", "CreateFromTextFiles /tmp/b.txt|/tmp/a.txt",
                           "RefreshInteface", "RefreshSkin", "RefreshIdle", "FocusList", "CloseSubForms"}));
    // None of these entries joins the session clipboard; the later clipboard test joins it
    // explicitly.
    EXPECT_FALSE(session->clipboard().joined());
    EXPECT_TRUE(module->lockMayCount());
    page.lockMayCount = false;
    EXPECT_FALSE(module->lockMayCount());
}

TEST_F(TextModuleTest, WithoutAPageEveryEntryIsHarmless) {
    // No page is ever attached, so each call must return its default: save and canClose succeed
    // and lockMayCount is true.
    auto module = makeModule();
    module->init();
    QStringList errors;
    EXPECT_TRUE(module->save(&errors));
    module->createFromClipboard();
    module->captureByHotKey(0);
    module->droppedFiles({"/tmp/x"});
    module->closeSubForms();
    EXPECT_TRUE(module->lockMayCount());
    EXPECT_TRUE(module->canClose());
}

// The clipboard rule as the page sees it: own copies skipped once, outside copies
// captured only when loaded and watching.
TEST_F(TextModuleTest, OutsideCopiesBecomeNotesOnlyWhenLoadedAndWatching) {
    auto module = makeModule();
    module->init();
    module->setActions(&page);
    // The clipboard is joined before the cases run, so changes made through the session or from
    // outside reach the module.
    session->clipboard().join();
    const struct {
        bool loaded, watching, own;
        bool captured;
    } cases[] = {
        {true, true, false, true},
        {false, true, false, false},
        {true, false, false, false},
        {true, true, true, false},
    };
    for (const auto& c : cases) {
        loaded = c.loaded;
        session->config().SetWatchClipboard(c.watching);
        page.calls.clear();
        // An own copy goes through the session clipboard, while an outside copy comes from the
        // fake platform.
        if (c.own)
            session->clipboard().setText("ours");
        else
            fake->copyFromOutside("theirs");
        EXPECT_EQ(page.calls.contains("CreateFromClipboard"), c.captured) << c.loaded << c.watching << c.own;
        // After every change, own or outside, the ignore flag is clear again, so an own copy is
        // skipped just once.
        EXPECT_FALSE(session->clipboard().IgnoreNextChange());
    }
}

TEST_F(TextModuleTest, LanguageFontResetSuitsTheLanguage) {
    auto module = makeModule();
    const struct {
        int language;
        const char* font;
        int size;
    } cases[] = {{LangChinese, "微软雅黑", 10}, {LangEnglish, "Tahoma", 11}};
    for (const auto& c : cases) {
        // The language must be set before the reset, because the font and size written depend on
        // it.
        session->config().SetLanguage(c.language);
        module->languageFontReset();
        EXPECT_EQ(session->config().ModuleText(mnText, tcEditorFont), QString::fromUtf8(c.font));
        EXPECT_EQ(session->config().ModuleValue(mnText, tcEditorFontSize), c.size);
    }
}

} // namespace
