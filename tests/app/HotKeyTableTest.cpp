/*
 * Tests the hot-key table, whose rows hold an enabled flag, a modifier, a key and a registration
 * id, registered with a fake platform that can report a key as taken elsewhere. registerAll
 * repairs and fills the rows before registering them, and setEnabled and setKey change one row
 * while keeping its registration in step. Key presses and dispatch run the capture or quick-note
 * handler, with a guard against nested captures. The table is saved enciphered and reloaded
 * through loadAndRegisterAll, which falls back to the defaults for a file it cannot use.
 */
#include "app/HotKeyTable.h"

#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "platform/ClipboardWatcher.h"
#include "FakePlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

constexpr int Ctrl = Platform::ModCtrl;
constexpr int CtrlAlt = Platform::ModCtrl | Platform::ModAlt;

class HotKeyTableTest : public testing::Test {
protected:
    void SetUp() override {
        // Renders a text id as <group/number>, so reports can be compared without loading language
        // texts.
        table.LangText = [](TextId id) { return QStringLiteral("<%1/%2>").arg(id.group).arg(id.number); };
        table.OnInformation = [this](const QString& text) { boxes << text; };
        table.OnCapture = [this](int mode) { captures << mode; };
        table.OnQuickNote = [this] { ++quickNotes; };
    }

    // Fills the table as a loaded file would.
    void load(const QStringList& rows) {
        for (const QString& row : rows)
            table.Table()->AddItem(row);
    }
    // A row as stored: enabled (-1 on, 0 off), modifier, key code and registration id, separated
    // by commas.
    QString row(int index) { return table.Table()->Items(index)->ToString(true); }
    // The id the fake platform handed out under the row's registration name.
    quint32 id(int row) { return platform.hotKeyId(HotKeyTable::IdName(row)); }

    FakePlatform platform;
    // The file is enciphered with this key, and a table built with another key cannot read it
    // back.
    HotKeyTable table{platform, QStringLiteral("k3y")};
    QStringList boxes;
    QList<int> captures;
    int quickNotes = 0;
};

TEST_F(HotKeyTableTest, NewFileGetsTenRowsAndTheThreeDefaultKeysRegistered) {
    table.registerAll();
    // An empty table is filled to the full row count. Rows 0 to 2 are stored with key codes 49, 50
    // and 81, the characters 1, 2 and Q pressed in the tests.
    ASSERT_EQ(table.Table()->ItemCount(), HotKeyTable::RowCount);
    // Ctrl+Alt: Ctrl alone would take quit and tab switching from every program.
    EXPECT_EQ(row(0), QStringLiteral("-1,3,49,%1").arg(id(0)));
    EXPECT_EQ(row(1), QStringLiteral("-1,3,50,%1").arg(id(1)));
    EXPECT_EQ(row(2), QStringLiteral("-1,3,81,%1").arg(id(2)));
    // The remaining rows are off, with no key and no id.
    for (int r = 3; r < HotKeyTable::RowCount; ++r)
        EXPECT_EQ(row(r), "0,3,0,0") << r;
    EXPECT_EQ(platform.registeredIds().size(), 3);
    EXPECT_TRUE(platform.pressKey(CtrlAlt, 'Q'));
    EXPECT_EQ(quickNotes, 1);
    EXPECT_TRUE(table.conflictReport().isEmpty());
}

TEST_F(HotKeyTableTest, StartForcesRowsZeroToTwoOnAndKeepsTheKeysOfAnExistingFile) {
    // Row 1 as files of earlier versions hold it (Ctrl alone); row 0 with Shift alone,
    // which would take the key from every program.
    load({"0,4,55,0", "0,2,0,0", "-1,1,87,0", "0,3,0,0", "0,3,0,0", "-1,3,69,0", "0,1,70,0", "0,3,0,0",
          "0,3,0,0", "0,3,0,0"});
    table.registerAll();
    // Row 0 is forced on, with its Shift replaced by Ctrl+Alt while key 7 stays. Row 1 is forced
    // on, keeps Ctrl and gets the default key 2.
    EXPECT_EQ(row(0), QStringLiteral("-1,3,55,%1").arg(id(0)));
    EXPECT_EQ(row(1), QStringLiteral("-1,2,50,%1").arg(id(1)));
    EXPECT_EQ(row(2), QStringLiteral("-1,1,87,%1").arg(id(2)));
    EXPECT_EQ(row(5), QStringLiteral("-1,3,69,%1").arg(id(5)));
    // Rows past 2 keep their own enabled flag, so row 6 stays off and unregistered.
    EXPECT_EQ(row(6), "0,1,70,0");
    EXPECT_TRUE(platform.pressKey(CtrlAlt, '7'));
    EXPECT_TRUE(platform.pressKey(Ctrl, '2'));
    EXPECT_TRUE(platform.pressKey(Platform::ModAlt, 'W'));
    EXPECT_TRUE(platform.pressKey(CtrlAlt, 'E'));
    EXPECT_FALSE(platform.pressKey(Platform::ModAlt, 'F'));
    // Rows 0 and 1 capture with modes 0 and 1, and row 2 runs the quick note. Row 5 adds to
    // neither.
    EXPECT_EQ(captures, (QList<int>{0, 1}));
    EXPECT_EQ(quickNotes, 1);
}

TEST_F(HotKeyTableTest, DamagedFileIsRepairedInsteadOfRaising) {
    // The rows are a non-numeric enabled flag, a non-numeric modifier with a stale id, an empty
    // row, and a row with a single field.
    load({"x,2", "-1,y,50,77", "", "1"});
    ASSERT_NO_THROW(table.registerAll());
    ASSERT_EQ(table.Table()->ItemCount(), HotKeyTable::RowCount);
    // Row 0 keeps its readable modifier 2 and gets the default key. Row 1 gets the default
    // modifier and a fresh id in place of 77.
    EXPECT_EQ(row(0), QStringLiteral("-1,2,49,%1").arg(id(0)));
    EXPECT_EQ(row(1), QStringLiteral("-1,3,50,%1").arg(id(1)));
    // Enabled but without a key: the registration fails and switches it off.
    EXPECT_EQ(row(3), QStringLiteral("0,3,0,%1").arg(id(3)));
    // Rows missing from the file are filled in switched off.
    EXPECT_EQ(row(9), "0,3,0,0");
}

TEST_F(HotKeyTableTest, KeyTakenAtStartIsSwitchedOffAndReported) {
    platform.takeKey(CtrlAlt, '1');
    platform.takeKey(CtrlAlt, 'Q');
    table.registerAll();
    // Row 0 is switched off because its key was taken.
    EXPECT_EQ(table.Table()->Items(0)->Items(0)->StoredText(), "0");
    EXPECT_FALSE(platform.isRegistered(id(0)));
    EXPECT_TRUE(platform.isRegistered(id(1)));
    // The report is the header text, then one line per taken key, then the closing text.
    EXPECT_EQ(table.conflictReport(), "<12/108>\nCtrl+Alt+1\nCtrl+Alt+Q\n<12/109>");
}

TEST_F(HotKeyTableTest, UnregisterAllReleasesEveryKeyAndClearsTheIds) {
    table.registerAll();
    table.setKey(5, 'r');
    table.setEnabled(5, true);
    table.unregisterAll();
    // Every registration is released and every id reset to 0, while the enabled flags and keys
    // stay, as row 5 shows.
    EXPECT_TRUE(platform.registeredIds().isEmpty());
    for (int r = 0; r < HotKeyTable::RowCount; ++r)
        EXPECT_EQ(table.Table()->Items(r)->Items(3)->StoredText(), "0") << r;
    EXPECT_EQ(row(5), "-1,3,82,0");
}

TEST_F(HotKeyTableTest, SavedTableComesBackWithItsKeysAndNoStaleIds) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Hotkey.dat");
    ASSERT_FALSE(QFile::exists(file));
    // A missing file loads as the defaults and counts as success.
    EXPECT_TRUE(table.loadAndRegisterAll(file));
    // setKey returns the key it stored, in upper case.
    EXPECT_EQ(table.setKey(2, 'n'), 'N');
    table.setEnabled(1, false);
    table.setKey(7, 'p');
    table.setEnabled(7, true);
    ASSERT_TRUE(table.unregisterAllAndSave());
    EXPECT_TRUE(platform.registeredIds().isEmpty());
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Row 7's stored key would appear in plain text as "80,", so its absence shows the file is
    // enciphered.
    EXPECT_FALSE(raw.readAll().contains("80,")) << "stored enciphered";

    FakePlatform next;
    HotKeyTable reloaded(next, QStringLiteral("k3y"));
    EXPECT_TRUE(reloaded.loadAndRegisterAll(file));
    // Row 1 was saved off but comes back on, because start forces rows 0 to 2 on. Its id comes
    // from the new platform.
    EXPECT_EQ(reloaded.Table()->Items(1)->ToString(true),
              QStringLiteral("-1,3,50,%1").arg(next.hotKeyId("Tablora_HK_1")));
    EXPECT_EQ(reloaded.Table()->Items(2)->Items(2)->Value(), 'N');
    EXPECT_EQ(reloaded.Table()->Items(7)->ToString(true),
              QStringLiteral("-1,3,80,%1").arg(next.hotKeyId("Tablora_HK_7")));
    EXPECT_TRUE(next.pressKey(CtrlAlt, 'P'));
}

TEST_F(HotKeyTableTest, UnreadableOrForeignFileGivesTheDefaults) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Hotkey.dat");
    QFile junk(file);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Bytes that are not a table written with this key.
    junk.write(QByteArray("\x00\xff garbage|#,,|", 18));
    junk.close();
    ASSERT_NO_THROW(table.loadAndRegisterAll(file));
    ASSERT_EQ(table.Table()->ItemCount(), HotKeyTable::RowCount);
    EXPECT_TRUE(platform.isRegistered(id(0)));
    EXPECT_TRUE(platform.isRegistered(id(2)));

    FakePlatform other;
    HotKeyTable wrongKey(other, QStringLiteral("another key"));
    // Saving leaves a good file, which the other key still cannot read, so row 0 gets the default
    // key 1.
    table.unregisterAllAndSave();
    ASSERT_NO_THROW(wrongKey.loadAndRegisterAll(file));
    EXPECT_EQ(wrongKey.Table()->Items(0)->Items(2)->Value(), '1');
}

TEST_F(HotKeyTableTest, ConflictReportInTheEnglishInterface) {
    InterfaceTexts texts;
    ASSERT_TRUE(texts.Load(LangEnglish));
    // An empty file key, since only the report text matters here.
    HotKeyTable english(platform, QString());
    english.LangText = [&](TextId id) { return texts.GetLangText(id); };
    platform.takeKey(CtrlAlt, '2');
    english.registerAll();
    EXPECT_EQ(english.conflictReport(),
              "These hot keys conflict with other programs and could not be enabled:\n"
              "Ctrl+Alt+2\nYou can change the hot keys in Settings.");
}

TEST_F(HotKeyTableTest, SetEnabledRegistersOrExplainsTheRefusal) {
    table.registerAll();
    // setEnabled returns whether the row ends up registered, so switching a row off gives false.
    EXPECT_FALSE(table.setEnabled(0, false));
    EXPECT_FALSE(platform.isRegistered(id(0)));
    EXPECT_FALSE(platform.pressKey(CtrlAlt, '1'));
    EXPECT_TRUE(table.setEnabled(0, true));
    EXPECT_TRUE(platform.pressKey(CtrlAlt, '1'));
    // Switching on what is on already keeps it on.
    EXPECT_TRUE(table.setEnabled(0, true));
    EXPECT_TRUE(platform.isRegistered(id(0)));
    EXPECT_TRUE(boxes.isEmpty());

    table.setEnabled(1, false);
    platform.takeKey(CtrlAlt, '2');
    // The key is taken, so the row stays off and the refusal text 12/106 is shown.
    EXPECT_FALSE(table.setEnabled(1, true));
    EXPECT_EQ(boxes, QStringList{"<12/106>"});
    EXPECT_EQ(table.Table()->Items(1)->Items(0)->StoredText(), "0");
}

TEST_F(HotKeyTableTest, SetKeyAcceptsAllowedKeysInUpperCase) {
    table.registerAll();
    const struct {
        int typed;
        int accepted;
    } cases[] = {{'q', 'Q'}, {'Z', 'Z'}, {'0', '0'}, {'[', '['},  {'\\', '\\'}, {']', ']'},
                 {'!', 0},   {' ', 0},   {'{', 0},   {0x4E2D, 0}, {0, 0}};
    // Letters are upper-cased, and digits, the brackets and the backslash pass. Other characters,
    // a non-Latin character and 0 return 0.
    for (const auto& c : cases) {
        const QString before = row(2);
        EXPECT_EQ(table.setKey(2, c.typed), c.accepted) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(table.Table()->Items(2)->Items(2)->Value(), c.accepted);
            // Each accepted key replaces row 2's registration, so the new key works at once.
            EXPECT_TRUE(platform.pressKey(CtrlAlt, c.accepted)) << c.typed;
        } else {
            // A refused key leaves the row exactly as it was.
            EXPECT_EQ(row(2), before) << c.typed;
        }
    }
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(HotKeyTableTest, SetKeyOnADisabledRowOnlyStoresItUntilSwitchedOn) {
    table.registerAll();
    table.setEnabled(2, false);
    // The key is stored, but the row stays unregistered until it is switched on.
    EXPECT_EQ(table.setKey(2, 'w'), 'W');
    EXPECT_FALSE(platform.pressKey(CtrlAlt, 'W'));
    EXPECT_TRUE(table.setEnabled(2, true));
    EXPECT_TRUE(platform.pressKey(CtrlAlt, 'W'));
    EXPECT_EQ(quickNotes, 1);
}

// A refused new key must not leave the row showing enabled with its old key unregistered.
TEST_F(HotKeyTableTest, RefusedNewKeyGivesTheRowItsOldKeyBack) {
    table.registerAll();
    platform.takeKey(CtrlAlt, 'E');
    // Ctrl+Alt+E is taken, so setKey returns 0 and shows text 12/107.
    EXPECT_EQ(table.setKey(0, 'e'), 0);
    EXPECT_EQ(boxes, QStringList{"<12/107>"});
    // The old key 1 is registered again under the row's id and still captures.
    EXPECT_EQ(row(0), QStringLiteral("-1,3,49,%1").arg(id(0)));
    EXPECT_TRUE(platform.pressKey(CtrlAlt, '1'));
    EXPECT_EQ(captures, QList<int>{0});
}

TEST_F(HotKeyTableTest, RowIsSwitchedOffWhenItsOldKeyIsGoneToo) {
    table.registerAll();
    platform.takeKey(CtrlAlt, 'E');
    // With setRefuseIds on, the old key is lost as well, and the row ends switched off.
    platform.setRefuseIds(true);
    EXPECT_EQ(table.setKey(0, 'e'), 0);
    EXPECT_EQ(table.Table()->Items(0)->Items(0)->StoredText(), "0");
}

TEST_F(HotKeyTableTest, DispatchRunsTheActionOfTheRow) {
    table.registerAll();
    table.setKey(5, 'S');
    table.setEnabled(5, true);
    // Rows 1 and 0 capture with modes 1 and 0, and row 2 runs the quick note. Row 5, id 0 and an
    // unknown id add nothing.
    table.dispatch(id(1));
    table.dispatch(id(0));
    table.dispatch(id(2));
    table.dispatch(id(5));
    table.dispatch(0);
    table.dispatch(12345);
    EXPECT_EQ(captures, (QList<int>{1, 0}));
    EXPECT_EQ(quickNotes, 1);
}

TEST_F(HotKeyTableTest, CaptureKeysPressedDuringACaptureAreIgnored) {
    table.registerAll();
    int nested = 0;
    // This handler runs inside the guard. Both capture keys pressed here are dropped, while the
    // quick note still runs.
    table.OnCapture = [&](int mode) {
        captures << mode;
        EXPECT_TRUE(table.CaptureRunning());
        platform.pressKey(CtrlAlt, '1');
        platform.pressKey(CtrlAlt, '2');
        // Quick notes are not guarded.
        platform.pressKey(CtrlAlt, 'Q');
        ++nested;
    };
    platform.pressKey(CtrlAlt, '2');
    EXPECT_EQ(captures, QList<int>{1});
    EXPECT_EQ(quickNotes, 1);
    EXPECT_FALSE(table.CaptureRunning());
    // The guard is cleared after the first capture, so this press captures. nested reaches 2
    // because the handler runs once per outer press.
    platform.pressKey(CtrlAlt, '1');
    EXPECT_EQ(captures, (QList<int>{1, 0}));
    EXPECT_EQ(nested, 2);
}

TEST_F(HotKeyTableTest, FailedCaptureClearsTheGuard) {
    table.registerAll();
    // A capture that throws must neither leave the guard set nor escape from the key press.
    table.OnCapture = [](int) { throw std::runtime_error("locked note"); };
    EXPECT_NO_THROW(platform.pressKey(CtrlAlt, '1'));
    EXPECT_FALSE(table.CaptureRunning());
    // The exception's message is shown as an information box.
    EXPECT_EQ(boxes, QStringList{"locked note"});
    table.OnCapture = [this](int mode) { captures << mode; };
    platform.pressKey(CtrlAlt, '1');
    EXPECT_EQ(captures, QList<int>{0});
    // Errors of a quick note are reported the same way, not thrown into the event loop.
    table.OnQuickNote = [] { throw std::runtime_error("disk full"); };
    EXPECT_NO_THROW(platform.pressKey(CtrlAlt, 'Q'));
    EXPECT_EQ(boxes, (QStringList{"locked note", "disk full"}));
}

// The whole road of a one-key capture: the key pressed again while the capture
// waits for the program in front is dropped, and the copy's own notice is skipped.
TEST_F(HotKeyTableTest, HotKeyCaptureThroughTheClipboardWatcher) {
    table.registerAll();
    ClipboardWatcher watcher(platform);
    QStringList notes;
    // The watcher is watching and loaded, so it would note each clipboard change.
    watcher.IsWatching = [] { return true; };
    watcher.IsLoaded = [] { return true; };
    watcher.OnCapture = [&] { notes << "watched: " + platform.clipboardText(); };
    watcher.join();
    table.OnCapture = [&](int) {
        const QString text = watcher.captureSelection();
        if (!text.isEmpty())
            notes << text;
    };
    platform.setForegroundSelection("chosen text");
    // Each wait during the capture presses the capture key again, and the guard drops these
    // presses.
    platform.OnWait = [&](int) { platform.pressKey(CtrlAlt, '1'); };
    platform.pressKey(CtrlAlt, '1');
    // Only the selection reaches the notes, and the watcher's own notice of the copy is skipped.
    // Exactly one copy is made.
    EXPECT_EQ(notes, QStringList{"chosen text"});
    EXPECT_EQ(platform.copies(), 1);
}

} // namespace

// Hot keys the system would not hand over work from their defaults in memory; the
// file is kept as it is, also when the keys changed meanwhile.
TEST_F(HotKeyTableTest, AFileThatCannotBeReadIsNeverSavedOver) {
    QTemporaryDir dir;
    // Stands for a file that cannot be read (permissions do not stop root).
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/elsewhere"));
    const QString file = dir.path() + "/Hotkey.dat";
    // A link to a folder cannot be read as the file. Loading fails, yet the three default keys are
    // still registered.
    ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere", file));
    EXPECT_FALSE(table.loadAndRegisterAll(file));
    EXPECT_EQ(platform.registeredIds().size(), 3);
    // setKey still stores the key, and saving reports success without replacing the link.
    EXPECT_EQ(table.setKey(HotKeyTable::QuickNoteRow, 'Z'), 'Z');
    EXPECT_TRUE(table.unregisterAllAndSave());
    EXPECT_TRUE(QFileInfo(file).isSymLink());
}

// A file that reads as a table but is not the hot keys' (a stray save, a file of
// the same name from elsewhere) is kept before the repaired table is written over it.
TEST_F(HotKeyTableTest, GarbageThatHappensToParseIsKeptAsBadBeforeItIsRewritten) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/Hotkey.dat";
    TDataTable garbage(QStringLiteral("k3y"));
    garbage.AddItem(QStringLiteral("hello,world"));
    garbage.AddItem(QStringLiteral("1"));
    // A table written with the right key, but with rows that are not hot-key rows.
    ASSERT_TRUE(garbage.SaveAs(file));
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();

    EXPECT_TRUE(table.loadAndRegisterAll(file));
    QFile kept(file + ".bad");
    // The original bytes are kept beside the file, with .bad added to its name.
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);
    EXPECT_TRUE(table.unregisterAllAndSave());
    TDataTable saved(QStringLiteral("k3y"));
    ASSERT_TRUE(saved.Load(file));
    // Saving writes the repaired table, with the full row count, over the original.
    EXPECT_EQ(saved.ItemCount(), HotKeyTable::RowCount);

    // A well-formed file is simply loaded and saved.
    HotKeyTable again(platform, QStringLiteral("k3y"));
    // The .bad copy is removed first, so its absence afterwards shows the good file made no new
    // copy.
    ASSERT_TRUE(QFile::remove(file + ".bad"));
    EXPECT_TRUE(again.loadAndRegisterAll(file));
    EXPECT_TRUE(again.unregisterAllAndSave());
    EXPECT_FALSE(QFileInfo::exists(file + ".bad"));
}
