/*
 * Tests that RestoreArchive puts an archive's listed files back into a data folder, and that it
 * refuses damaged or crafted archives before writing anything. ArchiveFixture supplies the data
 * folder inside the temporary App folder, the archive path and helpers that build, hash and
 * compare folders. Every restore test ends by checking that App holds only Data, so nothing made
 * during the work is left beside the folder. SafeRelativePath, which turns a stored entry into a
 * relative path or refuses it with an empty one, and FreeSpaceFor are also tested directly.
 */
#include "archive/RestoreStaging.h"

#include "ArchiveFixture.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveWriter.h"

using ArchiveRestore = ArchiveFixture;

TEST_F(ArchiveRestore, RoundTripOfADataFolder) {
    makeDataFolder(data);
    const auto original = snapshot(data);
    ArchiveFileList list = allFilesOf(data);
    // The count is fixed by makeDataFolder's layout; a change there must change this number.
    EXPECT_EQ(list.size(), 47);
    const QString digest = ArchivePasswordDigest("Ab3dE6gH", "pw");
    ASSERT_TRUE(WriteArchive(archive(), data, digest, list, "Ab3dE6gH"));

    // Into an empty place: exactly the listed files come back (the first-start copy and
    // "readme.txt" are not in the list).
    const QString fresh = tmp.path() + "/Fresh/Data";
    QString error;
    ASSERT_TRUE(RestoreArchive(archive(), fresh, digest, &error)) << error.toStdString();
    // Config.fst and Text/readme.txt are left out of the expectation because they are absent from
    // the list given to WriteArchive.
    auto expected = original;
    expected.remove("Text/readme.txt");
    expected.remove("Config.fst");
    EXPECT_EQ(snapshot(fresh), expected);

    // Over a changed folder: listed files are replaced, others are kept.
    writeFile(data + "Config.db", "changed");
    // Same length, other content: a restore that skipped files by size alone would leave this file
    // changed and fail the comparison.
    writeFile(data + "Text.dat", randomBytes(900, 99)); // same size, other bytes
    writeFile(data + "Text/new.dat", "new");
    QFile::remove(data + "TextFiles/3.txt");
    ASSERT_TRUE(RestoreArchive(archive(), data, digest, &error)) << error.toStdString();
    // Listed files come back as archived and TextFiles/3.txt returns; Text/new.dat, which the
    // archive does not name, survives with its new content.
    expected = original;
    expected["Text/new.dat"] = digestOf("new");
    EXPECT_EQ(snapshot(data), expected);
    // Nothing of the work left beside the data folder.
    EXPECT_EQ(QDir(tmp.path() + "/App").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Data"});
}

// One refused archive: a label for failure messages, the bytes written as the archive, and the
// digest handed to RestoreArchive, which is empty for the unprotected crafted ones.
struct Hostile {
    const char* what;
    QByteArray bytes;
    QString digest;
};

TEST_F(ArchiveRestore, HostileArchivesAreRefusedWithNothingWritten) {
    makeDataFolder(data);
    const QByteArray plain = "restored";
    const QByteArray block = zlibBlock(plain);
    // A row is folder, name, block length, stated size and two zeros; 8 is the length of
    // "restored".
    const QString good = QString(",Config.db,%1,8,0,0").arg(block.size());
    auto row = [&](const QString& folder, const QString& name, qint64 size = 8) {
        return QString("%1,%2,%3,%4,0,0").arg(folder, name).arg(block.size()).arg(size);
    };

    ArchiveFileList list = tablesOf(data);
    const QString digest = ArchivePasswordDigest("Ab3dE6gH", "pw");
    ASSERT_TRUE(WriteArchive(archive(), data, digest, list, "Ab3dE6gH"));
    const QByteArray protectedArchive = readFile(archive());

    QByteArray damaged = block;
    // Flips bits in the middle byte, so the block keeps its length but no longer inflates to the
    // right bytes.
    damaged[block.size() / 2] = static_cast<char>(damaged[block.size() / 2] ^ 0x55);
    QList<Hostile> cases = {
        {"parent folder", craftArchive({block, block}, {good, row("..\\", "x.dat")}), ""},
        {"deep traversal", craftArchive({block, block}, {good, row("Text\\..\\..\\", "x.dat")}), ""},
        {"absolute folder", craftArchive({block, block}, {good, row("/tmp\\", "x.dat")}), ""},
        {"drive folder", craftArchive({block, block}, {good, row("C:\\", "x.dat")}), ""},
        {"macro row", craftArchive({block, block}, {good, row("$System$\\", "x.dll")}), ""},
        {"base row", craftArchive({block, block}, {good, row("", "x.dat").chopped(1) + "-1"}), ""},
        {"name with traversal", craftArchive({block, block}, {good, row("", "..\\x.dat")}), ""},
        {"oversize block", craftArchive({block, block}, {good, row("", "Text.dat", 7)}), ""},
        {"short block", craftArchive({block, block}, {good, row("", "Text.dat", 9)}), ""},
        {"huge stated size", craftArchive({block, block}, {good, row("", "Text.dat", 1LL << 50)}), ""},
        {"damaged block", craftArchive({block, damaged}, {good, row("", "Text.dat")}), ""},
        {"blocks overlap the catalogue", craftArchive({block}, {good, row("", "Text.dat")}), ""},
        {"not a table", craftArchive({block}, {"garbage"}), ""},
        {"wrong password", protectedArchive, ArchivePasswordDigest("Ab3dE6gH", "guess")},
        {"flag 0", QByteArray("abc\x0A\x14\x00", 6), ""},
        {"flag 3", QByteArray("abc\x0A\x14\x03", 6), ""},
        {"empty file", QByteArray(), ""},
    };
    const QByteArray valid = craftArchive({block, block}, {good, row("Text\\", "1.dat")});
    // Every third prefix of a valid archive, from one byte up, must be refused, and so must a copy
    // missing its first five bytes.
    for (qsizetype cut = 1; cut < valid.size(); cut += 3)
        cases.append({"truncated", valid.left(cut), ""});
    cases.append({"truncated front", valid.mid(5), ""});

    // ASSERT stops at the first case that changed the folder, so later cases are not judged
    // against a folder that is already damaged.
    const auto before = snapshot(data);
    for (const Hostile& c : cases) {
        writeFile(archive(), c.bytes);
        QString error;
        EXPECT_FALSE(RestoreArchive(archive(), data, c.digest, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        ASSERT_EQ(snapshot(data), before) << c.what;
        ASSERT_EQ(QDir(tmp.path() + "/App").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"Data"})
            << c.what;
    }
    // No traversal case left its file at the temporary root either.
    EXPECT_FALSE(QFile::exists(tmp.path() + "/x.dat"));

    // The same hand-made form is accepted when nothing is wrong with it.
    writeFile(archive(), valid);
    QString error;
    // The crafted form restores when nothing is wrong with it, so each refusal above comes from
    // its fault and not from the form itself.
    ASSERT_TRUE(RestoreArchive(archive(), data, "", &error)) << error.toStdString();
    EXPECT_EQ(readFile(data + "Text/1.dat"), plain);
}

// An empty result means refusal: an empty name, a parent folder, a rooted folder, a $...$ folder
// and an entry whose fifth value is true are all refused, while two dots inside a name are kept.
TEST(SafeRelativePath, ConvertsStoredFoldersAndRefusesEscapes) {
    const QList<std::pair<ArchiveEntry, QString>> cases = {
        {{"", "Config.db"}, "Config.db"},
        {{"Text\\", "Work.dat"}, "Text/Work.dat"},
        {{"TextFiles\\", "notes..txt"}, "TextFiles/notes..txt"},
        {{"Text\\", ""}, ""},
        {{"..\\", "x"}, ""},
        {{"\\etc\\", "x"}, ""},
        {{"$Third$\\", "x"}, ""},
        {{"", "Config.db", 0, 0, true}, ""},
    };
    for (const auto& [entry, path] : cases)
        EXPECT_EQ(SafeRelativePath(entry), path) << (entry.folder + entry.name).toStdString();
}

// App/Data is a symbolic link to Real/Data; the restore must write through the link into the real
// folder, keep the link, and leave nothing beside Real/Data.
TEST_F(ArchiveRestore, DataFolderReachedThroughALinkStaysALink) {
    const QString real = tmp.path() + "/Real/Data";
    writeFile(real + "/Config.db", "at backup");
    writeFile(real + "/TextFiles/1.txt", "kept");
    QDir().mkpath(tmp.path() + "/App");
    ASSERT_TRUE(QFile::link(real, tmp.path() + "/App/Data"));
    ArchiveFileList list = tablesOf(data);
    ASSERT_TRUE(WriteArchive(archive(), data, "", list, ""));
    writeFile(real + "/Config.db", "changed");

    QString error;
    ASSERT_TRUE(RestoreArchive(archive(), data, "", &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(tmp.path() + "/App/Data").isSymLink());
    EXPECT_EQ(readFile(real + "/Config.db"), "at backup");
    // A file the restore does not bring back stays as it was.
    EXPECT_EQ(readFile(real + "/TextFiles/1.txt"), "kept");
    EXPECT_EQ(QDir(tmp.path() + "/Real").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Data"});
}

TEST_F(ArchiveRestore, MoreThanTheFreeSpaceIsRefusedBeforeAnythingIsWritten) {
    makeDataFolder(data);
    ArchiveFileList list = allFilesOf(data);
    ASSERT_TRUE(WriteArchive(archive(), data, "", list, ""));
    qint64 total = 0;
    for (const ArchiveEntry& e : list)
        total += e.size;
    writeFile(data + "Config.db", "changed");
    const auto before = snapshot(data);

    QStringList asked;
    QString error;
    // The callback stands in for the free-space query: one byte short of the total of the listed
    // sizes is refused, and the query is asked once, for the data folder.
    EXPECT_FALSE(RestoreArchive(archive(), data, "", &error, nullptr, [&](const QString& folder) {
        asked << folder;
        return total - 1;
    }));
    EXPECT_TRUE(error.contains("free")) << error.toStdString();
    EXPECT_EQ(asked, QStringList{data});
    EXPECT_EQ(snapshot(data), before);
    EXPECT_EQ(QDir(tmp.path() + "/App").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Data"});

    // Exactly the total is enough.
    EXPECT_TRUE(RestoreArchive(archive(), data, "", &error, nullptr, [&](const QString&) { return total; }))
        << error.toStdString();
    EXPECT_NE(snapshot(data), before);
    // A folder that does not exist yet still gives a positive figure.
    EXPECT_GT(FreeSpaceFor(tmp.path() + "/not/yet/made"), 0);
}
