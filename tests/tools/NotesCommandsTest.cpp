// jotctl notes, run as a separate program over a temporary data folder.
#include "JotctlRunner.h"
#include "crypto/CrypUtils.h"
#include "crypto/ProtectedFile.h"
#include "store/TDataTable.h"
#include "util/DataFolderLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The key for the category and note tables and the protected bodies; SetUp stores it in
// configuration property 32.
const QString kKey = QStringLiteral("K3yK3yK3");
// Property 31 holds the digest of kKey followed by this password. Locked bodies are written under
// a key made from the digest of the password alone.
const QString kPassword = QStringLiteral("open sesame");

// Each test gets a fresh temporary data folder holding Config.db and Text.dat. The member jotctl()
// prepends "notes" to the arguments and appends "--data", so tests pass only the subcommand and
// its own arguments.
class NotesCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        data = dir.path() + "/Data/";
        QDir().mkpath(data);
        // The configuration table has no key. 60 properties make indices up to 46 valid for the
        // assignments below.
        TDataTable config(QString(), ByteSet{});
        config.SetPropCount(60);
        config.Init(20, 20);
        config.Props(32)->SetText(kKey);
        config.Props(31)->SetText(HashToHex(kKey + kPassword, 2));
        // Properties 45 and 46 give the date pattern and its separator;
        // JsonTimesAreIsoWhateverTheProgramFormat changes them and checks how new dates are
        // stored.
        config.Props(45)->SetText("yyyy/MM/dd");
        config.Props(46)->SetText("-");
        ASSERT_TRUE(config.SaveAs(data + "Config.db"));
        // The category table as a first start leaves it after its first save.
        TDataTable types(kKey, ByteSet{2});
        for (const char* row : {"0,-1,Drafts,2,0,0,0,0,0,-1", "1,-1,Work,0,0,0,,,,", "2,-1,Home,0,0,0,,,,",
                                "3,-1,Bin,1,0,0,0,0,0,-1"})
            types.AddItem(QString::fromLatin1(row));
        types.Props(0)->SetText("1");
        types.Props(3)->SetText("0");
        types.Props(6)->SetText("3");
        types.Props(7)->SetText("0");
        ASSERT_TRUE(types.SaveAs(data + "Text.dat"));
    }

    // args is taken by value, so adding the prefix and suffix never changes the caller's list.
    // Since "--data" comes last, options may follow positional arguments.
    Outcome jotctl(QStringList args, const QByteArray& input = QByteArray()) {
        args.prepend("notes");
        args << "--data" << data;
        // A private runtime folder: a Jotfolio of the user running the tests must not matter.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("USER", "tester");
        return ::jotctl(args, input, env);
    }

    // If the output is not a JSON array, fromJson yields a null document and this returns an empty
    // array, so size checks fail visibly.
    QJsonArray listJson(QStringList args) {
        const Outcome r = jotctl(QStringList{"list", "--json"} << args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).array();
    }

    // Made on every call; mkpath succeeds when the folder already exists, and the mode is set
    // again each time.
    QString runtime() const {
        const QString path = dir.path() + "/run";
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QTemporaryDir dir;
    QString data;
};

TEST_F(NotesCommandsTest, AddListAndShow) {
    // Note numbers count from 1 across all categories: this gives 1, the next add gives 2, then 3.
    Outcome r = jotctl({"add", "hello\nworld"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "1\n");
    // "-" takes the body from standard input, here bytes ending in a non-ASCII UTF-8 sequence;
    // --caption overrides the caption taken from the text.
    r = jotctl({"add", "--category", "2", "--caption", "From stdin", "-"}, "piped \xe4\xb8\xad");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "2\n");
    ASSERT_EQ(jotctl({"add", "newer"}).out, "3\n");

    const QJsonArray categories = listJson({});
    // One object per row of Text.dat, in row order.
    ASSERT_EQ(categories.size(), 4);
    const QJsonObject drafts = categories[0].toObject();
    EXPECT_EQ(drafts["row"].toInt(), 0);
    EXPECT_EQ(drafts["parent"].toInt(), -1);
    EXPECT_EQ(drafts["name"].toString(), "Drafts");
    EXPECT_EQ(drafts["kind"].toInt(), 2);
    EXPECT_EQ(drafts["deleted"].toBool(), false);
    // Drafts holds notes 1 and 3; note 2 went to row 2.
    EXPECT_EQ(drafts["notes"].toInt(), 2);
    EXPECT_EQ(categories[2].toObject()["notes"].toInt(), 1);

    // Notes are listed newest first, so note 3 comes before note 1.
    const QJsonArray notes = listJson({"--category", "0"});
    ASSERT_EQ(notes.size(), 2);
    const QJsonObject top = notes[0].toObject();
    EXPECT_EQ(top["number"].toInt(), 3);
    // With no --caption given, the caption is the first line of the body: "hello" from
    // "hello\nworld".
    EXPECT_EQ(notes[1].toObject()["caption"].toString(), "hello");
    // "hello", the newline and "world" make 5 + 1 + 5 = 11.
    EXPECT_EQ(notes[1].toObject()["size"].toInt(), 11) << "characters, not twice their count";
    EXPECT_EQ(top["locked"].toBool(), false);
    EXPECT_EQ(top["highlight"].toInt(), 0);
    // ISO 8601 down to seconds, ending with Z or a numeric offset.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$")
                    .match(top["created"].toString())
                    .hasMatch())
        << top["created"].toString().toStdString();
    // A note that was never changed has an empty modified time.
    EXPECT_EQ(top["modified"].toString(), "");

    // show prints the body exactly, with no trailing newline added.
    EXPECT_EQ(jotctl({"show", "1"}).out, "hello\nworld");
    EXPECT_EQ(QString::fromUtf8(jotctl({"show", "2"}).out), QString::fromUtf8("piped \xe4\xb8\xad"));
    // The text form: one tab-separated line per note.
    r = jotctl({"list", "--category", "2"});
    EXPECT_EQ(r.out.count('\n'), 1);
    EXPECT_TRUE(r.out.startsWith("2\tFrom stdin\t")) << r.out.toStdString();
}

// A data folder from a two-digit-year locale: new notes get four digits, --json gives ISO 8601 for both.
TEST_F(NotesCommandsTest, JsonTimesAreIsoWhateverTheProgramFormat) {
    TDataTable config(QString(), ByteSet{});
    config.Load(data + "Config.db", 0, 0);
    // A two-digit-year pattern with "." as the separator.
    config.Props(45)->SetText("dd/MM/yy");
    config.Props(46)->SetText(".");
    ASSERT_TRUE(config.SaveAs(data + "Config.db"));
    ASSERT_EQ(jotctl({"add", "--category", "1", "dated"}).code, 0);
    // The same table settings every test here uses to open a category's note file; Text/1.dat
    // holds category 1.
    TDataTable notes(kKey, ByteSet{0, 6, 9, 16});
    notes.Load(data + "Text/1.dat", 0, 0);
    ASSERT_EQ(notes.ItemCount(), 1);
    // Item 4 of a note row holds its creation time as stored text.
    const QString created = notes.Items(0)->Items(4)->Text();
    // Stored as day.month.four-digit year, so "yy" in the pattern is widened when a new note is
    // written.
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4}").match(created).hasMatch())
        << created.toStdString();
    // An older note written with two digits reads as this century.
    notes.Items(0)->Items(5)->SetText("05.03.26 07:08:09");
    ASSERT_TRUE(notes.SaveAs(data + "Text/1.dat"));
    const QJsonObject note = listJson({"--category", "1"})[0].toObject();
    EXPECT_TRUE(note["modified"].toString().startsWith("2026-03-05T07:08:09"))
        << note["modified"].toString().toStdString();
    // The creation time written just now reads back in the current year.
    EXPECT_TRUE(note["created"].toString().startsWith(QString::number(QDate::currentDate().year()) + '-'));
}

TEST_F(NotesCommandsTest, ErrorsAreOneLineAndNonZero) {
    struct Case {
        QStringList args;
        int code;
    };
    // Code 1 covers failures at run time (a note or category that does not exist, an empty text, a
    // category that is not a number, add with no text); code 2 covers usage mistakes (show with no
    // number, an unknown subcommand, an extra argument, export with no folder).
    const Case cases[] = {
        {{"show", "99"}, 1},    {{"show"}, 2},       {{"add", "--category", "9", "x"}, 1},
        {{"add", ""}, 1},       {{"frobnicate"}, 2}, {{"list", "--category", "abc"}, 1},
        {{"add", "a", "b"}, 2}, {{"export"}, 2},     {{"add"}, 1},
    };
    for (const Case& c : cases) {
        const Outcome r = jotctl(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        // One line; bad usage adds the usage line.
        EXPECT_EQ(r.err.count('\n'), c.code == 2 ? 2 : 1) << r.err.toStdString();
    }
    // With no configuration even list fails, and the message names the file.
    QFile::remove(data + "Config.db");
    const Outcome r = jotctl({"list"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Config.db"));
}

TEST_F(NotesCommandsTest, LockedNoteNeedsThePassword) {
    ASSERT_EQ(jotctl({"add", "--category", "1", "secret text"}).code, 0);
    // Lock it as the program does: flag set, body under the unlock key.
    TDataTable notes(kKey, ByteSet{0, 6, 9, 16});
    notes.Load(data + "Text/1.dat", 0, 0);
    ASSERT_EQ(notes.ItemCount(), 1);
    // Item 12 of a note row holds the lock flag; "-1" marks it set.
    notes.Items(0)->Items(12)->SetText("-1");
    ASSERT_TRUE(notes.Save(true));
    // The body is rewritten under a key made from the password digest; the last argument is true
    // here, while the config tests pass false for ordinary bodies.
    ASSERT_TRUE(WriteProtectedFile(data + "TextFiles/1.txt", "secret text",
                                   EncryptTextRandom(HashToHex(kPassword, 2), QString()), true));

    // Without --password-stdin a locked note is refused and the message says so.
    Outcome r = jotctl({"show", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("locked"));
    EXPECT_EQ(jotctl({"show", "1", "--password-stdin"}, "wrong\n").code, 1);
    r = jotctl({"show", "1", "--password-stdin"}, kPassword.toUtf8() + "\n");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "secret text");
    // The lock shows in the listing as well.
    EXPECT_EQ(listJson({"--category", "1"})[0].toObject()["locked"].toBool(), true);

    // Deleting it needs the password too; then it goes to the recycle bin (category 3).
    r = jotctl({"delete", "1"});
    // Moving a locked note to the bin needs the password just as reading it does; the note stays
    // where it was.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("locked")) << r.err.toStdString();
    EXPECT_EQ(listJson({"--category", "1"}).size(), 1);
    r = jotctl({"delete", "1", "--password-stdin"}, kPassword.toUtf8() + "\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(listJson({"--category", "1"}).size(), 0);
    ASSERT_EQ(listJson({"--category", "3"}).size(), 1);
    // Moving to the bin keeps the body file on disk.
    EXPECT_TRUE(QFile::exists(data + "TextFiles/1.txt"));
}

TEST_F(NotesCommandsTest, DeleteMovesToTheRecycleBinAndPurgeRemoves) {
    ASSERT_EQ(jotctl({"add", "--category", "1", "first"}).code, 0);
    ASSERT_EQ(jotctl({"add", "--category", "1", "second"}).code, 0);
    Outcome r = jotctl({"delete", "1"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonArray bin = listJson({"--category", "3"});
    ASSERT_EQ(bin.size(), 1);
    // The note keeps its number in the bin.
    EXPECT_EQ(bin[0].toObject()["number"].toInt(), 1);
    EXPECT_TRUE(QFile::exists(data + "TextFiles/1.txt"));
    // A second delete leaves it in the recycle bin; only --purge removes for good.
    r = jotctl({"delete", "1"});
    // A note already in the bin cannot be deleted again without --purge.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("already in the recycle bin")) << r.err.toStdString();
    ASSERT_EQ(listJson({"--category", "3"}).size(), 1);
    // --purge removes a note from the bin; the next line shows it also removes one straight from
    // an ordinary category.
    ASSERT_EQ(jotctl({"delete", "1", "--purge"}).code, 0);
    ASSERT_EQ(jotctl({"delete", "2", "--purge"}).code, 0);
    EXPECT_EQ(listJson({"--category", "3"}).size(), 0);
    EXPECT_EQ(listJson({"--category", "1"}).size(), 0);
    // Purging also removes the body files.
    EXPECT_FALSE(QFile::exists(data + "TextFiles/1.txt"));
    EXPECT_FALSE(QFile::exists(data + "TextFiles/2.txt"));
    // Once purged, the number is unknown.
    EXPECT_EQ(jotctl({"delete", "2"}).code, 1);
}

TEST_F(NotesCommandsTest, ExportNamesFilesAfterCaptions) {
    // "/" and ":" in a caption become "_" in the file name; the second and third notes with the
    // same caption get " (2)" and " (3)".
    for (const char* text : {"a/b:c", "a/b:c", "other", "a/b:c"})
        ASSERT_EQ(jotctl({"add", "--category", "1", text}).code, 0);
    ASSERT_EQ(jotctl({"add", "--category", "2", "home note"}).code, 0);
    const QString out = dir.path() + "/out";

    Outcome r = jotctl({"export", out, "--category", "1"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QStringList files = QDir(out).entryList(QDir::Files, QDir::Name);
    // Sorted by name, so the numbered copies come before the plain name.
    EXPECT_EQ(files, (QStringList{"a_b_c (2).txt", "a_b_c (3).txt", "a_b_c.txt", "other.txt"}));
    QFile f(out + "/other.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Written as plain UTF-8 text with nothing in front.
    EXPECT_EQ(f.readAll(), "other") << "no byte-order mark";

    // Every note; names already in the folder are never overwritten.
    r = jotctl({"export", out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    files = QDir(out).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 9);
    EXPECT_TRUE(files.contains("home note.txt"));
}

TEST_F(NotesCommandsTest, AppendExtendsTheFirstNoteOrStartsOne) {
    ASSERT_EQ(jotctl({"add", "top"}).code, 0);
    // append adds to the first note of the default category, here note 1, and prints its number.
    Outcome r = jotctl({"append", "second line"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "1\n");
    // Category 2 has no notes yet, so append starts note 2 there.
    r = jotctl({"append", "--category", "2", "-"}, "new in home");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "2\n");
    // The body keeps the "\r\n" appends join with; Linux tools get "\n" (also from export).
    EXPECT_EQ(jotctl({"show", "1"}).out, "top\nsecond line");
    EXPECT_EQ(jotctl({"show", "2"}).out, "new in home");
    const QString out = dir.path() + "/out";
    ASSERT_EQ(jotctl({"export", out, "--category", "0"}).code, 0);
    QFile exported(out + "/top.txt");
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll(), "top\nsecond line");
    // The third category object (row 2) now counts the one note that append started.
    EXPECT_EQ(listJson({})[2].toObject()["notes"].toInt(), 1);
    // Nothing to append, or nowhere to append it: one line, nothing changed.
    for (const QStringList& args :
         {QStringList{"append", ""}, QStringList{"append", "--category", "7", "x"}}) {
        // An empty text and category 7, which does not exist: code 1 and one error line each.
        r = jotctl(args);
        EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
        EXPECT_EQ(r.err.count('\n'), 1);
    }
    EXPECT_EQ(jotctl({"show", "1"}).out, "top\nsecond line");
}

// Whoever holds the data folder's lock (a program that does not answer, another
// jotctl that does not end) keeps every command out; after 10 s it says so.
TEST_F(NotesCommandsTest, ACommandThatCannotHaveTheDataFolderChangesNothing) {
    ASSERT_EQ(jotctl({"add", "before"}).code, 0);
    // A byte-for-byte snapshot, to prove later that the refused command wrote nothing.
    const QByteArray table = readAll(data + "Text/0.dat");
    // The test process takes the lock itself and names as holder a program socket no one listens
    // on, so jotctl finds a holder that does not answer.
    DataFolderLock held(data);
    ASSERT_EQ(held.tryTake(DataFolderLock::Holder::self(DataFolderLock::Program, runtime() + "/gone.sock")),
              DataFolderLock::State::Taken);
    QElapsedTimer waited;
    waited.start();
    const Outcome r = jotctl({"add", "text"});
    // The command must wait out the full 10 s (10000 ms) before giving up.
    EXPECT_GE(waited.elapsed(), 10000);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("did not let go of them within 10 s; nothing was changed")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("does not answer")) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(readAll(data + "Text/0.dat"), table);
    // Once released, the next add succeeds and gets number 2, after "before".
    held.release();
    EXPECT_EQ(jotctl({"add", "text"}).out, "2\n");
}

// Twelve at once, the program not running: they take turns on the lock, so each
// reads what the one before wrote.
TEST_F(NotesCommandsTest, TwelveAddsAtOnceGiveTwelveNotes) {
    constexpr int kRuns = 12;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime());
    env.insert("USER", "tester");
    // QProcess is a QObject and cannot be copied, so each one is kept through a unique_ptr.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < kRuns; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        // All twelve start before any is waited on, so their runs overlap.
        p->start(QStringLiteral(JOT_BIN_DIR "/jotctl"), {"notes", "add", "--caption", QStringLiteral("caption %1").arg(i),
                                                         "--data", data, QStringLiteral("text %1").arg(i)});
        runs.push_back(std::move(p));
    }
    // A run that failed or printed nothing gives 0 from toInt. Twelve distinct numbers mean no two
    // runs added on top of the same table.
    QSet<int> numbers;
    QMap<int, int> runOf;
    for (int i = 0; i < kRuns; ++i) {
        QProcess& p = *runs[size_t(i)];
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const int number = p.readAllStandardOutput().trimmed().toInt();
        numbers.insert(number);
        // Maps each printed note number to the run that printed it, so caption and body can be
        // traced back to that run.
        runOf[number] = i;
    }
    EXPECT_EQ(numbers.size(), kRuns);
    const QJsonArray listed = listJson({"--category", "0"});
    // With no --category, every add went to category 0.
    ASSERT_EQ(listed.size(), kRuns);
    for (const QJsonValue& value : listed) {
        const QJsonObject note = value.toObject();
        const int number = note.value("number").toInt();
        ASSERT_TRUE(runOf.contains(number)) << number;
        EXPECT_EQ(note.value("caption").toString(), QStringLiteral("caption %1").arg(runOf[number]));
        EXPECT_EQ(jotctl({"show", QString::number(number)}).out, QStringLiteral("text %1").arg(runOf[number]).toUtf8());
    }
}

} // namespace

namespace {

// A configuration but no notes yet: the first note makes the store as a first
// start would, in the configured language.
TEST_F(NotesCommandsTest, FirstAddCreatesTheStoreInTheConfiguredLanguage) {
    struct Case {
        int language;
        QStringList names; // rows 0, 1 and 9
        QString untitled;
    } cases[] = {
        {2, {"Drafts", "Work", "Recycle bin"}, "Untitled"},
        {0,
         {QString::fromUtf8("草稿箱"), QString::fromUtf8("工作"), QString::fromUtf8("回收站")},
         QString::fromUtf8("无标题")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Text.dat, the note tables and the bodies are all removed, leaving only the
        // configuration.
        QFile::remove(data + "Text.dat");
        QDir(data + "Text").removeRecursively();
        QDir(data + "TextFiles").removeRecursively();
        TDataTable config(QString(), ByteSet{});
        ASSERT_TRUE(config.Load(data + "Config.db", 0, 0));
        // Property 1 selects the language of the names the store is created with.
        config.Props(1)->SetText(QString::number(c.language));
        ASSERT_TRUE(config.Save(true));

        EXPECT_EQ(jotctl({"list"}).code, 1); // reading never creates
        // Whitespace alone is accepted as a first note's text, unlike the empty text refused in
        // ErrorsAreOneLineAndNonZero.
        const Outcome r = jotctl({"add", "   "});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, "1\n");
        const QJsonArray categories = listJson({});
        // A store created this way has ten categories; row 9 is the recycle bin, with kind 1.
        ASSERT_EQ(categories.size(), 10);
        EXPECT_EQ(categories[0].toObject()["name"].toString(), c.names[0]);
        EXPECT_EQ(categories[1].toObject()["name"].toString(), c.names[1]);
        EXPECT_EQ(categories[9].toObject()["name"].toString(), c.names[2]);
        EXPECT_EQ(categories[9].toObject()["kind"].toInt(), 1);
        EXPECT_EQ(categories[0].toObject()["notes"].toInt(), 1);
        // A blank text has no caption of its own.
        EXPECT_EQ(listJson({"--category", "0"})[0].toObject()["caption"].toString(), c.untitled);
    }
}

// An empty file in place of a note would pass for it: damaged bodies are errors.
TEST_F(NotesCommandsTest, DamagedBodiesAreNotShownOrExported) {
    ASSERT_EQ(jotctl({"add", "--category", "1", "kept"}).code, 0);
    ASSERT_EQ(jotctl({"add", "--category", "1", "damaged"}).code, 0);
    QFile f(data + "TextFiles/2.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 300 bytes of one value take the place of the protected body.
    f.write(QByteArray(300, '\xd3'));
    f.close();

    Outcome r = jotctl({"show", "2"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("damaged")) << r.err.toStdString();
    // Nothing from the damaged body reaches standard output.
    EXPECT_EQ(r.out, "");
    QTemporaryDir out;
    r = jotctl({"export", out.path(), "--category", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("note 2 not exported")) << r.err.toStdString();
    // The intact note is still exported, yet the run as a whole exits with 1.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"kept.txt"});
}

} // namespace

// Asked for, help and the version print on standard output and succeed, with no
// display and no data folder.
TEST(JotctlInfoTest, HelpAndVersionSucceedAnywhere) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display variables, and APPDATA points at a folder that does not exist, so neither a
    // display nor a data folder is available.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("APPDATA"), QStringLiteral("/nonexistent/appdata"));
    for (const char* flag : {"--help", "-h"}) {
        const Outcome r = jotctl({QString::fromLatin1(flag)}, {}, env);
        EXPECT_EQ(r.code, 0) << flag;
        EXPECT_TRUE(r.out.startsWith("usage: jotctl COMMAND")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("jotctl notes list")) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    const Outcome version = jotctl({"--version"}, {}, env);
    EXPECT_EQ(version.code, 0);
    // Only the prefix is fixed, so a later minor version still passes.
    EXPECT_TRUE(version.out.startsWith("jotctl 1.")) << version.out.toStdString();
    // Without a command it is still a mistake: usage on standard error, code 2.
    const Outcome none = jotctl({}, {}, env);
    EXPECT_EQ(none.code, 2);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_TRUE(none.err.startsWith("usage: jotctl")) << none.err.toStdString();
}

#include "channel/NotesRequestHandler.h"
#include "channel/net/ChannelServer.h"
#include "notes/NotesStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringEncoder>

namespace {

// Adds search and import cases on top of NotesCommandsTest, with file() writing input files into
// the in folder.
class NotesSearchImportTest : public NotesCommandsTest {
protected:
    // Three notes in two categories and a locked one whose body holds the word.
    void addNotes() {
        ASSERT_EQ(jotctl({"add", "--category", "1", "Alpha beta"}).out, "1\n");
        ASSERT_EQ(jotctl({"add", "--category", "2", "gamma\nALPHABET"}).out, "2\n");
        // The caption contains a tab; search prints it as a space, so the tab-separated output
        // keeps three fields.
        ASSERT_EQ(jotctl({"add", "--category", "1", "--caption", "Soup\tbowl", "alphabet soup"}).out, "3\n");
        ASSERT_EQ(jotctl({"add", "--category", "2", "--caption", "vault", "secret alpha"}).out, "4\n");
        // Text/2.dat holds notes 2 and 4. Item 0 is the newest, note 4, which is locked here the
        // way LockedNoteNeedsThePassword does it.
        TDataTable notes(kKey, ByteSet{0, 6, 9, 16});
        notes.Load(data + "Text/2.dat", 0, 0);
        ASSERT_EQ(notes.ItemCount(), 2);
        notes.Items(0)->Items(12)->SetText("-1");
        ASSERT_TRUE(notes.Save(true));
        ASSERT_TRUE(WriteProtectedFile(data + "TextFiles/4.txt", "secret alpha",
                                       EncryptTextRandom(HashToHex(kPassword, 2), QString()), true));
    }

    // EXPECT rather than ASSERT, since this helper returns a value; the path is returned even if
    // the write failed.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.path() + "/in/" + name;
        QDir().mkpath(dir.path() + "/in");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(NotesSearchImportTest, SearchPrintsNumberCategoryAndCaptionPerHit) {
    addNotes();
    struct Case {
        QStringList args;
        QByteArray out;
    };
    // Tracing "alpha" without options: note 3 ("alphabet soup"), note 1 ("Alpha beta") and note 2
    // ("ALPHABET") match, and note 4's body is not searched. --case keeps only note 3;
    // --whole-word keeps only note 1, since "alphabet" is not the word "alpha".
    const Case cases[] = {
        // Category order, then the list's order (the newest first).
        {{"alpha"}, "3\t1\tSoup bowl\n1\t1\tAlpha beta\n2\t2\tgamma\n"},
        {{"alpha", "--case"}, "3\t1\tSoup bowl\n"},
        {{"alpha", "--whole-word"}, "1\t1\tAlpha beta\n"},
        {{"ALPHABET", "--case", "--whole-word"}, "2\t2\tgamma\n"},
        {{"alpha", "--category", "2"}, "2\t2\tgamma\n"},
        // A locked note by its caption only.
        {{"secret"}, ""},
        {{"vault"}, "4\t2\tvault\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = jotctl(QStringList{"search"} << c.args);
        EXPECT_EQ(r.code, 0) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.out, c.out) << c.args.join(' ').toStdString();
    }

    // --json gives number, category and caption for each hit.
    const Outcome r = jotctl({"search", "alpha", "--whole-word", "--json"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(r.out).array(),
              (QJsonArray{QJsonObject{{"number", 1}, {"category", 1}, {"caption", "Alpha beta"}}}));
    // No hit gives an empty array, not empty output.
    EXPECT_EQ(QJsonDocument::fromJson(jotctl({"search", "nothing like it", "--json"}).out), QJsonDocument(QJsonArray()));

    // A category that does not exist, no term, an empty term, and two terms.
    for (const QStringList& args : {QStringList{"search", "alpha", "--category", "9"}, QStringList{"search"},
                                    QStringList{"search", ""}, QStringList{"search", "a", "b"}}) {
        const Outcome bad = jotctl(args);
        EXPECT_NE(bad.code, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(bad.out.isEmpty()) << args.join(' ').toStdString();
        EXPECT_FALSE(bad.err.isEmpty()) << args.join(' ').toStdString();
    }
}

TEST_F(NotesSearchImportTest, ImportNamesEachFileItCouldNotTakeAndSumsUp) {
    const QString a = file("a.txt", "first");
    // A UTF-16LE byte-order mark followed by the text in UTF-16LE; the import must decode it.
    const QString b = file("b.log", "\xFF\xFE" + QByteArray(QStringEncoder(QStringEncoder::Utf16LE).encode(u"zweite")));
    const QString empty = file("empty.txt", "");
    // Binary bytes, including zero bytes, that must not be taken as text.
    const QString binary = file("picture.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const QString missing = dir.path() + "/in/missing.txt";
    // Five paths: two readable text files, an empty file, a binary file and a path that does not
    // exist.
    Outcome r = jotctl({"import", "--category", "2", a, empty, b, binary, missing});
    EXPECT_EQ(r.code, 1);
    // The summary goes to standard output even when some files fail, and the code is then 1.
    EXPECT_EQ(r.out, "Imported 2 of 5 files.\n");
    const QList<QByteArray> lines = r.err.trimmed().split('\n');
    // One error line per rejected file, in argument order, each naming the path.
    ASSERT_EQ(lines.size(), 3) << r.err.toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[i].startsWith("jotctl notes import: " + QStringList{empty, binary, missing}[i].toUtf8() + ": "))
            << lines[i].toStdString();

    const QJsonArray notes = listJson({"--category", "2"});
    ASSERT_EQ(notes.size(), 2);
    // Captions are the file names without their extension, listed newest first, so b comes before
    // a.
    EXPECT_EQ(notes[0].toObject()["caption"].toString(), "b");
    EXPECT_EQ(notes[1].toObject()["caption"].toString(), "a");
    EXPECT_EQ(jotctl({"show", QString::number(notes[0].toObject()["number"].toInt())}).out, "zweite");

    // Every file in: code 0; a category that is not there: nothing read, one line.
    r = jotctl({"import", a});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Imported 1 of 1 files.\n");
    // Without --category the import goes to drafts (category 0).
    EXPECT_EQ(listJson({"--category", "0"}).size(), 1) << "the drafts without --category";
    r = jotctl({"import", "--category", "9", a});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.count('\n'), 1);
    // import with no files fails.
    EXPECT_EQ(jotctl({"import"}).code == 0, false);
}

// A program of this user on the same data folder: search and import go to it.
TEST_F(NotesSearchImportTest, SearchAndImportGoThroughTheRunningProgram) {
    addNotes();
    const QStringList queries[] = {{"alpha"}, {"alpha", "--case"}, {"alpha", "--whole-word", "--json"},
                                   {"vault", "--category", "2"}};
    // Results read from the files before any program is serving, to compare with the served
    // answers.
    QList<QByteArray> onFiles;
    for (const QStringList& query : queries)
        onFiles << jotctl(QStringList{"search"} << query).out;

    // The same key and date pattern that SetUp writes into the configuration.
    BasicNotesEnvironment environment(kKey, DateTimeFormat(QStringLiteral("yyyy/MM/dd"), QLatin1Char('-')),
                                      [](int n) { return QStringLiteral("T%1").arg(n); });
    FixedUnlockKey unlock;
    // A store held in memory by this test process, opened on the same data folder.
    NotesStore store(data, environment, unlock);
    store.Open();
    NotesRequestHandler handler(store, unlock);
    ChannelServer server;
    server.setHandler(&handler);
    QString error;
    // The socket name includes the user name "tester".
    ASSERT_TRUE(server.listen(runtime() + "/Jotfolio-tester.sock", &error)) << error.toStdString();
    // The lock record names the socket, which is how a jotctl with another USER and runtime folder
    // still reaches the server.
    DataFolderLock held(data);
    ASSERT_EQ(held.tryTake(DataFolderLock::Holder::self(DataFolderLock::Program, runtime() + "/Jotfolio-tester.sock")),
              DataFolderLock::State::Taken);
    // jotctl waits on the server, which needs this thread's event loop. It runs in
    // another environment (cron, sudo -u, ssh): it finds the program through the
    // data folder alone.
    const QString elsewhere = dir.path() + "/elsewhere";
    QDir().mkpath(elsewhere);
    QFile::setPermissions(elsewhere, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // While waiting, this thread's events are pumped every 10 ms so the server can answer.
    // Blocking in waitForFinished would leave the request unanswered until the 30 s deadline.
    auto serving = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", elsewhere);
        env.insert("USER", "cron");
        env.insert("HOME", elsewhere);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(JOT_BIN_DIR "/jotctl"), QStringList{"notes"} << args << "--data" << data);
        EXPECT_TRUE(p.waitForStarted());
        // Closing standard input lets a command that reads it see the end at once.
        p.closeWriteChannel();
        QDeadlineTimer deadline(30000);
        while (p.state() != QProcess::NotRunning && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(p.state(), QProcess::NotRunning);
        return Outcome{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    };

    for (size_t i = 0; i < std::size(queries); ++i)
        EXPECT_EQ(serving(QStringList{"search"} << queries[i]).out, onFiles[qsizetype(i)]) << queries[i].join(' ').toStdString();
    // What only the program holds in memory is found: the answer came from it.
    store.CreateFileDT(1)->Items(0)->Items(NotesStore::ncCaption)->SetText("only in memory");
    EXPECT_EQ(serving({"search", "only in memory"}).out, "3\t1\tonly in memory\n");

    const Outcome r = serving({"import", "--category", "1", file("x.txt", "ex"), file("y.txt", "why"),
                               dir.path() + "/in/none.txt"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "Imported 2 of 3 files.\n");
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    // Notes 1 and 3 plus the two imported files make four; item 0 is the newest, from y.txt, and
    // item 1 holds x.txt's body.
    ASSERT_EQ(store.CreateFileDT(1)->ItemCount(), 4);
    EXPECT_EQ(store.CreateFileDT(1)->Items(0)->Items(NotesStore::ncCaption)->Text(), "y");
    EXPECT_EQ(store.ReadTextBody(store.CreateFileDT(1)->Items(1)).text, "ex");
    // Written by the program before it answered.
    TDataTable onDisk(kKey, ByteSet{0, 6, 9, 16});
    // Reading the table from disk with the same settings gives the same count.
    onDisk.Load(data + "Text/1.dat", 0, 0);
    EXPECT_EQ(onDisk.ItemCount(), 4);
}

// More paths than one request may carry: they go in several, counted as one import.
TEST_F(NotesSearchImportTest, AnImportLongerThanOneRequestGoesInBatches) {
    ASSERT_EQ(jotctl({"add", "first"}).code, 0);
    BasicNotesEnvironment environment(kKey, DateTimeFormat(QStringLiteral("yyyy/MM/dd"), QLatin1Char('-')),
                                      [](int n) { return QStringLiteral("T%1").arg(n); });
    FixedUnlockKey unlock;
    NotesStore store(data, environment, unlock);
    store.Open();
    NotesRequestHandler handler(store, unlock);
    // Passes every request to the real handler and counts those that are imports.
    struct Counting : RequestHandler {
        explicit Counting(RequestHandler& to) : inner(to) {}
        RequestResult handle(const Request& request) override {
            imports += request.command == RequestCommand::NotesImport;
            return inner.handle(request);
        }
        RequestHandler& inner;
        int imports = 0;
    } counting(handler);
    ChannelServer server;
    server.setHandler(&counting);
    ASSERT_TRUE(server.listen(runtime() + "/Jotfolio-tester.sock"));
    DataFolderLock held(data);
    ASSERT_EQ(held.tryTake(DataFolderLock::Holder::self(DataFolderLock::Program, runtime() + "/Jotfolio-tester.sock")),
              DataFolderLock::State::Taken);

    // Names too long for any file system, so each is missing; control characters
    // take six bytes each in a request, so 500 of them pass 8 MiB while the command
    // line stays within what the system passes on.
    QStringList args{"notes", "import", "--data", data};
    // Each path has 3000 control characters at six bytes each in a request: 500 × 3000 × 6 =
    // 9,000,000 bytes, more than 8 MiB (8,388,608), so the paths cannot all go in one request.
    for (int i = 0; i < 500; ++i)
        args << dir.path() + "/" + QString(3000, QChar(1)) + QString::number(i);
    // The one real file, last, so it travels in the final batch.
    args << file("last.txt", "the last one");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime());
    env.insert("USER", "tester");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(JOT_BIN_DIR "/jotctl"), args);
    ASSERT_TRUE(p.waitForStarted());
    p.closeWriteChannel();
    QByteArray err;
    QDeadlineTimer deadline(60000);
    // Standard error is collected while the process runs, as well as once more after it ends.
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        err += p.readAllStandardError();
    }
    err += p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 1);
    // A single summary line counting all 501 paths, though they went in two requests.
    EXPECT_EQ(p.readAllStandardOutput(), "Imported 1 of 501 files.\n");
    EXPECT_EQ(err.count('\n'), 500);
    // Exactly two import requests reached the server.
    EXPECT_EQ(counting.imports, 2);
    // Drafts holds "first" plus the imported file; its caption "last" is the file name without the
    // extension.
    ASSERT_EQ(store.CreateFileDT(0)->ItemCount(), 2);
    EXPECT_EQ(store.CreateFileDT(0)->Items(0)->Items(NotesStore::ncCaption)->Text(), "last");
}

} // namespace
