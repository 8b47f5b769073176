/*
 * Tests writing, reading and restoring backup archives against real files in a temporary folder.
 * Helpers in the anonymous namespace write and read files, make seeded random contents, build the
 * zlib blocks the writer should produce, snapshot folders as path-to-digest maps, and assemble
 * archives by hand to feed the reader and RestoreArchive bytes the writer would never make. Each
 * test builds tmp/App/Data/, writes tmp/backup.bak beside it, then compares archive bytes, reader
 * results or folder snapshots.
 */
#include "archive/BackupArchive.h"

#include "ArchiveTestSupport.h"
#include "FileSizeLimit.h"
#include "crypto/CrypUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <zlib.h>

namespace {

// Creates missing parent folders first. ASSERT in a void helper ends only this helper on failure,
// not the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so comparing against an empty array cannot tell
    // a missing file from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The same seed always gives the same bytes, so two runs produce identical archives; bounded(256)
// gives values 0 to 255.
QByteArray randomBytes(int size, quint32 seed) {
    QRandomGenerator gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = static_cast<char>(gen.bounded(256));
    return bytes;
}

QByteArray zlibBlock(const QByteArray& plain) {
    // compressBound gives the worst-case output size, so the buffer is sized before compress2
    // shrinks length to the real count.
    uLongf length = compressBound(static_cast<uLong>(plain.size()));
    QByteArray out(static_cast<qsizetype>(length), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &length,
              reinterpret_cast<const Bytef*>(plain.constData()), static_cast<uLong>(plain.size()),
              Z_BEST_COMPRESSION);
    // The buffer is cut to the bytes actually produced; tests expect the writer's blocks to equal
    // these byte for byte.
    out.resize(static_cast<qsizetype>(length));
    return out;
}

// Size and MD5 in one string, so a failed comparison shows whether the length or only the contents
// differ.
QString digestOf(const QByteArray& bytes) {
    return QString("%1 bytes, %2")
        .arg(bytes.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
}

// Every entry under `folder`: relative path -> size and digest of the contents.
QMap<QString, QString> snapshot(const QString& folder) {
    QMap<QString, QString> files;
    // Hidden and system entries are included so that any scratch file left by a restore shows up;
    // links are recorded by target, not followed.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = QDir(folder).relativeFilePath(path);
        if (info.isSymLink())
            files[rel] = "-> " + info.symLinkTarget();
        else if (info.isDir())
            files[rel + "/"] = QString();
        else
            files[rel] = digestOf(readFile(path));
    }
    return files;
}

// A data folder laid out as the program keeps it.
void makeDataFolder(const QString& data) {
    // 49 files in all; the table-only list omits Config.fst and Text/readme.txt, and every seventh
    // text file is empty.
    writeFile(data + "Config.db", randomBytes(3000, 1));
    writeFile(data + "Config.fst", randomBytes(3000, 2));
    writeFile(data + "Text.dat", randomBytes(900, 3));
    writeFile(data + "Hotkey.dat", randomBytes(400, 4));
    writeFile(data + "Search.dat", QByteArray());
    writeFile(data + "Text/1.dat", randomBytes(5000, 5));
    writeFile(data + "Text/Work, home|misc.dat", randomBytes(700, 6));
    writeFile(data + "Text/readme.txt", "not a table");
    for (int i = 1; i <= 40; ++i)
        writeFile(data + QString("TextFiles/%1.txt").arg(i),
                  i % 7 == 0 ? QByteArray() : randomBytes(2048, 100 + i));
    // Ten identical bytes compress well, unlike the random files.
    writeFile(data + "ImageFiles/a.png", QByteArray(10000, 'x'));
}

struct Fixture : ::testing::Test {
    QTemporaryDir tmp;
    QString data;
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // data ends in a separator so that file names can be appended directly; the archive sits
        // two levels above it.
        data = tmp.path() + "/App/Data/";
    }
    QString archive() const { return tmp.path() + "/backup.bak"; }
};

// Builds an archive by hand, without the writer: blocks in order, a catalogue
// made of `rows` (table text rows), then the trailer of an archive without password or key.
QByteArray craftArchive(const QList<QByteArray>& blocks, const QStringList& rows,
                        const QString& key = QString()) {
    QByteArray out;
    for (const QByteArray& b : blocks)
        out += b;
    // Rows follow the fixed "#,,,,,,,,,#" header and are joined by '|', then encrypted with
    // EncryptText as the writer does.
    const QByteArray catalogue = EncryptText("#,,,,,,,,,#" + rows.join('|'), key, 0, 0).toLatin1();
    out += catalogue;
    const quint32 l = static_cast<quint32>(catalogue.size());
    // The length is written low byte first: 300 becomes 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>(l >> shift & 0xFF);
    // The same three-byte tail that the writer's tests expect from an archive with neither digest
    // nor key.
    out += QByteArray("\x0A\x14\x02", 3);
    return out;
}

} // namespace

TEST(ParentFolder, DropsTheLastElementAndKeepsTheSeparator) {
    const QList<std::pair<QString, QString>> cases = {
        {"D:\\U\\App\\Data\\", "D:\\U\\App\\"},
        {"/u/App/Data/", "/u/App/"},
        {"/u/App/Data", "/u/App/"},
        {"/Data/", "/"},
    };
    // A path without a trailing separator still loses its last element: "/u/App/Data" gives
    // "/u/App/".
    for (const auto& [folder, parent] : cases)
        EXPECT_EQ(ParentFolder(folder), parent) << folder.toStdString();
}

using ArchiveWriter = Fixture;

TEST_F(ArchiveWriter, TrailerFollowsPasswordAndKey) {
    writeFile(data + "Config.db", "cfg");
    const QString digest = ArchivePasswordDigest("Ab3dE6gH", "secret");
    ASSERT_EQ(digest.size(), 40);
    struct Case {
        QString digest, key;
        QByteArray tail;
    };
    // The password case puts characters 0–9 and 30–39 of the 40-character digest before the key
    // and ends in 1; the two cases without a digest end in 2.
    const QList<Case> cases = {
        {"", "", QByteArray("\x0A\x14\x02", 3)},
        {"", "Ab3dE6gH", QByteArray("\x0A") + "Ab3dE6gH" + "\x02"},
        {digest, "Ab3dE6gH", (digest.left(10) + digest.mid(30)).toLatin1() + "Ab3dE6gH" + "\x01"},
    };
    for (const Case& c : cases) {
        ArchiveFileList list = FaultDumpFileList(data);
        ASSERT_TRUE(WriteArchive(archive(), data, c.digest, list, c.key));
        const QByteArray bytes = readFile(archive());
        ASSERT_TRUE(bytes.endsWith(c.tail)) << bytes.right(c.tail.size()).toHex().toStdString();

        // The length field names the catalogue between the blocks and itself.
        const qsizetype lengthPos = bytes.size() - c.tail.size() - 4;
        const auto* l = reinterpret_cast<const uchar*>(bytes.constData() + lengthPos);
        // The four length bytes are assembled little-endian; lengthPos minus that length is where
        // the catalogue starts, right after the one file's block.
        const qint64 length = l[0] | l[1] << 8 | l[2] << 16 | qint64(l[3]) << 24;
        EXPECT_EQ(lengthPos - length, list.at(0).packedSize);

        ArchiveReader reader;
        ASSERT_TRUE(reader.open(archive())) << reader.error().toStdString();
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
    ArchiveFileList list = FaultDumpFileList(data);
    QString error;
    // A digest without a key, or a key shorter than the eight characters used here, is refused
    // before any file is created.
    EXPECT_FALSE(WriteArchive(archive(), data, QString(40, 'A'), list, "", &error));
    EXPECT_FALSE(WriteArchive(archive(), data, "", list, "short", &error));
    EXPECT_FALSE(QFile::exists(archive()));
}

TEST_F(ArchiveWriter, BlocksAreSequentialZlibStreamsInRowOrder) {
    // Enough files that both compressing threads interleave.
    ArchiveFileList list;
    QByteArray expected;
    for (int i = 0; i < 300; ++i) {
        const QByteArray plain =
            i % 50 == 0 ? QByteArray() : randomBytes(100 + i * 7, i) + QByteArray(i, 'z');
        writeFile(data + QString("TextFiles/%1.txt").arg(i), plain);
        list.append({"TextFiles\\", QString("%1.txt").arg(i), 0, 0, false});
        expected += zlibBlock(plain);
    }
    ASSERT_TRUE(WriteArchive(archive(), data, "", list, "Ab3dE6gH"));
    // startsWith compares the whole run of 300 blocks, so a single block out of order fails the
    // test.
    EXPECT_TRUE(readFile(archive()).startsWith(expected));
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(list.at(i).size, i % 50 == 0 ? 0 : 100 + i * 7 + i);
    // An empty file still gets a whole stream: the minimum of 8 bytes.
    EXPECT_EQ(list.at(0).packedSize, 8);
}

TEST_F(ArchiveWriter, CatalogueEscapesNamesAndKeepsBackslashFolders) {
    writeFile(data + "Text/Work, home|misc.dat", "w");
    writeFile(data + "Config.db", "c");
    writeFile(tmp.path() + "/App/Outside.dat", "o");
    ArchiveFileList list = FaultDumpFileList(data);
    list.append({"", "Outside.dat", 0, 0, true});
    ASSERT_TRUE(WriteArchive(archive(), data, "", list, ""));

    const QByteArray bytes = readFile(archive());
    ArchiveReader reader;
    ASSERT_TRUE(reader.open(archive()));
    // Seven bytes from the end: the three-byte tail of an archive with no key, then the four-byte
    // length.
    const qsizetype length = bytes.size() - 3 - 4;
    const auto* l = reinterpret_cast<const uchar*>(bytes.constData() + length);
    const qsizetype size = l[0] | l[1] << 8 | l[2] << 16;
    const QString text = DecryptText(QString::fromLatin1(bytes.mid(length - size, size)), "");
    // In each row the packed size comes from the list that WriteArchive filled; the plain size is
    // 1 for every one-byte file, and the base row ends in -1.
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
    ArchiveFileList list = FaultDumpFileList(data);
    // The added entry names a file that does not exist, so reading it must fail the whole run.
    list.append({"TextFiles\\", "missing.txt", 0, 0, false});
    QString error;
    EXPECT_FALSE(WriteArchive(archive(), data, "", list, "", &error));
    EXPECT_TRUE(error.contains("missing.txt")) << error.toStdString();
    EXPECT_EQ(readFile(archive()), "previous backup");
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"backup.bak"});

    QFile::remove(archive());
    EXPECT_FALSE(WriteArchive(archive(), data, "", list, "", &error));
    EXPECT_FALSE(QFile::exists(archive()));
}

TEST_F(ArchiveWriter, FailedWriteKeepsThePreviousArchive) {
    writeFile(data + "Config.db", randomBytes(3 << 20, 7)); // does not compress: a 3 MB block
    writeFile(archive(), "previous backup");
    ArchiveFileList list = FaultDumpFileList(data);
    QString error;
    bool written = true;
    {
        // Only the write happens while the limit is in force; it ends at the closing brace, before
        // the file checks.
        FileSizeLimit full(1 << 20);
        written = WriteArchive(archive(), data, "", list, "", &error);
    }
    EXPECT_FALSE(written);
    // The error starts with the final archive name rather than any scratch name.
    EXPECT_TRUE(error.startsWith("Cannot write " + archive())) << error.toStdString();
    EXPECT_EQ(readFile(archive()), "previous backup");
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"backup.bak"});
}

TEST_F(ArchiveWriter, ProgressCountsFilesInOrderAndCanStopTheRun) {
    makeDataFolder(data);
    ArchiveFileList plainList = BackupFileList(data);
    ASSERT_TRUE(WriteArchive(archive(), data, "", plainList, "Ab3dE6gH"));
    const QByteArray plain = readFile(archive());
    const QByteArray essence = ArchiveEssence(archive());
    ASSERT_FALSE(essence.isEmpty());

    // Told once per file, in order, with the same archive as a run without progress.
    ArchiveFileList list = BackupFileList(data);
    // Each value of done is recorded so the order and count can be checked after the run.
    QList<qsizetype> told;
    const QString second = tmp.path() + "/second.bak";
    ASSERT_TRUE(
        WriteArchive(second, data, "", list, "Ab3dE6gH", nullptr, [&](qsizetype done, qsizetype total) {
            EXPECT_EQ(total, list.size());
            told.append(done);
            return true;
        }));
    ASSERT_EQ(told.size(), list.size());
    for (qsizetype i = 0; i < told.size(); ++i)
        EXPECT_EQ(told.at(i), i + 1);
    EXPECT_EQ(ArchiveEssence(second), essence);

    // A stop midway fails the run and keeps the archive that was there.
    QString error;
    // The callback returns false when done reaches 10, which must fail the run before the old
    // archive is replaced.
    EXPECT_FALSE(WriteArchive(archive(), data, "", list, "Ab3dE6gH", &error,
                              [](qsizetype done, qsizetype) { return done < 10; }));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(archive()), plain);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), (QStringList{"backup.bak", "second.bak"}));
}

TEST_F(ArchiveWriter, FaultDumpGoesHomeWithTablesOnly) {
    makeDataFolder(data);
    // HOME is pointed at the temporary folder so the dump lands there; both calls run before HOME
    // is restored, and no ASSERT comes between, so HOME is always put back.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(tmp.path()));
    QString error;
    const bool ok = MakeFaultDump(data, &error);
    const QString dump = FaultDumpFileName();
    qputenv("HOME", home);
    ASSERT_TRUE(ok) << error.toStdString();
    EXPECT_EQ(dump, tmp.path() + "/Jotfolio.bug");
    // A dump is written with no digest and no key, so it carries that three-byte tail.
    EXPECT_TRUE(readFile(dump).endsWith(QByteArray("\x0A\x14\x02", 3)));

    ArchiveReader reader;
    ASSERT_TRUE(reader.open(dump));
    ASSERT_TRUE(reader.readCatalogue(""));
    QStringList names;
    for (const ArchiveEntry& e : reader.entries())
        names << e.folder + e.name;
    // Tables of each folder, "*.db" before "*.dat", in directory order.
    ASSERT_EQ(names.size(), 6);
    // Of the 49 files only six are tables: Config.db, the three top-level .dat files and the two
    // under Text; Config.fst and TextFiles are left out.
    EXPECT_EQ(names.first(), "Config.db");
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    EXPECT_EQ(sorted(names.mid(1, 3)), QStringList({"Hotkey.dat", "Search.dat", "Text.dat"}));
    EXPECT_EQ(sorted(names.mid(4)), QStringList({"Text\\1.dat", "Text\\Work, home|misc.dat"}));
}

using ArchiveRestore = Fixture;

TEST_F(ArchiveRestore, RoundTripOfADataFolder) {
    makeDataFolder(data);
    const auto original = snapshot(data);
    ArchiveFileList list = BackupFileList(data);
    // 49 files in the folder, less Config.fst and Text/readme.txt, gives the 47 listed.
    EXPECT_EQ(list.size(), 47);
    const QString digest = ArchivePasswordDigest("Ab3dE6gH", "pw");
    ASSERT_TRUE(WriteArchive(archive(), data, digest, list, "Ab3dE6gH"));

    // Into an empty place: exactly the listed files come back (the first-start copy and
    // "readme.txt" are not in the list).
    const QString fresh = tmp.path() + "/Fresh/Data";
    QString error;
    // The target has no trailing separator and does not exist yet; the restore must create it.
    ASSERT_TRUE(RestoreArchive(archive(), fresh, digest, &error)) << error.toStdString();
    auto expected = original;
    expected.remove("Text/readme.txt");
    expected.remove("Config.fst");
    EXPECT_EQ(snapshot(fresh), expected);

    // Over a changed folder: listed files are replaced, others are kept.
    writeFile(data + "Config.db", "changed");
    // Same size, other bytes, so the restore cannot rely on sizes alone to tell what to replace.
    writeFile(data + "Text.dat", randomBytes(900, 99)); // same size, other bytes
    writeFile(data + "Text/new.dat", "new");
    // 3.txt is not one of the empty files, so the restore must bring back its contents.
    QFile::remove(data + "TextFiles/3.txt");
    ASSERT_TRUE(RestoreArchive(archive(), data, digest, &error)) << error.toStdString();
    expected = original;
    // A file the archive does not list survives the restore untouched.
    expected["Text/new.dat"] = digestOf("new");
    EXPECT_EQ(snapshot(data), expected);
    // Nothing of the work left beside the data folder.
    EXPECT_EQ(QDir(tmp.path() + "/App").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Data"});
}

TEST_F(ArchiveRestore, PasswordIsCheckedAgainstTheCheckField) {
    writeFile(data + "Config.db", "c");
    ArchiveFileList list = FaultDumpFileList(data);
    const QString digest = ArchivePasswordDigest("Ab3dE6gH", "right");
    ASSERT_TRUE(WriteArchive(archive(), data, digest, list, "Ab3dE6gH"));

    ArchiveReader reader;
    ASSERT_TRUE(reader.open(archive()));
    EXPECT_EQ(reader.digestForPassword("right"), digest);
    EXPECT_EQ(reader.digestForPassword("wrong"), QString());
    EXPECT_EQ(reader.digestForPassword(""), QString());
    // readCatalogue fails with a digest made from the wrong password and with an empty digest, and
    // succeeds only with the written one.
    EXPECT_FALSE(reader.readCatalogue(ArchivePasswordDigest("Ab3dE6gH", "wrong")));
    EXPECT_FALSE(reader.readCatalogue(""));
    EXPECT_TRUE(reader.readCatalogue(digest));
}

// One refused input: a label for the failure output, the archive bytes and the digest to restore
// with.
struct Hostile {
    const char* what;
    QByteArray bytes;
    QString digest;
};

TEST_F(ArchiveRestore, HostileArchivesAreRefusedWithNothingWritten) {
    makeDataFolder(data);
    const QByteArray plain = "restored";
    const QByteArray block = zlibBlock(plain);
    // 8 is the length of "restored", the plain text of every crafted block.
    const QString good = QString(",Config.db,%1,8,0,0").arg(block.size());
    // Builds a row whose packed size is one block and whose plain size defaults to 8; tests pass
    // other sizes to make it lie.
    auto row = [&](const QString& folder, const QString& name, qint64 size = 8) {
        return QString("%1,%2,%3,%4,0,0").arg(folder, name).arg(block.size()).arg(size);
    };

    // An archive protected by a real password, used by the "wrong password" case.
    ArchiveFileList list = FaultDumpFileList(data);
    const QString digest = ArchivePasswordDigest("Ab3dE6gH", "pw");
    ASSERT_TRUE(WriteArchive(archive(), data, digest, list, "Ab3dE6gH"));
    const QByteArray protectedArchive = readFile(archive());

    QByteArray damaged = block;
    // XOR with 0x55 always changes the byte, so only the middle of the second block is corrupt.
    damaged[block.size() / 2] = static_cast<char>(damaged[block.size() / 2] ^ 0x55);
    // Each crafted archive starts with a good Config.db row, so the refusal has to come from the
    // row or bytes that follow.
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
    // Cuts at lengths 1, 4, 7, ... fall all through the blocks, catalogue, length and tail.
    for (qsizetype cut = 1; cut < valid.size(); cut += 3)
        cases.append({"truncated", valid.left(cut), ""});
    // Dropping the first five bytes shifts every block offset while the tail still looks whole.
    cases.append({"truncated front", valid.mid(5), ""});

    const auto before = snapshot(data);
    for (const Hostile& c : cases) {
        writeFile(archive(), c.bytes);
        QString error;
        EXPECT_FALSE(RestoreArchive(archive(), data, c.digest, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        // ASSERT stops at the first case that changed the folder, so later cases are never
        // compared against an altered one.
        ASSERT_EQ(snapshot(data), before) << c.what;
        ASSERT_EQ(QDir(tmp.path() + "/App").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"Data"})
            << c.what;
    }
    // None of the traversal rows may leave x.dat beside the App folder either.
    EXPECT_FALSE(QFile::exists(tmp.path() + "/x.dat"));

    // The same hand-made form is accepted when nothing is wrong with it.
    writeFile(archive(), valid);
    QString error;
    // The same layout as the truncated cases, left whole, restores Text/1.dat.
    ASSERT_TRUE(RestoreArchive(archive(), data, "", &error)) << error.toStdString();
    EXPECT_EQ(readFile(data + "Text/1.dat"), plain);
}

TEST(SafeRelativePath, ConvertsStoredFoldersAndRefusesEscapes) {
    // The fifth initialiser marks a base entry, which never maps to a path.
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
    // A relative path uses '/' separators; an empty name, ".." as a folder, a rooted folder, a
    // $...$ folder and a base entry all give an empty path, while ".." inside a name is allowed.
    for (const auto& [entry, path] : cases)
        EXPECT_EQ(SafeRelativePath(entry), path) << (entry.folder + entry.name).toStdString();
}

TEST_F(ArchiveRestore, DataFolderReachedThroughALinkStaysALink) {
    const QString real = tmp.path() + "/Real/Data";
    writeFile(real + "/Config.db", "at backup");
    writeFile(real + "/TextFiles/1.txt", "kept");
    QDir().mkpath(tmp.path() + "/App");
    // App/Data is a link to Real/Data, so every path under data passes through the link.
    ASSERT_TRUE(QFile::link(real, tmp.path() + "/App/Data"));
    ArchiveFileList list = FaultDumpFileList(data);
    ASSERT_TRUE(WriteArchive(archive(), data, "", list, ""));
    writeFile(real + "/Config.db", "changed");

    QString error;
    ASSERT_TRUE(RestoreArchive(archive(), data, "", &error)) << error.toStdString();
    // Files are replaced inside the linked folder; the link itself is not swapped for a real
    // folder.
    EXPECT_TRUE(QFileInfo(tmp.path() + "/App/Data").isSymLink());
    EXPECT_EQ(readFile(real + "/Config.db"), "at backup");
    // TextFiles/1.txt is not in the table-only list, so the restore leaves it in place.
    EXPECT_EQ(readFile(real + "/TextFiles/1.txt"), "kept");
    EXPECT_EQ(QDir(tmp.path() + "/Real").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Data"});
}

TEST_F(ArchiveWriter, LinksOutOfTheDataFolderAreLeftOutNeverRead) {
    const QString outside = tmp.path() + "/Elsewhere/";
    writeFile(outside + "private.key", "not the user's notes");
    writeFile(outside + "Pictures/holiday.png", "not the user's either");
    writeFile(data + "Config.db", "cfg");
    writeFile(data + "TextFiles/1.txt", "body");
    ASSERT_TRUE(QFile::link(outside + "private.key", data + "TextFiles/2.txt"));
    // This link resolves inside the data folder, so it is archived under its own name.
    ASSERT_TRUE(QFile::link(data + "Config.db", data + "TextFiles/3.txt")); // stays inside
    ASSERT_TRUE(QFile::link(outside + "Pictures", data + "ImageFiles"));

    ArchiveFileList list = BackupFileList(data);
    QStringList leftOut;
    QString error;
    ASSERT_TRUE(WriteArchive(archive(), data, "", list, "", &error, {}, &leftOut)) << error.toStdString();
    leftOut.sort();
    // leftOut is sorted first; the linked folder is reported by its target, once for each file
    // under it.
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
    // WriteArchive drops skipped entries from list, so the list and the catalogue name the same
    // three files.
    EXPECT_EQ(listed, names);
}

TEST_F(ArchiveRestore, SizesNoBlockCouldHoldAreRefusedWithTheCatalogue) {
    const QByteArray block = zlibBlock("restored");
    // If the block were 16 bytes, 16 × kMaxInflateRatio passes and 17 × kMaxInflateRatio fails.
    const qint64 most = block.size() * kMaxInflateRatio;
    const struct {
        qint64 size;
        bool readable;
    } cases[] = {{8, true}, {most, true}, {most + kMaxInflateRatio, false}, {1LL << 50, false},
                 {std::numeric_limits<qint64>::max(), false}};
    // Each case writes a fresh single-row archive and opens a new reader.
    for (const auto& c : cases) {
        writeFile(archive(), craftArchive({block}, {QString(",Config.db,%1,%2,0,0").arg(block.size()).arg(c.size)}));
        ArchiveReader reader;
        ASSERT_TRUE(reader.open(archive()));
        EXPECT_EQ(reader.readCatalogue(""), c.readable) << c.size;
    }
}

TEST_F(ArchiveRestore, MoreThanTheFreeSpaceIsRefusedBeforeAnythingIsWritten) {
    makeDataFolder(data);
    ArchiveFileList list = BackupFileList(data);
    ASSERT_TRUE(WriteArchive(archive(), data, "", list, ""));
    // WriteArchive filled each entry's size, so total is the sum of the plain bytes that a restore
    // writes.
    qint64 total = 0;
    for (const ArchiveEntry& e : list)
        total += e.size;
    writeFile(data + "Config.db", "changed");
    const auto before = snapshot(data);

    QStringList asked;
    QString error;
    // The callback is asked once, for the data folder itself, and one byte short of total is
    // enough to refuse.
    EXPECT_FALSE(RestoreArchive(archive(), data, "", &error, nullptr, [&](const QString& folder) {
        asked << folder;
        return total - 1;
    }));
    EXPECT_TRUE(error.contains("free")) << error.toStdString();
    EXPECT_EQ(asked, QStringList{data});
    // The refusal comes before any file is touched, and no scratch folder is left in App.
    EXPECT_EQ(snapshot(data), before);
    EXPECT_EQ(QDir(tmp.path() + "/App").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Data"});

    // Free space exactly equal to the total is enough, so the comparison allows equality.
    EXPECT_TRUE(RestoreArchive(archive(), data, "", &error, nullptr, [&](const QString&) { return total; }))
        << error.toStdString();
    EXPECT_NE(snapshot(data), before);
    // FreeSpaceFor must give a positive figure even for a folder that does not exist yet.
    EXPECT_GT(FreeSpaceFor(tmp.path() + "/not/yet/made"), 0);
}
