/*
 * Runs the jotctl cipher commands as a separate process through jotctl() and checks their output
 * against fixed digests and against the CrypUtils functions, so the command line and the library
 * agree on formats. Each test writes its input files into a QTemporaryDir with writeRaw, checks
 * the good invocations, then loops over a list of bad ones. Every bad invocation must pass
 * expectOneLineError: a nonzero code, nothing on standard output and some text on standard error.
 * Keys go in as one line on standard input, so the runs pass input such as "k\n".
 */
#include "JotctlRunner.h"
#include "crypto/CrypUtils.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE in a void helper returns only from this helper, so if the open fails the calling
// test goes on with the failure recorded and the file left unwritten.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The joined arguments go into every failure message, so the failing case can be told apart inside
// a loop. Standard error is trimmed first, so a lone newline counts as no message; the number of
// lines is not counted here.
void expectOneLineError(const Outcome& r, const QStringList& args) {
    EXPECT_NE(r.code, 0) << args.join(' ').toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << args.join(' ').toStdString();
    EXPECT_FALSE(r.err.trimmed().isEmpty()) << args.join(' ').toStdString();
}

} // namespace

TEST(JotctlCipher, HashTextAndFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("abc");
    writeRaw(file, "abc");
    const QString empty = dir.filePath("empty");
    writeRaw(empty, "");
    // --text hashes UTF-16LE like HashToHex, --file the raw bytes.
    EXPECT_EQ(jotctl({"hash", "--hash", "2", "--text", "abc"}).out,
              "9F04F41A848514162050E3D68C1A7ABB441DC2B5\n");
    // The same three letters give a different digest than with --text above, because --file hashes
    // the bytes exactly as written.
    EXPECT_EQ(jotctl({"hash", "--hash", "2", "--file", file}).out,
              "A9993E364706816ABA3E25717850C26C9CD0D89D\n");
    // An empty file is valid input: it yields a full-length digest, not an error.
    EXPECT_EQ(jotctl({"hash", "--hash", "0", "--file", empty}).out,
              "BE417BB4DD5CFB76C7126F4F8EEB1553A449039307B1A3CD451DBFDC0FBBE330\n");
    // Non-ASCII text is compared with HashToHex itself rather than a fixed string, so the command
    // must encode the text the same way the library does.
    const QString text = QString::fromUtf8("pässwörd");
    EXPECT_EQ(QString::fromUtf8(jotctl({"hash", "--hash", "4", "--text", text}).out).trimmed(),
              HashToHex(text, 4));

    // In order: no --hash, hash number 5 (refused), neither --text nor --file, both at once, and a
    // path that does not exist.
    const QList<QStringList> bad = {
        {"hash", "--text", "abc"},
        {"hash", "--hash", "5", "--text", "abc"},
        {"hash", "--hash", "2"},
        {"hash", "--hash", "2", "--text", "abc", "--file", file},
        {"hash", "--hash", "2", "--file", dir.filePath("missing")},
    };
    for (const auto& args : bad)
        expectOneLineError(jotctl(args), args);
}

TEST(JotctlCipher, PrepareKeyAndProtectedStrings) {
    // A fixed key gives a fixed prepared key; an empty key is accepted and prints only the
    // newline.
    EXPECT_EQ(jotctl({"prepare-key", "Ab12Cd34"}).out, "Yb5sAiExUmPjuNh2buQY+A==\n");
    EXPECT_EQ(jotctl({"prepare-key", ""}).out, "\n");

    const QString text = QString::fromUtf8("Grüße, 世界 | x");
    // Each cipher number must round-trip both through the library's DecryptText and through the
    // decrypt-text command.
    for (int cipher : {1, 5, 6}) {
        const Outcome enc =
            jotctl({"encrypt-text", "--key-stdin", "--cipher", QString::number(cipher), "--hash", "3", text}, "k\n");
        ASSERT_EQ(enc.code, 0) << enc.err.toStdString();
        // Trimmed so the newline the command prints is not taken as part of the protected string.
        const QString protectedText = QString::fromUtf8(enc.out).trimmed();
        EXPECT_EQ(DecryptText(protectedText, "k"), text);
        EXPECT_EQ(QString::fromUtf8(jotctl({"decrypt-text", "--key-stdin", protectedText}, "k\n").out), text + "\n");
    }
    // Parameters 8 and 0 are not among those the command was given above, and decrypt-text takes
    // no --cipher, so the command must read the settings from the protected string itself.
    const QString fromLibrary = EncryptText(text, "key", 8, 0);
    EXPECT_EQ(QString::fromUtf8(jotctl({"decrypt-text", "--key-stdin", fromLibrary}, "key\n").out), text + "\n");

    // Too short to be a protected string, cipher 9 (refused), and encrypt-text without --cipher.
    const QList<QStringList> bad = {
        {"decrypt-text", "--key-stdin", "too short"},
        {"encrypt-text", "--key-stdin", "--cipher", "9", "--hash", "1", "x"},
        {"encrypt-text", "--key-stdin", "--hash", "1", "x"},
    };
    for (const auto& args : bad)
        expectOneLineError(jotctl(args, "k\n"), args);
    // Standard input without a line is no key.
    const QStringList noKey{"decrypt-text", "--key-stdin", "AAAA"};
    // No input is passed at all, so standard input ends before any line.
    expectOneLineError(jotctl(noKey), noKey);
}

TEST(JotctlCipher, ProtectedStreamFiles) {
    QTemporaryDir dir;
    // A non-text pattern that wraps every byte value: for example i = 37 gives 259, stored as 3.
    QByteArray plain(20000, '\0');
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(i * 7);
    const QString in = dir.filePath("in"), out = dir.filePath("out"), back = dir.filePath("back");
    writeRaw(in, plain);
    // The key line "Ab12Cd34" arrives with its newline dropped.
    ASSERT_EQ(jotctl({"encrypt-stream", "--key-stdin", "--cipher", "1", "--hash", "2", in, out}, "Ab12Cd34\n").code,
              0);
    // The key is used as given, not prepared.
    EXPECT_EQ(DecryptFromBytes("Ab12Cd34", readAll(out)), plain);
    // decrypt-stream is given no cipher or hash and still recovers the bytes, so they come from
    // the stream.
    ASSERT_EQ(jotctl({"decrypt-stream", "--key-stdin", out, back}, "Ab12Cd34\n").code, 0);
    EXPECT_EQ(readAll(back), plain);

    // Empty in, empty out.
    writeRaw(in, "");
    // An empty input yields an empty output file, with no header written.
    ASSERT_EQ(jotctl({"encrypt-stream", "--key-stdin", "--cipher", "1", "--hash", "2", in, out}, "k\n").code, 0);
    EXPECT_EQ(readAll(out), "");

    // Nine bytes are no protected stream; the output file is not created.
    writeRaw(in, "123456789");
    // Nine bytes fail as a protected stream; the output path lies beside the others and must stay
    // absent.
    const QStringList args{"decrypt-stream", "--key-stdin", in, dir.filePath("never")};
    expectOneLineError(jotctl(args, "k\n"), args);
    EXPECT_FALSE(QFile::exists(dir.filePath("never")));
    // encrypt-stream given only the input path is refused like the other mistakes.
    const QStringList oneFile{"encrypt-stream", "--key-stdin", "--cipher", "1", "--hash", "2", in};
    expectOneLineError(jotctl(oneFile, "k\n"), oneFile);
}
