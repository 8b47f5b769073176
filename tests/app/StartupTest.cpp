/*
 * Drives the whole program start through Startup in a temporary application-data tree, with a fake
 * prompter that records message boxes instead of showing them. The fixture's start() runs one
 * Startup and keeps its origin, title, configuration and texts. It saves as a finished run would,
 * so successive calls model successive launches over the same files. The tests cover first-start
 * values, upgrades, and repair from the safety copy Config.fst. They also cover refusing to start
 * when the notes would lose their key, the single-instance hand-over, data-folder locking, and
 * clearing leftovers from earlier runs.
 */
#include "app/Startup.h"

#include "TestSupport.h"
#include "config/Language.h"
#include "config/Texts.h"
#include "crypto/CrypUtils.h"
#include "crypto/ProtectedFile.h"
#include "store/TDataTable.h"
#include "util/DataFolderLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

// Every start and date check uses this fixed day rather than the clock, so formatted dates are
// predictable.
const QDate kStartDay(2026, 12, 13);

struct StartupFixture : testing::Test {
    TempAppData env;
    FakePrompter prompter;

    // Every folder points inside env, so a start never reaches real user folders; only locale and
    // today vary between calls.
    Startup::Options options(const char* locale = "en_US", QDate today = kStartDay) const {
        Startup::Options o;
        o.programFolder = env.programFolder();
        o.locale = QLocale(QString::fromLatin1(locale));
        o.today = today;
        o.instanceFolder = env.root();
        o.instanceName = QStringLiteral("Jotfolio-test");
        // The first copy shares this thread, so it cannot answer while the second waits.
        o.activateTimeoutMs = 100;
        // Shortcut hand-overs get the same short wait, for the same reason as activation.
        o.shortcutTimeoutMs = 100;
        o.editFolder = editFolder();
        o.dpkgInfoFolder = dpkgInfo();
        return o;
    }
    // A stand-in for dpkg's database; empty unless a test writes a package's file list.
    QString dpkgInfo() const { return env.root() + QStringLiteral("/dpkg-info"); }
    // One start that ends like a run of the program: the lock is released and, when
    // `save`, the configuration is written as the main window would.
    Startup::Outcome start(const char* locale = "en_US", QDate today = kStartDay, bool save = true) {
        // A fresh Startup on each call, so only the files on disk carry over from one start to the
        // next.
        Startup s(prompter, options(locale, today));
        const Startup::Outcome outcome = s.run();
        lastOrigin = s.configOrigin();
        lastTitle = s.applicationTitle();
        // The configuration and texts move to the fixture, so they outlive the Startup object and
        // later checks can read them.
        config = s.takeConfiguration();
        texts = s.takeTexts();
        // Saving only after Run mirrors the main window; tests pass save=false to see the files
        // exactly as the start left them.
        if (save && outcome == Startup::Outcome::Run)
            config->Save();
        return outcome;
    }
    QString editFolder() const { return env.root() + QStringLiteral("/edit/"); }
    QString db() const { return env.dataFolder() + QStringLiteral("Config.db"); }
    QString fst() const { return env.dataFolder() + QStringLiteral("Config.fst"); }
    // Reads a table straight from disk, bypassing Startup, to see what was actually written.
    std::unique_ptr<TDataTable> onDisk(const QString& path) const {
        auto t = std::make_unique<TDataTable>();
        t->Load(path);
        return t;
    }

    QString prop(int i) const { return config->Text(i); }

    ConfigOrigin lastOrigin = ConfigOrigin::New;
    QString lastTitle;
    std::unique_ptr<Configuration> config;
    std::unique_ptr<InterfaceTexts> texts;
};

} // namespace

TEST_F(StartupFixture, FirstStartLeavesExactlyTheFirstValues) {
    // Save is off, so the files on disk are the ones the start itself wrote.
    ASSERT_EQ(start("en_US", kStartDay, false), Startup::Outcome::Run);
    EXPECT_EQ(lastOrigin, ConfigOrigin::New);
    EXPECT_TRUE(QFileInfo::exists(env.dataFolder()));
    EXPECT_EQ(lastTitle, texts->GetLangText(0, 120));
    EXPECT_TRUE(prompter.boxes.isEmpty());

    TDataTable& table = config->Table();
    // A new configuration has 60 properties. The map below lists every one that is not empty, and
    // each other property must be empty.
    ASSERT_EQ(table.PropCount(), 60);
    const DateTimeFormat format = DateTimeFormat::fromLocale(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(format.shortDateFormat(), QStringLiteral("M/d/yyyy"));
    const QString today = format.formatDate(kStartDay);
    // Property 32 is a generated eight-character key that differs on each run. It is checked by
    // pattern, and property 31 is recomputed from it.
    const QString key = prop(32);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{8}$")).match(key).hasMatch());
    const std::map<int, QString> expected = {
        {0, "16"},   {1, "2"},
        {4, "-1"},   {5, "130"},
        {6, "160"},  {7, "-1"},
        {8, "0"},    {9, "230"},
        {11, "-1"},  {12, "-1"},
        {16, "15"},  {21, today},
        {25, "2"},   {31, HashToHex(key + QStringLiteral("970153"), 2)},
        {32, key},   {45, "M/d/yyyy"},
        {46, "/"},   {50, today},
        {51, today}, {53, "1"},
    };
    for (int i = 0; i < 60; ++i) {
        const auto it = expected.find(i);
        EXPECT_EQ(table.Props(i)->Text(), it == expected.end() ? QString() : it->second) << "property " << i;
    }
    // The locale's short date format gives month/day/year with slashes, the form stored in
    // properties 21, 50 and 51.
    EXPECT_EQ(today, QStringLiteral("12/13/2026"));

    // The item grid is 20 by 20, and only row 7 holds values; the Chinese test shows cell 10 as
    // the font name and cell 11 as its size.
    ASSERT_EQ(table.ItemCount(), 20);
    const std::map<int, QString> row7 = {{2, "0"},   {6, "150"},   {8, "12.0"}, {10, "Tahoma"},
                                         {11, "11"}, {15, "-100"}, {16, "-100"}};
    for (int r = 0; r < 20; ++r) {
        ASSERT_EQ(table.Items(r)->ItemCount(), 20) << "row " << r;
        for (int c = 0; c < 20; ++c) {
            const auto it = r == 7 ? row7.find(c) : row7.end();
            EXPECT_EQ(table.Items(r)->Items(c)->Text(), it == row7.end() ? QString() : it->second)
                << "row " << r << " cell " << c;
        }
    }

    // On disk the version is still 10 until the next save, and the safety copy is identical.
    EXPECT_EQ(onDisk(db())->Props(0)->Text(), QStringLiteral("10"));
    // After a first start the safety copy is a byte-for-byte copy of Config.db.
    EXPECT_EQ(ReadFileBytes(db()), ReadFileBytes(fst()));
}

TEST_F(StartupFixture, ChineseLocaleChoosesChineseTextsAndFont) {
    // A Chinese locale sets language property 1 to 0, where English is 2, and picks the Chinese
    // font and size for row 7.
    ASSERT_EQ(start("zh_CN"), Startup::Outcome::Run);
    EXPECT_EQ(prop(1), QStringLiteral("0"));
    EXPECT_EQ(config->Table().Items(7)->Items(10)->Text(), QStringLiteral("微软雅黑"));
    EXPECT_EQ(config->Table().Items(7)->Items(11)->Text(), QStringLiteral("10"));
    EXPECT_EQ(lastTitle, texts->GetLangText(0, 120));
    EXPECT_NE(lastTitle, QStringLiteral("Jotfolio")); // the Chinese table, not the English one
    const DateTimeFormat format = config->ProgramFormat();
    // Property 50 was written in the program's stored format, so parsing it with that format gives
    // back the start day.
    EXPECT_EQ(format.parseDate(prop(50), kStartDay), kStartDay);
}

TEST_F(StartupFixture, NormalStartKeepsTheStoredFormatAndKey) {
    ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
    const QString key = prop(32);
    const QString backupDay = prop(21);
    const QByteArray copy = ReadFileBytes(fst());
    // Another locale and another day: the stored format wins, nothing first-start runs again.
    ASSERT_EQ(start("de_DE", kStartDay.addDays(3)), Startup::Outcome::Run);
    // Loaded marks a normal read of Config.db, with no repair or rebuild.
    EXPECT_EQ(lastOrigin, ConfigOrigin::Loaded);
    EXPECT_EQ(prop(32), key);
    EXPECT_EQ(prop(21), backupDay);
    EXPECT_EQ(prop(45), QStringLiteral("M/d/yyyy"));
    EXPECT_EQ(config->ProgramFormat().shortDateFormat(), QStringLiteral("M/d/yyyy"));
    EXPECT_EQ(prop(1), QStringLiteral("2"));
    // Neither the second start nor its save rewrote the safety copy.
    EXPECT_EQ(ReadFileBytes(fst()), copy);
}

TEST_F(StartupFixture, DamagedConfigurationIsRepairedFromTheSafetyCopy) {
    ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
    const QString key = prop(32);
    // A few bytes that do not form a table make Config.db unusable, while Config.fst is still
    // intact.
    ASSERT_TRUE(WriteFileBytes(db(), "0,1,2|"));
    const QDate later = kStartDay.addDays(40);
    // Started 40 days later with save off, to see the repair exactly as the start left it.
    ASSERT_EQ(start("en_US", later, false), Startup::Outcome::Run);
    EXPECT_EQ(lastOrigin, ConfigOrigin::RestoredFromCopy);
    EXPECT_EQ(prop(32), key);
    // The copy says version 10, so the upgrades run again and the backup date is today.
    EXPECT_EQ(prop(0), QStringLiteral("16"));
    EXPECT_EQ(prop(21), config->ProgramFormat().formatDate(later));
    // Property 50 is not reset by the repair; it keeps the first start's day taken from the copy.
    EXPECT_EQ(prop(50), config->ProgramFormat().formatDate(kStartDay));
}

TEST_F(StartupFixture, ShortFileWithoutCopyStartsAfreshWithTheSameKey) {
    ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
    const QString key = prop(32);
    const QString digest = prop(31);
    // A configuration cut short after property 40, and no safety copy.
    TDataTable shortTable;
    // The same 20 by 20 grid as a real configuration, but 41 properties instead of 60, with
    // version 16, digest and key filled in.
    shortTable.Init(20, 20);
    shortTable.SetPropCount(41);
    shortTable.Props(0)->SetValue(16);
    shortTable.Props(31)->SetText(digest);
    shortTable.Props(32)->SetText(key);
    ASSERT_TRUE(shortTable.SaveAs(db()));
    const QByteArray damaged = ReadFileBytes(db());
    // Without a safety copy the start can only rebuild, so whatever survives must come from the
    // short file itself.
    QFile::remove(fst());

    ASSERT_EQ(start("en_US", kStartDay.addDays(1), false), Startup::Outcome::Run);
    // Rebuilt keeps key and digest from the short file and fills it out to 60 properties. It moves
    // the damaged bytes to Config.db.bad and writes a new safety copy with the same key.
    EXPECT_EQ(lastOrigin, ConfigOrigin::Rebuilt);
    EXPECT_EQ(prop(32), key);
    EXPECT_EQ(prop(31), digest);
    EXPECT_EQ(config->Table().PropCount(), 60);
    EXPECT_EQ(prop(0), QStringLiteral("16"));
    EXPECT_EQ(ReadFileBytes(db() + QStringLiteral(".bad")), damaged);
    EXPECT_EQ(onDisk(fst())->Props(32)->Text(), key);
}

// A data folder copied to another computer without its configuration: a new key
// would leave every note unreadable for good, so the start stops and says how to
// get the key back, in the locale's language.
TEST_F(StartupFixture, NotesWithoutTheirKeyStopTheStartAndSayHowToRecover) {
    const struct {
        const char* locale;
        const char* words; // of the message in that language
    } cases[] = {{"en_US", "backup archive"}, {"zh_CN", "备份文件"}};
    for (const auto& c : cases) {
        // Each case starts from an empty data folder, so the English first start makes a new key
        // for that case.
        QDir(env.dataFolder()).removeRecursively();
        ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
        const QString key = prop(32);
        const QString body = env.dataFolder() + QStringLiteral("TextFiles/1.txt");
        ASSERT_TRUE(QDir().mkpath(env.dataFolder() + QStringLiteral("TextFiles")));
        // A note encrypted with that key. Both configuration files are then removed, so no file on
        // disk holds the key.
        ASSERT_TRUE(WriteProtectedFile(body, QStringLiteral("A note that must stay readable"), key, false));
        config.reset();
        QFile::remove(db());
        QFile::remove(fst());

        Startup s(prompter, options(c.locale));
        // Notes exist but no key does, so a new key would orphan them: the start fails with NoKey
        // instead of starting afresh.
        EXPECT_EQ(s.run(), Startup::Outcome::Failed) << c.locale;
        EXPECT_EQ(s.configOrigin(), ConfigOrigin::NoKey);
        const QString message = s.error();
        // The message names Config.db with native separators, gives the repair command and is
        // written in the locale's language.
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(db()))) << qPrintable(message);
        EXPECT_TRUE(message.contains(QStringLiteral("jotctl config repair --from-archive")))
            << qPrintable(message);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.words))) << qPrintable(message);
        // Nothing was written: no new configuration or copy appears, and the note still opens with
        // the old key.
        EXPECT_FALSE(QFile::exists(db()));
        EXPECT_FALSE(QFile::exists(fst()));
        EXPECT_EQ(ReadProtectedFile(body, key, false), QStringLiteral("A note that must stay readable"));
    }
}

TEST_F(StartupFixture, UnreadableConfigurationStopsTheStartAndChangesNothing) {
    ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
    config.reset();
    // Stands for a file the system will not hand over (permissions do not stop root).
    QFile::remove(db());
    // A directory at Config.db's path makes the read fail for any user, root included.
    ASSERT_TRUE(QDir().mkpath(db()));
    const QByteArray copy = ReadFileBytes(fst());
    Startup s(prompter, options());
    EXPECT_EQ(s.run(), Startup::Outcome::Failed);
    // Unreadable is not treated as damaged: no repair from the copy is tried, and the copy stays
    // byte-for-byte the same.
    EXPECT_EQ(s.configOrigin(), ConfigOrigin::Unreadable);
    EXPECT_TRUE(s.error().contains(QDir::toNativeSeparators(db()))) << qPrintable(s.error());
    EXPECT_TRUE(QFileInfo(db()).isDir());
    EXPECT_EQ(ReadFileBytes(fst()), copy);
    // The data folder's lock file stays, as lock files do; nothing else was written.
    QStringList files = QDir(env.dataFolder()).entryList(QDir::Files);
    // Only the lock file and the safety copy remain: no .bad file and no new Config.db file.
    files.removeAll(QStringLiteral("Jotfolio.lock"));
    EXPECT_EQ(files, QStringList{QStringLiteral("Config.fst")});
}

// The copy is checked against a body before it goes in, the damaged file is kept,
// and the user hears of the repair (and of the password, when it had to go back).
TEST_F(StartupFixture, RepairFromTheCopyIsCheckedKeptAndTold) {
    ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
    const QString key = prop(32);
    // A digest of the user's own text with the key, stored in property 31 to see whether a repair
    // keeps it.
    const QString userDigest = HashToHex(key + QStringLiteral("my own"), 2);
    ASSERT_TRUE(QDir().mkpath(env.dataFolder() + QStringLiteral("TextFiles")));
    ASSERT_TRUE(WriteProtectedFile(env.dataFolder() + QStringLiteral("TextFiles/1.txt"),
                                   QStringLiteral("A note that must stay readable"), key, false));
    config->Table().Props(31)->SetText(userDigest);
    ASSERT_TRUE(config->Table().Save(true));
    config.reset();

    // Cut short after property 40: the key and the user's digest are still there.
    auto full = onDisk(db());
    TDataTable cut;
    cut.Init(20, 20);
    cut.SetPropCount(41);
    // Copies properties 0 to 40, so the digest at 31 and the key at 32 survive in the cut file.
    for (int i = 0; i < 41; ++i)
        cut.Props(i)->SetText(full->Props(i)->Text());
    ASSERT_TRUE(cut.SaveAs(db()));
    const QByteArray damaged = ReadFileBytes(db());
    // The repaired configuration carries the user's digest, which the cut file still held.
    ASSERT_EQ(start("en_US", kStartDay, false), Startup::Outcome::Run);
    EXPECT_EQ(lastOrigin, ConfigOrigin::RestoredFromCopy);
    EXPECT_EQ(prop(32), key);
    EXPECT_EQ(prop(31), userDigest);
    EXPECT_EQ(ReadFileBytes(db() + QStringLiteral(".bad")), damaged);
    // Exactly one box, naming the set-aside file; the digest survived, so the box gives no repair
    // command.
    ASSERT_EQ(prompter.boxes.size(), 1);
    EXPECT_TRUE(prompter.boxes[0].text.contains(QDir::toNativeSeparators(db() + QStringLiteral(".bad"))));
    EXPECT_FALSE(prompter.boxes[0].text.contains(QStringLiteral("jotctl")));
    config.reset();

    // Garbage: the digest is gone with it, and the user is told how to get it back.
    prompter.boxes.clear();
    // Bytes that are no table at all: no property, the digest included, can be taken from them.
    ASSERT_TRUE(WriteFileBytes(db(), "\x07 broken"));
    ASSERT_EQ(start("en_US", kStartDay, false), Startup::Outcome::Run);
    EXPECT_EQ(lastOrigin, ConfigOrigin::RestoredFromCopy);
    EXPECT_EQ(prop(32), key);
    // The earlier .bad file is kept, so this one gets the next free name, .bad1.
    EXPECT_EQ(ReadFileBytes(db() + QStringLiteral(".bad1")), "\x07 broken");
    // Unlike the first repair, this box gives the repair command for getting the digest back.
    ASSERT_EQ(prompter.boxes.size(), 1);
    EXPECT_TRUE(prompter.boxes[0].text.contains(QStringLiteral("jotctl config repair")))
        << qPrintable(prompter.boxes[0].text);
    config.reset();

    // A copy from another installation does not open the notes: no start on it.
    TDataTable other;
    other.Init(20, 20);
    other.SetPropCount(60);
    // A copy whose key differs from the one the note was written with.
    other.Props(32)->SetText(QStringLiteral("Other123"));
    ASSERT_TRUE(other.SaveAs(fst()));
    ASSERT_TRUE(WriteFileBytes(db(), "\x07 broken"));
    Startup s(prompter, options());
    // The copy's key fails against the note body, so the copy is not used. The start ends with
    // NoKey, Config.db stays as it was and no .bad2 is made.
    EXPECT_EQ(s.run(), Startup::Outcome::Failed);
    EXPECT_EQ(s.configOrigin(), ConfigOrigin::NoKey);
    EXPECT_EQ(ReadFileBytes(db()), "\x07 broken");
    EXPECT_FALSE(QFile::exists(db() + QStringLiteral(".bad2")));
}

TEST_F(StartupFixture, UpgradesFromVersionsTenAndTwelve) {
    ASSERT_TRUE(QDir().mkpath(env.dataFolder()));
    // Both runs share one old table except for property 0, and the start upgrades each to version
    // 16.
    for (const int version : {10, 12}) {
        QFile::remove(db());
        TDataTable old;
        old.Init(20, 20);
        old.SetPropCount(60);
        old.Props(0)->SetValue(version);
        old.Props(1)->SetValue(2);
        old.Props(5)->SetValue(100);
        old.Props(6)->SetValue(101);
        old.Props(22)->SetText(QStringLiteral("retired"));
        old.Props(32)->SetText(QStringLiteral("Abcd1234"));
        old.Props(45)->SetText(QStringLiteral("yyyy/MM/dd"));
        old.Props(46)->SetText(QStringLiteral("-"));
        ASSERT_TRUE(old.SaveAs(db()));
        ASSERT_EQ(start("en_US", kStartDay, false), Startup::Outcome::Run) << version;
        EXPECT_EQ(lastOrigin, ConfigOrigin::Loaded);
        EXPECT_EQ(prop(0), QStringLiteral("16")) << version;
        // Properties 5 and 6 become 130 and 160 only when upgrading from below 12; from 12 the
        // stored 100 and 101 stay.
        EXPECT_EQ(prop(5), version < 12 ? QStringLiteral("130") : QStringLiteral("100")) << version;
        EXPECT_EQ(prop(6), version < 12 ? QStringLiteral("160") : QStringLiteral("101")) << version;
        // From both versions, property 22 is cleared and property 16 is set to 15.
        EXPECT_EQ(prop(22), QString()) << version;
        EXPECT_EQ(prop(16), QStringLiteral("15")) << version;
        // The backup date is written in the table's own yyyy/MM/dd format with '-', not in the
        // locale's format.
        EXPECT_EQ(prop(21), QStringLiteral("2026-12-13")) << version;
        EXPECT_EQ(prop(32), QStringLiteral("Abcd1234")) << version;
    }
}

TEST_F(StartupFixture, SecondCopyIsRefusedWithANoticeInTheRunningCopysLanguageAndSkin) {
    const QString english = "This program is already running, and can not be executed again.";
    const QString chinese = QStringLiteral("这个程序已在运行，不能再次执行。");
    Startup first(prompter, options());
    ASSERT_EQ(first.run(), Startup::Outcome::Run);
    // The first copy keeps running in this process; its settings are saved so the second copy can
    // read them from disk.
    Configuration& running = *first.configuration();
    running.SetSkinName(QStringLiteral("Dawn"));
    ASSERT_TRUE(running.Save());
    // Runs one refused second start with its own prompter and returns its single box. applySkin
    // records the skin name the notice was drawn in.
    const auto refuse = [&](const char* locale, QString* skin = nullptr) {
        FakePrompter second;
        Startup::Options o = options(locale);
        o.applySkin = [skin](const QString& name) {
            if (skin)
                *skin = name;
        };
        Startup s(second, o);
        // It did not come forward (this thread cannot answer): the notice says why.
        EXPECT_EQ(s.run(), Startup::Outcome::RunningFailed);
        EXPECT_FALSE(s.error().isEmpty());
        EXPECT_EQ(second.boxes.size(), 1);
        return second.boxes.value(0);
    };
    // The running copy speaks English: so does the notice, whatever the locale.
    QString skin;
    FakePrompter::Box box = refuse("zh_CN", &skin);
    EXPECT_FALSE(box.question);
    EXPECT_EQ(box.caption, "Prompt");
    EXPECT_EQ(box.text, english);
    // The running copy's saved skin was applied to the notice.
    EXPECT_EQ(skin, "Dawn");

    // Switching the running copy to Chinese changes the notice's language, whatever the second
    // copy's locale.
    running.SetLanguage(LangChinese);
    ASSERT_TRUE(running.Save());
    const QByteArray saved = ReadFileBytes(db());
    box = refuse("en_US");
    EXPECT_EQ(box.caption, QStringLiteral("提示"));
    EXPECT_EQ(box.text, chinese);
    EXPECT_EQ(ReadFileBytes(db()), saved) << "the second copy writes nothing";

    // No readable configuration: the locale decides, unskinned.
    ASSERT_TRUE(QFile::remove(db()));
    skin.clear();
    EXPECT_EQ(refuse("zh_CN", &skin).text, chinese);
    EXPECT_EQ(refuse("en_US").text, english);
    // With no configuration to read, no skin was applied.
    EXPECT_TRUE(skin.isEmpty());
}

TEST_F(StartupFixture, DesktopShortcutsAreHandedOverWithoutTheNotice) {
    const struct {
        QStringList arguments;
        RequestCommand request;
    } cases[] = {
        {{}, RequestCommand::Activate},
        {{"ss"}, RequestCommand::Activate},
        {{"--capture"}, RequestCommand::Capture},
        {{"ss", "--append"}, RequestCommand::Append},
        {{"--quick-note"}, RequestCommand::QuickNote},
        {{"--quick-notes"}, RequestCommand::Activate},
    };
    // Only the listed flags map to a command: a bare start, ss and an unknown flag such as
    // --quick-notes all give Activate.
    for (const auto& c : cases)
        EXPECT_EQ(Startup::requestFromArguments(c.arguments), c.request)
            << c.arguments.join(' ').toStdString();

    Startup first(prompter, options());
    ASSERT_EQ(first.run(), Startup::Outcome::Run);
    Startup::Options o = options();
    // A pending command turns the refusal into a one-line error naming the command, with no
    // message box.
    o.request = RequestCommand::Capture;
    FakePrompter second;
    Startup s(second, o);
    // Not carried out (this thread cannot answer): said in one line, without a box.
    EXPECT_EQ(s.run(), Startup::Outcome::RunningFailed);
    EXPECT_TRUE(s.error().startsWith("the running copy did not carry out capture: ")) << s.error().toStdString();
    EXPECT_TRUE(second.boxes.isEmpty());

    // The running copy's own words when it tried and nothing came of it.
    EXPECT_EQ(ShortcutFailureText(RequestCommand::Append,
                                  RequestResult::failure(RequestError::Failed, "nothing was captured")),
              "nothing was captured");
    // When the running copy gives no words of its own, the text names the command in lower case
    // and the error kind.
    EXPECT_EQ(ShortcutFailureText(RequestCommand::QuickNote, RequestResult::failure(RequestError::Busy, "")),
              "the running copy did not carry out quicknote: busy");
}

TEST_F(StartupFixture, LanguageEditorBesideTheProgramAllowsSeveralCopies) {
    // A file of this name in the program folder turns off the single-instance check: both starts
    // run and the first has no instance object.
    ASSERT_TRUE(WriteFileBytes(env.programFolder() + QStringLiteral("Glossmith"), "editor"));
    Startup first(prompter, options());
    ASSERT_EQ(first.run(), Startup::Outcome::Run);
    Startup second(prompter, options());
    EXPECT_EQ(second.run(), Startup::Outcome::Run);
    EXPECT_EQ(first.instance(), nullptr);
    EXPECT_TRUE(prompter.boxes.isEmpty());
}

TEST_F(StartupFixture, AnUpdateAnOlderVersionLeftWaitingIsRemovedAndSaidOnceNeverOffered) {
    ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
    // The Update folder under the user folder, filled as a download by an older version would
    // leave it.
    const QString update = env.userFolder() + QStringLiteral("Update");
    for (const bool packaged : {true, false}) {
        SCOPED_TRACE(packaged ? "installed by a package" : "run from a folder of the user's own");
        QDir(dpkgInfo()).removeRecursively();
        if (packaged) {
            // A package file list that names the program folder marks this install as packaged,
            // which changes the advice in the box.
            ASSERT_TRUE(WriteFileBytes(dpkgInfo() + QStringLiteral("/jotfolio.list"),
                                       "/.\n" + QDir::cleanPath(env.programFolder()).toUtf8() + "\n"));
        }
        ASSERT_TRUE(WriteFileBytes(update + QStringLiteral("/Update.dat"), "jotfolio\r\nSkin\\blue.skn\r\n"));
        ASSERT_TRUE(WriteFileBytes(update + QStringLiteral("/Skin/blue.skn"), "downloaded"));
        ASSERT_TRUE(WriteFileBytes(update + QStringLiteral("/Down.dat"), "rows"));
        prompter.boxes.clear();
        prompter.answer = true; // were there a question, its Yes would do nothing

        ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
        // Packaged installs are pointed to the system updater; a copy run from a folder is told to
        // replace the copy at its cleaned path.
        const QString howTo = packaged ? texts->GetLangText(Texts::UpdateWithPackageManager).arg(lastTitle)
                                       : texts->GetLangText(Texts::UpdateReplaceCopy)
                                             .arg(QDir::cleanPath(env.programFolder()));
        ASSERT_EQ(prompter.boxes.size(), 1);
        EXPECT_FALSE(prompter.boxes[0].question);
        EXPECT_EQ(prompter.boxes[0].caption, lastTitle);
        EXPECT_EQ(prompter.boxes[0].text,
                  texts->GetLangText(Texts::UpdateLeftoverRemoved).arg(lastTitle, update) + u' ' + howTo);
        EXPECT_TRUE(howTo.startsWith(packaged ? "Update Jotfolio with your system's software updater or apt"
                                              : "This copy runs from "))
            << qPrintable(howTo);
        // The whole update folder is removed, downloaded skin and row files included.
        EXPECT_FALSE(QFileInfo::exists(update));

        // Said once: the next start has nothing to say.
        prompter.boxes.clear();
        ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
        EXPECT_TRUE(prompter.boxes.isEmpty());
    }
}

TEST_F(StartupFixture, UnknownLanguageFallsBackToEnglish) {
    ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
    // Language value 5 is not accepted, so the next start resets property 1 to English (2) and
    // uses the English title.
    config->Table().Props(1)->SetValue(5);
    ASSERT_TRUE(config->Table().Save());
    ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
    EXPECT_EQ(prop(1), QStringLiteral("2"));
    EXPECT_EQ(lastTitle, QStringLiteral("Jotfolio"));
}

TEST_F(StartupFixture, DataFolderThatCannotBeMadeFails) {
    // A file where the data folder should go makes creating the folder fail.
    ASSERT_TRUE(WriteFileBytes(env.root() + QStringLiteral("/appdata/Jotfolio"), "a file in the way"));
    Startup s(prompter, options());
    EXPECT_EQ(s.run(), Startup::Outcome::Failed);
    EXPECT_FALSE(s.error().isEmpty());
}

// Chinese is chosen where the system code page would be Simplified Chinese (936).
TEST_F(StartupFixture, OnlySimplifiedChineseLocalesGetTheChineseInterface) {
    const struct {
        const char* locale;
        bool chinese;
    } cases[] = {
        {"zh_CN", true},       {"zh_SG", true},  {"zh", true},     {"zh_Hans_CN", true},
        {"zh_TW", false},      {"zh_HK", false}, {"zh_MO", false}, {"zh_Hant_CN", false},
        {"zh_Hans_HK", false}, {"en_US", false}, {"ja_JP", false}, {"C", false},
    };
    // Chinese is chosen for zh with no region, the Hans script and the CN or SG regions. Any Hant
    // script, the TW, HK and MO regions, zh_Hans_HK and other languages are not Chinese.
    for (const auto& c : cases)
        EXPECT_EQ(Startup::isChinese(QLocale(QString::fromLatin1(c.locale))), c.chinese) << c.locale;

    // zh_TW gets the English interface, language property 2.
    ASSERT_EQ(start("zh_TW"), Startup::Outcome::Run);
    EXPECT_EQ(prop(1), QStringLiteral("2"));
    EXPECT_EQ(lastTitle, QStringLiteral("Jotfolio"));
}

TEST_F(StartupFixture, LeftoversOfAKilledSaveAreClearedBeforeTheConfigurationIsRead) {
    ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
    // Names shaped like a save's temporary file and a restore's staging folder; mine.tmp does not
    // match that shape and must survive.
    const QString temp = env.dataFolder() + QStringLiteral("Config.db.tmp-Ab12Cd");
    const QString stage = env.userFolder() + QStringLiteral(".Data.restore-Q1w2E3");
    ASSERT_TRUE(WriteFileBytes(temp, "half a table"));
    ASSERT_TRUE(WriteFileBytes(stage + QStringLiteral("/Config.db"), "half a restore"));
    ASSERT_TRUE(WriteFileBytes(env.dataFolder() + QStringLiteral("mine.tmp"), "a user file"));

    // Just written: could belong to a save still running elsewhere.
    ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
    EXPECT_TRUE(QFileInfo::exists(temp));
    EXPECT_TRUE(QFileInfo::exists(stage));

    Startup::Options later = options();
    // A cutoff an hour ahead makes the just-written leftovers count as old, so this start removes
    // them before reading the configuration.
    later.leftoverCutoff = QDateTime::currentDateTime().addSecs(3600);
    Startup s(prompter, later);
    ASSERT_EQ(s.run(), Startup::Outcome::Run);
    EXPECT_EQ(s.configOrigin(), ConfigOrigin::Loaded);
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_FALSE(QFileInfo::exists(stage));
    EXPECT_TRUE(QFileInfo::exists(env.dataFolder() + QStringLiteral("mine.tmp")));
}

TEST_F(StartupFixture, TextsLeftForAnExternalEditorGoAtTheNextStart) {
    // Only files named like the program's own edit files go at start; notes.txt in the same folder
    // stays.
    const QString left = editFolder() + QStringLiteral("~0339-Ab12Cd34Ef56.txt");
    const QString other = editFolder() + QStringLiteral("notes.txt");
    ASSERT_TRUE(WriteFileBytes(left, "a locked note's text"));
    ASSERT_TRUE(WriteFileBytes(other, "not ours"));
    ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(StartupFixture, ASecondCopyLeavesTheFirstCopysFilesAlone) {
    // The first copy holds the data folder, so the second copy cleans nothing, even with a cutoff
    // that makes these files look old.
    Startup first(prompter, options());
    ASSERT_EQ(first.run(), Startup::Outcome::Run);
    const QString temp = env.dataFolder() + QStringLiteral("Config.db.tmp-Ab12Cd");
    ASSERT_TRUE(WriteFileBytes(temp, "being written"));
    const QString edit = editFolder() + QStringLiteral("~0339-Ab12Cd34Ef56.txt");
    ASSERT_TRUE(WriteFileBytes(edit, "being edited"));
    FakePrompter second;
    Startup::Options o = options();
    o.leftoverCutoff = QDateTime::currentDateTime().addSecs(3600);
    Startup s(second, o);
    // Nothing answers for the first copy here, so the second says so and ends.
    EXPECT_EQ(s.run(), Startup::Outcome::RunningFailed);
    EXPECT_TRUE(QFileInfo::exists(temp));
    EXPECT_TRUE(QFileInfo::exists(edit));
}

// Another environment (cron, sudo, another session) finds no lock in its own
// runtime folder: the data folder's lock still tells it that a copy runs there.
TEST_F(StartupFixture, ACopyFromAnotherEnvironmentFindsTheRunningOneThroughTheDataFolder) {
    Startup first(prompter, options());
    ASSERT_EQ(first.run(), Startup::Outcome::Run);
    // The first copy holds the data-folder lock, which records how to reach it.
    ASSERT_NE(first.instance()->dataLock(), nullptr);
    const QString otherRuntime = env.root() + QStringLiteral("/other-run");
    ASSERT_TRUE(QDir().mkpath(otherRuntime));
    // An empty runtime folder that only its owner can use, so the second start finds no runtime
    // lock there.
    ASSERT_TRUE(QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray saved = ReadFileBytes(db());

    FakePrompter second;
    Startup::Options o = options();
    o.instanceFolder = otherRuntime;
    // A short wait for the data lock, since here the first copy keeps holding it.
    o.dataLockTimeoutMs = 200;
    Startup s(second, o);
    // Nothing answers for the first copy here: the notice says it runs, and the start ends.
    EXPECT_EQ(s.run(), Startup::Outcome::RunningFailed);
    EXPECT_EQ(second.boxes.size(), 1);
    EXPECT_EQ(s.instance(), nullptr);
    EXPECT_EQ(ReadFileBytes(db()), saved) << "the second copy writes nothing";
}

TEST_F(StartupFixture, AStartWaitsForJotctlToLetGoOfTheDataFolder) {
    ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
    const QByteArray saved = ReadFileBytes(db());
    // Another program takes the data-folder lock under its own holder name.
    DataFolderLock jotctl(env.dataFolder());
    ASSERT_EQ(jotctl.tryTake(DataFolderLock::Holder::self(QStringLiteral("jotctl"))),
              DataFolderLock::State::Taken);

    Startup::Options o = options();
    o.dataLockTimeoutMs = 300;
    Startup held(prompter, o);
    // The wait runs out: the start fails, names the holder, says nothing was changed and leaves
    // Config.db as it was.
    EXPECT_EQ(held.run(), Startup::Outcome::Failed);
    EXPECT_TRUE(held.error().contains(QStringLiteral("jotctl"))) << qPrintable(held.error());
    EXPECT_TRUE(held.error().contains(QStringLiteral("Nothing was changed"))) << qPrintable(held.error());
    EXPECT_EQ(ReadFileBytes(db()), saved);
    EXPECT_EQ(held.instance(), nullptr) << "the runtime lock is let go as well";

    // Let go in time: the start goes on and keeps the lock for as long as it runs.
    o.dataLockTimeoutMs = 10000;
    Startup waited(prompter, o);
    // Released after 150 ms, well inside the 10 s wait, so the waiting start goes on to Run.
    std::thread releaser([&jotctl] {
        QThread::msleep(150);
        jotctl.release();
    });
    EXPECT_EQ(waited.run(), Startup::Outcome::Run);
    releaser.join();
    DataFolderLock::Holder holder;
    // The lock now names this program and the running instance's socket, and a later taker finds
    // it Held.
    ASSERT_TRUE(DataFolderLock::readHolder(env.dataFolder(), &holder));
    EXPECT_EQ(holder.program, DataFolderLock::Program);
    EXPECT_EQ(holder.socket, waited.instance()->socketPath());
    DataFolderLock late(env.dataFolder());
    EXPECT_EQ(late.tryTake(DataFolderLock::Holder::self(QStringLiteral("jotctl"))), DataFolderLock::State::Held);
}

// A whole Config.db copied over from another installation: its key opens none of the
// notes, so it is handled as a damaged one, and no notes table is set aside for it.
TEST_F(StartupFixture, AConfigurationOfAnotherInstallationIsNeverTakenAsItIs) {
    QByteArray foreign;
    {
        // Its own $APPDATA while it lives.
        TempAppData other;
        // Program and instance folders from the other tree, so this start makes its own key and
        // configuration.
        Startup::Options o = options();
        o.programFolder = other.programFolder();
        o.instanceFolder = other.root();
        FakePrompter quiet;
        Startup s(quiet, o);
        ASSERT_EQ(s.run(), Startup::Outcome::Run);
        ASSERT_TRUE(s.configuration()->Save());
        // The foreign Config.db bytes; their key is not the one the notes below were written with.
        foreign = ReadFileBytes(other.dataFolder() + QStringLiteral("Config.db"));
    }
    for (const bool withCopy : {true, false}) {
        QDir(env.dataFolder()).removeRecursively();
        ASSERT_EQ(start("en_US"), Startup::Outcome::Run);
        const QString key = prop(32);
        config.reset();
        const QString body = env.dataFolder() + QStringLiteral("TextFiles/1.txt");
        ASSERT_TRUE(QDir().mkpath(env.dataFolder() + QStringLiteral("TextFiles")));
        ASSERT_TRUE(WriteProtectedFile(body, QStringLiteral("A note that must stay readable"), key, false));
        // A table encrypted with the real key, to check that it is not set aside when the foreign
        // configuration is rejected.
        TDataTable categories(key, ByteSet{});
        categories.Init(10, 10);
        ASSERT_TRUE(categories.SaveAs(env.dataFolder() + QStringLiteral("Text.dat")));
        const QByteArray tableBefore = ReadFileBytes(env.dataFolder() + QStringLiteral("Text.dat"));
        ASSERT_TRUE(WriteFileBytes(db(), foreign));
        if (!withCopy) {
            ASSERT_TRUE(QFile::remove(fst()));
        }

        Startup s(prompter, options());
        // With a copy the start restores from it and keeps the real key; without one it stops with
        // NoKey and changes nothing.
        if (withCopy) {
            EXPECT_EQ(s.run(), Startup::Outcome::Run);
            EXPECT_EQ(s.configOrigin(), ConfigOrigin::RestoredFromCopy);
            EXPECT_EQ(s.configuration()->Text(32), key);
            EXPECT_EQ(ReadFileBytes(db() + QStringLiteral(".bad")), foreign);
        } else {
            EXPECT_EQ(s.run(), Startup::Outcome::Failed);
            EXPECT_EQ(s.configOrigin(), ConfigOrigin::NoKey);
            EXPECT_TRUE(s.error().contains(QStringLiteral("does not open the notes"))) << qPrintable(s.error());
            EXPECT_TRUE(s.error().contains(QStringLiteral("jotctl config repair --from-archive")))
                << qPrintable(s.error());
            EXPECT_EQ(ReadFileBytes(db()), foreign) << "nothing was changed";
        }
        // In both cases the notes table is neither changed nor set aside, and the note still opens
        // with the real key.
        EXPECT_EQ(ReadFileBytes(env.dataFolder() + QStringLiteral("Text.dat")), tableBefore) << withCopy;
        EXPECT_FALSE(QFileInfo::exists(env.dataFolder() + QStringLiteral("Text.dat.bad"))) << withCopy;
        EXPECT_EQ(ReadProtectedFile(body, key, false), QStringLiteral("A note that must stay readable"));
    }
}
