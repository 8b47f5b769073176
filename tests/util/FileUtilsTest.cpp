/*
 * Checks the general file helpers, from decoding and writing text through copying, inflating,
 * listing and moving files to starting processes and creating private files. Fixture files come
 * from the JOT_TEST_DATA folder. Many cases check that a failing call leaves an existing target
 * exactly as it was.
 */
#include "util/FileUtils.h"

#include "StoreTestHelpers.h"
#include "util/StrUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// compressBound gives the worst-case output size; compress2 at level 9 stores the real size back
// into size, which then trims the buffer.
QByteArray zlibCompress(const QByteArray& data) {
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), 9);
    out.resize(qsizetype(size));
    return out;
}

QString fixture(const char* name) {
    return QStringLiteral(JOT_TEST_DATA "/") + QLatin1String(name);
}

} // namespace

// utf8.txt gives the same text under both code pages, so valid UTF-8 wins over the chosen code
// page; binary data and a missing file both give an empty string, while a trailing zero byte stays
// in the text as a NUL character.
TEST(ReadTextFile, DecodesEachKindOfFile) {
    const QString mixed = QString::fromUtf8("Größe 中文 ok");
    struct Case {
        const char* file;
        bool chinese;
        QString text;
    };
    const Case cases[] = {
        {"utf8-bom.txt", false, mixed},
        {"utf16le-bom.txt", false, mixed},
        {"utf16be-bom.txt", false, mixed},
        {"utf8.txt", false, mixed},
        {"utf8.txt", true, mixed},
        {"cp1252.txt", false, QString::fromUtf8("Café – 5 €")},
        {"gb18030.txt", true, QString::fromUtf8("中文笔记")},
        {"binary.dat", false, QString()},
        {"binary.dat", true, QString()},
        {"trailing-zero.txt", false, QString::fromUtf8("plain") + QChar(0)},
        {"no-such-file.txt", false, QString()},
    };
    for (const Case& c : cases) {
        const CodePage codePage = c.chinese ? CodePage::Chinese : CodePage::Western;
        EXPECT_EQ(ReadTextFile(fixture(c.file), codePage), c.text)
            << c.file << (c.chinese ? " (Chinese)" : "");
    }
}

// Plain ASCII counts as not UTF-8, so true needs at least one valid multi-byte sequence; overlong
// forms, surrogates, values above U+10FFFF and a sequence cut off at the end all give false.
TEST(ReadTextFile, Utf8NeedsStrictMultiByteSequences) {
    struct Case {
        QByteArray bytes;
        bool utf8;
        const char* name;
    };
    const Case cases[] = {
        {"plain ascii", false, "ascii only"},       {"\xE4\xB8\xAD", true, "three bytes"},
        {"\xF0\x9F\x98\x80", true, "four bytes"},   {"\xC0\xAF", false, "overlong"},
        {"\xED\xA0\x80", false, "surrogate"},       {"\xF4\x90\x80\x80", false, "above U+10FFFF"},
        {"ok \xE4\xB8", false, "truncated at end"}, {"\xE9t\xE9", false, "latin-1 bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsMultiByteUtf8(c.bytes), c.utf8) << c.name;
}

// Text for Linux tools: no byte-order mark, "\n" line ends, and it reads back.
TEST(WriteUtf8File, WritesLfWithoutMarkAndReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    const QString text = QString::fromUtf8("line 1\r\n中文 – ok\r\nlast\n");
    // The first content "old" is shorter, so the check also shows the file is replaced whole; each
    // CRLF becomes LF and the final lone LF stays.
    ASSERT_TRUE(WriteUtf8File(path, "old"));
    ASSERT_TRUE(WriteUtf8File(path, text));
    EXPECT_EQ(readAll(path), QString::fromUtf8("line 1\n中文 – ok\nlast\n").toUtf8());
    EXPECT_EQ(ReadTextFile(path, CodePage::Western), QString::fromUtf8("line 1\n中文 – ok\nlast\n"));
    EXPECT_FALSE(WriteUtf8File(dir.filePath("missing/out.txt"), text));
}

TEST(CopyFileAtomic, ReplacesTargetWithBytesAndPermissions) {
    QTemporaryDir dir;
    const QString from = dir.filePath("from.sh"), to = dir.filePath("to.sh");
    writeRaw(from, "#!/bin/sh\n");
    QFile::setPermissions(from, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup);
    writeRaw(to, "old, longer target");
    ASSERT_TRUE(CopyFileAtomic(from, to));
    EXPECT_EQ(readAll(to), "#!/bin/sh\n");
    EXPECT_EQ(QFile::permissions(to), QFile::permissions(from));

    // A missing source fails and leaves the earlier copy in place.
    EXPECT_FALSE(CopyFileAtomic(dir.filePath("absent"), to));
    EXPECT_EQ(readAll(to), "#!/bin/sh\n");
}

TEST(DecompressFile, InflatesWholeStreamsOnly) {
    QTemporaryDir dir;
    QByteArray payload;
    for (int i = 0; i < 20000; ++i)
        payload += QByteArray::number(i) + ' ';
    // The payload is 108890 bytes: 88890 digits for the numbers 0 to 19999 plus 20000 spaces.
    const QByteArray packed = zlibCompress(payload);
    const QString src = dir.filePath("in.z"), dst = dir.filePath("out.bin");

    writeRaw(src, packed);
    ASSERT_TRUE(DecompressFile(src, dst));
    EXPECT_EQ(readAll(dst), payload);

    struct Case {
        QByteArray bytes;
        const char* name;
    };
    const Case bad[] = {
        {packed.left(packed.size() / 2), "truncated"},
        {packed.left(packed.size() - 1), "missing checksum byte"},
        {packed + "junk", "trailing bytes"},
        {QByteArray("not zlib at all"), "garbage"},
        {QByteArray(), "empty"},
    };
    for (const Case& c : bad) {
        // dst is reset to "previous" before each bad input, so the check shows a failed inflate
        // never touches the target; a stream one byte short or followed by junk counts as bad.
        writeRaw(dst, "previous");
        writeRaw(src, c.bytes);
        EXPECT_FALSE(DecompressFile(src, dst)) << c.name;
        EXPECT_EQ(readAll(dst), "previous") << c.name;
    }
    EXPECT_FALSE(DecompressFile(dir.filePath("absent.z"), dst));

    // 1 MiB of 'x' packs into a small input, so only the 4096-byte output limit can reject it.
    writeRaw(src, zlibCompress(QByteArray(1 << 20, 'x')));
    EXPECT_FALSE(DecompressFile(src, dst, 4096)) << "output above the limit";
}

TEST(ListFiles, PlainVisibleFilesWithExtension) {
    QTemporaryDir dir;
    const QString base = dir.path() + "/";
    for (const char* name : {"a.dat", "b.DAT", "c.txt", ".hidden.dat", "d.dat.bak"})
        writeRaw(base + name, "x");
    QDir(base).mkdir("x.dat");
    // Links count as what they point to; a dangling one is nothing.
    QFile::link(base + "a.dat", base + "link.dat");
    QFile::link(base + "x.dat", base + "folder-link.dat");
    QFile::link(base + "gone", base + "dangling.dat");

    // Extension matching ignores case, hidden names and folders are left out, and with false only
    // bare names come back.
    QStringList names = ListFiles(base, "dat", false);
    names.sort();
    EXPECT_EQ(names, QStringList({"a.dat", "b.DAT", "link.dat"}));

    // With true, full paths come back, and the separator is added although dir.path() has none at
    // its end.
    QStringList paths = ListFiles(dir.path(), "txt", true);
    EXPECT_EQ(paths, QStringList({base + "c.txt"}));

    // With "*" five names remain: a.dat, b.DAT, c.txt, d.dat.bak and link.dat; the hidden file,
    // the folder, the link to it and the dangling link never count.
    EXPECT_EQ(ListFiles(base, "*", false).size(), 5);
    EXPECT_TRUE(ListFiles(base + "missing/", "dat", false).isEmpty());
}

TEST(FileInfoHelpers, SizeDateAndName) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f.bin");
    writeRaw(path, QByteArray(1234, 'z'));
    EXPECT_EQ(FileSize(path), 1234);
    EXPECT_EQ(FileSize(dir.filePath("absent")), -1);
    // A folder has no file size, so FileSize gives -1 for it just as for a missing path.
    EXPECT_EQ(FileSize(dir.path()), -1);

    const QDateTime now = QDateTime::currentDateTime();
    for (int kind : {FileCreated, FileAccessed, FileWritten}) {
        const QDateTime t = FileDate(path, kind);
        ASSERT_TRUE(t.isValid()) << kind;
        // Each kind of date must lie within 60 seconds of now and be in local time.
        EXPECT_LE(qAbs(t.secsTo(now)), 60) << kind;
        EXPECT_EQ(t.timeSpec(), Qt::LocalTime) << kind;
    }
    EXPECT_FALSE(FileDate(dir.filePath("absent"), FileWritten).isValid());

    // Only the last extension is dropped, and a dot in a folder name is not taken for one.
    EXPECT_EQ(NameWithoutExt("/a/b/name.tar.gz"), "name.tar");
    EXPECT_EQ(NameWithoutExt("name"), "name");
    EXPECT_EQ(NameWithoutExt("/a.d/name"), "name");
}

TEST(StartProcess, PassesArgumentsVerbatim) {
    QTemporaryDir dir;
    const QString out = dir.filePath("args.txt");
    const QString hostile = "a b; touch '" + dir.filePath("pwned") + "' $(id) `id` \"q\"";
    // "sh" fills $0, so $1, $2 and $3 are the hostile text, an empty string and the output path;
    // the output must equal the text plus the bar, and no "pwned" file may appear, so nothing in
    // it ran as a command.
    const qint64 pid =
        StartProcess("/bin/sh", {"-c", "printf '%s|%s' \"$1\" \"$2\" > \"$3\"", "sh", hostile, "", out});
    ASSERT_GT(pid, 0);
    // The loop waits while the helper still reports the file missing; the extra 20 ms covers the
    // gap between the redirection creating the file and printf filling it.
    for (int i = 0; i < 200 && readAll(out) == "<missing>"; ++i)
        QThread::msleep(10);
    QThread::msleep(20);
    EXPECT_EQ(QString::fromUtf8(readAll(out)), hostile + "|");
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));

    // A program that cannot start and an empty program name both give pid 0.
    EXPECT_EQ(StartProcess(dir.filePath("no-such-program")), 0);
    EXPECT_EQ(StartProcess(QString()), 0);
}

TEST(StartProcess, RunsAtNormalPriority) {
    const qint64 pid = StartProcess("/bin/sleep", {"5"});
    ASSERT_GT(pid, 0);
    QThread::msleep(100);
    const QList<QByteArray> ours = readAll("/proc/self/stat").split(' ');
    const QList<QByteArray> its = readAll(QString("/proc/%1/stat").arg(pid)).split(' ');
    ::kill(pid_t(pid), SIGTERM);
    // Fields 18 and 19 (0-based 17, 18) are priority and nice, 41 (40) the policy.
    ASSERT_GT(its.size(), 40);
    // An equal nice value and policy 0, the normal one, show the child runs at this process's
    // priority.
    EXPECT_EQ(its[18], ours[18]);
    EXPECT_EQ(its[40], "0");
}

TEST(ShellMove, RenamesIntoFoldersAndReplaces) {
    QTemporaryDir dir;
    const QString base = dir.path() + "/";
    writeRaw(base + "a.txt", "A");
    // Missing folders on the target path are created, and the source is gone afterwards.
    ASSERT_TRUE(ShellMove(base + "a.txt", base + "new/sub/b.txt"));
    EXPECT_FALSE(QFile::exists(base + "a.txt"));
    EXPECT_EQ(readAll(base + "new/sub/b.txt"), "A");

    writeRaw(base + "c.txt", "C");
    // An existing target file is replaced.
    ASSERT_TRUE(ShellMove(base + "c.txt", base + "new/sub/b.txt"));
    EXPECT_EQ(readAll(base + "new/sub/b.txt"), "C");

    // An existing folder as target receives the item inside it under the item's own name.
    ASSERT_TRUE(ShellMove(base + "new/sub/b.txt", base + "new"));
    EXPECT_EQ(readAll(base + "new/b.txt"), "C");

    ASSERT_TRUE(ShellMove(base + "new", base + "moved"));
    EXPECT_EQ(readAll(base + "moved/b.txt"), "C");

    EXPECT_FALSE(ShellMove(base + "absent", base + "x"));
    // Moving a folder into its own subfolder fails and leaves its content where it was.
    EXPECT_FALSE(ShellMove(base + "moved", base + "moved/sub/inside"));
    EXPECT_EQ(readAll(base + "moved/b.txt"), "C");
}

TEST(ShellMove, CopiesAcrossFileSystems) {
    // /dev/shm is a separate tmpfs on most machines; skip when it is not.
    QTemporaryDir shm("/dev/shm/jot-move-XXXXXX");
    QTemporaryDir home;
    if (!shm.isValid() || !home.isValid())
        GTEST_SKIP() << "no second file system";
    writeRaw(shm.filePath("f.bin"), "payload");
    QFile::setPermissions(shm.filePath("f.bin"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(shm.path()).mkpath("tree/inner");
    writeRaw(shm.filePath("tree/inner/g.txt"), "G");

    // The exec permission survives the copy across file systems, and the source is removed as
    // after a rename.
    ASSERT_TRUE(ShellMove(shm.filePath("f.bin"), home.filePath("f.bin")));
    EXPECT_EQ(readAll(home.filePath("f.bin")), "payload");
    EXPECT_TRUE(QFileInfo(home.filePath("f.bin")).isExecutable());
    EXPECT_FALSE(QFile::exists(shm.filePath("f.bin")));

    // A folder tree moves whole into the target folder.
    ASSERT_TRUE(ShellMove(shm.filePath("tree"), home.path()));
    EXPECT_EQ(readAll(home.filePath("tree/inner/g.txt")), "G");
    EXPECT_FALSE(QFile::exists(shm.filePath("tree")));
}

TEST(CreatePrivateFile, NewNamesOwnerOnlyAndNothingLeftOnFailure) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    // Two calls with the same prefix and suffix must give different names, each made of the
    // prefix, 12 letters or digits and the suffix.
    const QString first = CreatePrivateFile(folder, "~0339-", ".txt", "text");
    const QString second = CreatePrivateFile(folder, "~0339-", ".txt", "text");
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).fileName().contains(QRegularExpression("^~0339-[A-Za-z0-9]{12}\\.txt$")));
    // Masking out the User bits leaves the owner, group and other bits, which must be owner read
    // and write only.
    EXPECT_EQ(QFile::permissions(first) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(readAll(first), "text");

    QString error;
    // Creating in a missing folder returns an empty path and an error naming it; the count of 2
    // shows no file was left behind.
    EXPECT_TRUE(CreatePrivateFile(folder + "/missing", "~", ".txt", "x", &error).isEmpty());
    EXPECT_TRUE(error.contains("missing")) << error.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}
