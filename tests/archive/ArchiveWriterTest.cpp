/*
 * Tests WriteArchive by the bytes it leaves on disk and by ArchiveReader reading them back. The
 * archive holds one zlib stream per listed file in list order, then the catalogue, a four-byte
 * little-endian catalogue length and a tail that depends on the password digest and key.
 * WriteArchive also fills in each entry's sizes in the list it is given. Each failure case checks
 * that the archive already under the name is unchanged and that nothing else is left in the
 * temporary folder.
 */
#include "archive/ArchiveWriter.h"

#include "ArchiveFixture.h"
#include "ArchiveTestSupport.h"
#include "FileSizeLimit.h"
#include "StoreTestHelpers.h"
#include "archive/ArchiveReader.h"

#include <cerrno>
#include <cstring>

// Both separators are understood and a trailing separator is optional: "/u/App/Data" and
// "/u/App/Data/" both give "/u/App/".
TEST(ParentFolder, DropsTheLastElementAndKeepsTheSeparator) {
    const QList<std::pair<QString, QString>> cases = {
        {"D:\\U\\App\\Data\\", "D:\\U\\App\\"},
        {"/u/App/Data/", "/u/App/"},
        {"/u/App/Data", "/u/App/"},
        {"/Data/", "/"},
    };
    for (const auto& [folder, parent] : cases)
        EXPECT_EQ(ParentFolder(folder), parent) << folder.toStdString();
}

using ArchiveWriter = ArchiveFixture;

TEST_F(ArchiveWriter, TrailerFollowsPasswordAndKey) {
    writeFile(data + "Config.db", "cfg");
    const QString digest = ArchivePasswordDigest("Ab3dE6gH", "secret");
    ASSERT_EQ(digest.size(), 40);
    struct Case {
        QString digest, key;
        QByteArray tail;
    };
    // With a digest, the tail holds the first ten and last ten of its 40 characters, then the key,
    // and ends in 1; without a digest it ends in 2.
    const QList<Case> cases = {
        {"", "", QByteArray("\x0A\x14\x02", 3)},
        {"", "Ab3dE6gH", QByteArray("\x0A") + "Ab3dE6gH" + "\x02"},
        {digest, "Ab3dE6gH", (digest.left(10) + digest.mid(30)).toLatin1() + "Ab3dE6gH" + "\x01"},
    };
    for (const Case& c : cases) {
        ArchiveFileList list = tablesOf(data);
        ASSERT_TRUE(WriteArchive(archive(), data, c.digest, list, c.key));
        const QByteArray bytes = readFile(archive());
        ASSERT_TRUE(bytes.endsWith(c.tail)) << bytes.right(c.tail.size()).toHex().toStdString();

        // The length field names the catalogue between the blocks and itself.
        const qsizetype lengthPos = bytes.size() - c.tail.size() - 4;
        const auto* l = reinterpret_cast<const uchar*>(bytes.constData() + lengthPos);
        // Little-endian: bytes 2C 01 00 00 read as 300. The catalogue starts that many bytes
        // before the length field, and with one file the only bytes before it are that file's
        // block.
        const qint64 length = l[0] | l[1] << 8 | l[2] << 16 | qint64(l[3]) << 24;
        EXPECT_EQ(lengthPos - length, list.at(0).packedSize);

        ArchiveReader reader;
        ASSERT_TRUE(reader.open(archive())) << reader.error().toStdString();
        // The trailer alone tells the reader whether a password was set and which key was written,
        // before any catalogue is read.
        EXPECT_EQ(reader.hasPassword(), !c.digest.isEmpty());
        EXPECT_EQ(reader.keyField(), c.key);
        ASSERT_TRUE(reader.readCatalogue(c.digest)) << reader.error().toStdString();
        ASSERT_EQ(reader.entries().size(), 1);
        QByteArray plain;
        QString error;
        ASSERT_TRUE(reader.extract(0, &plain, &error)) << error.toStdString();
        EXPECT_EQ(plain, "cfg");
    }
}

TEST_F(ArchiveWriter, RefusesTrailersNoReaderCouldFind) {
    writeFile(data + "Config.db", "cfg");
    ArchiveFileList list = tablesOf(data);
    QString error;
    // A 40-character digest with no key is refused, and so is a five-character key where the other
    // cases use eight; neither attempt leaves a file.
    EXPECT_FALSE(WriteArchive(archive(), data, QString(40, 'A'), list, "", &error));
    EXPECT_FALSE(WriteArchive(archive(), data, "", list, "short", &error));
    EXPECT_FALSE(QFile::exists(archive()));
}

TEST_F(ArchiveWriter, BlocksAreSequentialZlibStreamsInRowOrder) {
    // Enough files that both compressing threads interleave.
    ArchiveFileList list;
    QByteArray expected;
    // Every 50th file is empty; file i otherwise holds 100 + 7i seeded random bytes plus i 'z'
    // bytes, so file 1 has 108 bytes and file 299 has 2492.
    for (int i = 0; i < 300; ++i) {
        const QByteArray plain =
            i % 50 == 0 ? QByteArray() : randomBytes(100 + i * 7, i) + QByteArray(i, 'z');
        writeFile(data + QString("TextFiles/%1.txt").arg(i), plain);
        list.append({"TextFiles\\", QString("%1.txt").arg(i), 0, 0, false});
        expected += zlibBlock(plain);
    }
    ASSERT_TRUE(WriteArchive(archive(), data, "", list, "Ab3dE6gH"));
    // The archive must begin with exactly these best-compression blocks, joined in list order,
    // whichever thread finishes first.
    EXPECT_TRUE(readFile(archive()).startsWith(expected));
    // The list is passed by reference, and after the call each entry's size holds the plain length
    // that was read.
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(list.at(i).size, i % 50 == 0 ? 0 : 100 + i * 7 + i);
    // An empty file still gets a whole stream: the minimum of 8 bytes.
    EXPECT_EQ(list.at(0).packedSize, 8);
}

TEST_F(ArchiveWriter, CatalogueEscapesNamesAndKeepsBackslashFolders) {
    writeFile(data + "Text/Work, home|misc.dat", "w");
    writeFile(data + "Config.db", "c");
    writeFile(tmp.path() + "/App/Outside.dat", "o");
    ArchiveFileList list = tablesOf(data);
    // The last field marks a base entry, and its catalogue row ends in -1 instead of 0.
    list.append({"", "Outside.dat", 0, 0, true});
    ASSERT_TRUE(WriteArchive(archive(), data, "", list, ""));

    const QByteArray bytes = readFile(archive());
    ArchiveReader reader;
    ASSERT_TRUE(reader.open(archive()));
    // With no key and no digest the tail is three bytes, so the length field starts seven bytes
    // from the end; this small catalogue needs only the low three bytes.
    const qsizetype length = bytes.size() - 3 - 4;
    const auto* l = reinterpret_cast<const uchar*>(bytes.constData() + length);
    const qsizetype size = l[0] | l[1] << 8 | l[2] << 16;
    const QString text = DecryptText(QString::fromLatin1(bytes.mid(length - size, size)), "");
    // Rows are joined by '|' and fields by ',', so in the stored name the comma is written as \x1A
    // and the pipe as \x1B; each file has one byte, hence the 1 in every row.
    EXPECT_EQ(
        text,
        QString(
            "#,,,,,,,,,#,Config.db,%1,1,0,0|Text\\,Work\x1A home\x1Bmisc.dat,%2,1,0,0|,Outside.dat,%3,1,0,-1")
            .arg(list.at(0).packedSize)
            .arg(list.at(1).packedSize)
            .arg(list.at(2).packedSize));

    ASSERT_TRUE(reader.readCatalogue(""));
    ASSERT_EQ(reader.entries().size(), 3);
    EXPECT_EQ(reader.entries().at(1).folder, "Text\\");
    EXPECT_EQ(reader.entries().at(1).name, "Work, home|misc.dat");
    EXPECT_TRUE(reader.entries().at(2).base);
}

TEST_F(ArchiveWriter, UnreadableFileAbortsAndLeavesNoArchive) {
    writeFile(data + "Config.db", "c");
    writeFile(archive(), "previous backup");
    ArchiveFileList list = tablesOf(data);
    list.append({"TextFiles\\", "missing.txt", 0, 0, false});
    QString error;
    EXPECT_FALSE(WriteArchive(archive(), data, "", list, "", &error));
    EXPECT_TRUE(error.contains("missing.txt")) << error.toStdString();
    EXPECT_EQ(readFile(archive()), "previous backup");
    // Only the old archive is left in the temporary folder, with no partial or scratch file beside
    // it.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"backup.bak"});

    // With no previous archive, a failed run must not create one.
    QFile::remove(archive());
    EXPECT_FALSE(WriteArchive(archive(), data, "", list, "", &error));
    EXPECT_FALSE(QFile::exists(archive()));
}

TEST_F(ArchiveWriter, FailedWriteKeepsThePreviousArchive) {
    writeFile(data + "Config.db", randomBytes(3 << 20, 7)); // does not compress: a 3 MB block
    writeFile(archive(), "previous backup");
    ArchiveFileList list = tablesOf(data);
    QString error;
    bool written = true;
    {
        // The braces lift the limit before the checks, so only WriteArchive runs under it, and a 3
        // MB block cannot fit in 1 MB.
        FileSizeLimit full(1 << 20);
        written = WriteArchive(archive(), data, "", list, "", &error);
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.startsWith("Cannot write " + archive())) << error.toStdString();
    EXPECT_EQ(readFile(archive()), "previous backup");
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"backup.bak"});
}

// Each system call of the replacement failing as the system reports it: the
// failure is told with its reason and the archive under the name is the old one.
TEST_F(ArchiveWriter, AFailedWriteSyncOrRenameKeepsThePreviousArchiveAndSaysWhy) {
    makeDataFolder(data);
    writeFile(archive(), "previous backup");
    // The StubFileEnv arguments stand in for write, then sync, then rename; each lambda sets errno
    // and returns -1 as a failing system call does.
    const StubFileEnv fullDisk(failingWrite);
    const StubFileEnv failedSync(nullptr, [](int) {
        errno = EIO;
        return -1;
    });
    const StubFileEnv failedRename(nullptr, nullptr, [](const char*, const char*) {
        errno = EROFS;
        return -1;
    });
    const struct {
        const char* what;
        const FileEnv& files;
        QString reason;
    } cases[] = {
        {"full disk", fullDisk, QString::fromLocal8Bit(std::strerror(ENOSPC))},
        {"failed sync", failedSync, QString::fromLocal8Bit(std::strerror(EIO))},
        {"failed rename", failedRename, QString::fromLocal8Bit(std::strerror(EROFS))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveFileList list = allFilesOf(data);
        QString error;
        // {} passes no progress callback and nullptr skips the left-out list, so the last argument
        // can carry the stubbed calls.
        EXPECT_FALSE(WriteArchive(archive(), data, "", list, "", &error, {}, nullptr, c.files));
        // The message must name the archive and include strerror's text for the errno that the
        // stub set.
        EXPECT_TRUE(error.contains(archive()) && error.contains(c.reason)) << error.toStdString();
        EXPECT_EQ(readFile(archive()), "previous backup");
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"backup.bak"}) << "no half archive";
    }
}

TEST_F(ArchiveWriter, ProgressCountsFilesInOrderAndCanStopTheRun) {
    makeDataFolder(data);
    ArchiveFileList plainList = allFilesOf(data);
    ASSERT_TRUE(WriteArchive(archive(), data, "", plainList, "Ab3dE6gH"));
    const QByteArray plain = readFile(archive());
    // The first run, without a callback, gives the baseline bytes and ArchiveEssence.
    const QByteArray essence = ArchiveEssence(archive());
    ASSERT_FALSE(essence.isEmpty());

    // Told once per file, in order, with the same archive as a run without progress.
    ArchiveFileList list = allFilesOf(data);
    QList<qsizetype> told;
    const QString second = tmp.path() + "/second.bak";
    // The callback gets (files done, files total) and returns true to go on; done must step 1, 2,
    // ... up to the list size, once per file.
    ASSERT_TRUE(
        WriteArchive(second, data, "", list, "Ab3dE6gH", nullptr, [&](qsizetype done, qsizetype total) {
            EXPECT_EQ(total, list.size());
            told.append(done);
            return true;
        }));
    ASSERT_EQ(told.size(), list.size());
    for (qsizetype i = 0; i < told.size(); ++i)
        EXPECT_EQ(told.at(i), i + 1);
    // The essence must match the baseline, so reporting progress changes nothing that is stored.
    EXPECT_EQ(ArchiveEssence(second), essence);

    // A stop midway fails the run and keeps the archive that was there.
    QString error;
    // Returning done < 10 asks to stop at the report where done is 10.
    EXPECT_FALSE(WriteArchive(archive(), data, "", list, "Ab3dE6gH", &error,
                              [](qsizetype done, qsizetype) { return done < 10; }));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(archive()), plain);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), (QStringList{"backup.bak", "second.bak"}));
}

TEST_F(ArchiveWriter, LinksOutOfTheDataFolderAreLeftOutNeverRead) {
    const QString outside = tmp.path() + "/Elsewhere/";
    writeFile(outside + "private.key", "not the user's notes");
    writeFile(outside + "Pictures/holiday.png", "not the user's either");
    writeFile(data + "Config.db", "cfg");
    writeFile(data + "TextFiles/1.txt", "body");
    // 2.txt links to a file outside the data folder and ImageFiles to a folder outside it; both
    // must be skipped without reading the target.
    ASSERT_TRUE(QFile::link(outside + "private.key", data + "TextFiles/2.txt"));
    ASSERT_TRUE(QFile::link(data + "Config.db", data + "TextFiles/3.txt")); // stays inside
    ASSERT_TRUE(QFile::link(outside + "Pictures", data + "ImageFiles"));

    ArchiveFileList list = allFilesOf(data);
    QStringList leftOut;
    QString error;
    ASSERT_TRUE(WriteArchive(archive(), data, "", list, "", &error, {}, &leftOut)) << error.toStdString();
    leftOut.sort();
    // A skipped file is reported as its stored folder and name, an arrow and the link target;
    // under a linked folder the target given is the folder's.
    EXPECT_EQ(leftOut, QStringList({"ImageFiles\\holiday.png -> " + outside + "Pictures",
                                    "TextFiles\\2.txt -> " + outside + "private.key"}));
    EXPECT_FALSE(readFile(archive()).contains("user's"));

    ArchiveReader reader;
    ASSERT_TRUE(reader.open(archive()));
    ASSERT_TRUE(reader.readCatalogue(""));
    QStringList names;
    for (const ArchiveEntry& e : reader.entries())
        names << e.folder + e.name;
    names.sort();
    EXPECT_EQ(names, QStringList({"Config.db", "TextFiles\\1.txt", "TextFiles\\3.txt"}));
    QStringList listed;
    for (const ArchiveEntry& e : list)
        listed << e.folder + e.name;
    listed.sort();
    // Skipped entries are also removed from the caller's list, so the list names exactly what the
    // catalogue holds.
    EXPECT_EQ(listed, names);
}
