/*
 * Checks how leftovers of atomic saves and of data folder restores are recognised by name and
 * removed from a user folder. The fixture builds a temporary user folder with a Data subfolder,
 * one-byte files, and folders that each hold one file. RemoveLeftovers takes the data folder path
 * and a cut-off time and returns a report of removed, failed and moved-back paths. Items newer
 * than the cut-off stay, and a data folder moved aside by an interrupted restore is put back.
 */
#include "app/Leftovers.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Cut-offs an hour after and an hour before the moment these constants are set: kLater makes
// everything the tests write old enough to remove, kEarlier makes it too new.
const QDateTime kLater = QDateTime::currentDateTime().addSecs(3600);
const QDateTime kEarlier = QDateTime::currentDateTime().addSecs(-3600);

struct LeftoversFixture : testing::Test {
    QTemporaryDir dir;
    QString user() const { return dir.path() + QStringLiteral("/"); }
    QString data() const { return user() + QStringLiteral("Data/"); }
    // An ASSERT inside a void helper ends only the helper, not the calling test.
    void file(const QString& path) { ASSERT_TRUE(WriteFileBytes(path, "x")) << qPrintable(path); }
    void folder(const QString& path) {
        ASSERT_TRUE(QDir().mkpath(path));
        file(path + QStringLiteral("/inside.dat"));
    }
    static bool exists(const QString& path) { return QFileInfo::exists(path); }
};

} // namespace

TEST(Leftovers, NamesAsTheWritersMakeThem) {
    const struct {
        const char* name;
        bool saveLeftover;
    } files[] = {
        {"Config.db.tmp-Ab12Cd", true}, {"3.txt.tmp-000000", true},   {".tmp-zZ9yY8", true},
        {"notes.tmp-Ab12C", false},     {"notes.tmp-Ab12Cd7", false}, {"notes.tmp", false},
        {"notes.tmp-Ab_2Cd", false},    {"notes.TMP-Ab12Cd", false},  {"notes.tmp-Ab12Cd.txt", false},
        {"Config.db", false},
    };
    for (const auto& f : files)
        EXPECT_EQ(IsAtomicSaveLeftover(QString::fromUtf8(f.name)), f.saveLeftover) << f.name;

    const struct {
        const char* name;
        bool restoreLeftover;
    } folders[] = {
        {".Data.restore-Ab12Cd", true},   {".Data.restore-Ab12Cd.old", true},
        {"Data.restore-Ab12Cd", false},   {".Data.restore-Ab12C", false},
        {".Other.restore-Ab12Cd", false}, {".Data.restore-Ab12Cd.new", false},
        {".DataXrestore-Ab12Cd", false},  {".Data.restore-Ab12Cd7", false},
    };
    for (const auto& f : folders)
        EXPECT_EQ(IsRestoreLeftover(QString::fromUtf8(f.name), QStringLiteral("Data")), f.restoreLeftover)
            << f.name;
}

TEST_F(LeftoversFixture, OnlyOurOwnLeftoversGoAndUserFilesStay) {
    const QStringList gone = {
        data() + QStringLiteral("Config.db.tmp-Ab12Cd"),     data() + QStringLiteral("Text/3.dat.tmp-x1Y2z3"),
        data() + QStringLiteral("TextFiles/.tmp-abcdef"),    user() + QStringLiteral(".Data.restore-Q1w2E3"),
        user() + QStringLiteral(".Data.restore-R4t5Y6.old"),
    };
    const QStringList kept = {
        data() + QStringLiteral("Config.db"),
        data() + QStringLiteral("notes.tmp-1234567"),
        data() + QStringLiteral("notes.tmp-abc"),
        data() + QStringLiteral("report.tmp"),
        data() + QStringLiteral("TextFiles/draft.tmp-ab!cde"),
        data() + QStringLiteral("dir.tmp-abcdef"), // a folder, not a file we write
        user() + QStringLiteral(".Other.restore-abcdef"),
        user() + QStringLiteral("Data.restore-abcdef"),  // no leading dot
        user() + QStringLiteral("Config.db.tmp-Ab12Cd"), // outside the data folder
    };
    for (const QString& path : gone)
        path.contains(QStringLiteral(".restore-")) ? folder(path) : file(path);
    for (const QString& path : kept)
        path.endsWith(QStringLiteral("restore-abcdef")) || path.endsWith(QStringLiteral("dir.tmp-abcdef"))
            ? folder(path)
            : file(path);
    // A link into a folder elsewhere is not followed.
    QTemporaryDir elsewhere;
    file(elsewhere.path() + QStringLiteral("/x.dat.tmp-Ab12Cd"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), data() + QStringLiteral("linked")));

    const LeftoverReport report = RemoveLeftovers(data(), kLater);
    for (const QString& path : gone)
        EXPECT_FALSE(exists(path)) << qPrintable(path);
    for (const QString& path : kept)
        EXPECT_TRUE(exists(path)) << qPrintable(path);
    EXPECT_TRUE(exists(elsewhere.path() + QStringLiteral("/x.dat.tmp-Ab12Cd")));
    // Removed holds exactly the five gone paths, so nothing reached through the link is counted.
    EXPECT_EQ(report.removed.size(), gone.size());
    EXPECT_TRUE(report.failed.isEmpty());
    EXPECT_TRUE(report.movedBack.isEmpty());
}

TEST_F(LeftoversFixture, ASaveOrRestoreStillRunningIsLeftAlone) {
    const QString temp = data() + QStringLiteral("Config.db.tmp-Ab12Cd");
    const QString stage = user() + QStringLiteral(".Data.restore-Q1w2E3");
    file(temp);
    folder(stage);
    // With kEarlier as the cut-off both items count as newer, so neither is touched.
    const LeftoverReport report = RemoveLeftovers(data(), kEarlier);
    EXPECT_TRUE(exists(temp));
    EXPECT_TRUE(exists(stage));
    EXPECT_TRUE(report.removed.isEmpty());
}

// A crash between moving the old data folder aside and moving the restored one in
// leaves no data folder: the old one is the user's data and comes back.
TEST_F(LeftoversFixture, DataFolderMovedAsideByACrashedRestoreIsPutBack) {
    // Three restore items and no Data folder: an older .old, a newer .old holding Config.db, and
    // the stage folder.
    const QString older = user() + QStringLiteral(".Data.restore-Aaaaaa.old");
    const QString moved = user() + QStringLiteral(".Data.restore-Q1w2E3.old");
    const QString stage = user() + QStringLiteral(".Data.restore-Q1w2E3");
    folder(older);
    folder(stage);
    ASSERT_TRUE(QDir().mkpath(moved));
    ASSERT_TRUE(WriteFileBytes(moved + QStringLiteral("/Config.db"), "the user's configuration"));
    // The newest one was moved aside last; an older one is from an earlier crash.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(older).constData(),
                          std::array<timespec, 2>{timespec{0, UTIME_OMIT}, timespec{1000, 0}}.data(), 0),
              0);

    // With kLater all three qualify; the newer .old goes back as Data, and then the stage and the
    // older .old are removed.
    const LeftoverReport report = RemoveLeftovers(data(), kLater);
    // movedBack names the folder that was put back, in cleaned path form.
    EXPECT_EQ(report.movedBack, QDir::cleanPath(moved));
    EXPECT_EQ(ReadFileBytes(data() + QStringLiteral("Config.db")), "the user's configuration");
    EXPECT_FALSE(exists(moved));
    // With the data folder back, the rest is debris.
    EXPECT_FALSE(exists(stage));
    EXPECT_FALSE(exists(older));
}
