// The build step that names the interface texts: what it writes, and that every
// mismatch between the name table and a language source stops the build.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

struct Result {
    int code;
    QString err;
};

class TextNames : public testing::Test {
protected:
    // Each name resolves inside the fixture's temporary folder, which gtest creates afresh for
    // every test, so runs never see each other's files.
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    // An ASSERT_TRUE failure inside this void helper returns only from the helper; the test itself
    // goes on and fails at its own checks.
    void write(const char* name, const QByteArray& content) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Both languages hold the same texts, as the real sources do.
    void writeLanguages(const QByteArray& texts) {
        write("lang2.txt", "# English\n" + texts);
        write("lang0.txt", texts);
    }

    // The arguments go in the order name table, header to write, then the two language files. A
    // crash maps to -1, so it can never pass for exit code 0 or for the rejection code 1.
    Result run() {
        QProcess p;
        p.start(QStringLiteral(JOT_BIN_DIR "/textnames"),
                {path("names.txt"), path("Texts.h"), path("lang2.txt"), path("lang0.txt")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir dir;
};

// The constants follow names.txt, not the language files: Cancel comes before OK although OK is
// first in the texts. The comment line in names.txt and the blank line in the texts give no
// constant.
TEST_F(TextNames, WritesOneConstantPerTextInTableOrder) {
    writeLanguages("12 6 OK\n12 7 Cancel\n\n7 85 This category holds locked notes.\n");
    write("names.txt", "# names\n12 7 Cancel\n12 6 OK\n7 85 CategoryHoldsLockedNotes\n");
    const Result r = run();
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile header(path("Texts.h"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QByteArray text = header.readAll();
    EXPECT_TRUE(text.contains("#include \"config/TextId.h\""));
    EXPECT_TRUE(text.contains("namespace Texts {\n"
                              "inline constexpr TextId Cancel{12, 7};\n"
                              "inline constexpr TextId OK{12, 6};\n"
                              "inline constexpr TextId CategoryHoldsLockedNotes{7, 85};\n"
                              "} // namespace Texts\n"))
        << text.toStdString();
}

// The 20 ms pause means a rewritten header would carry a later modification time; an equal time
// shows the tool left the file alone when its content did not change.
TEST_F(TextNames, AnUnchangedHeaderIsLeftAlone) {
    writeLanguages("12 6 OK\n");
    write("names.txt", "12 6 OK\n");
    ASSERT_EQ(run().code, 0);
    const QDateTime first = QFileInfo(path("Texts.h")).lastModified();
    QThread::msleep(20);
    // A changed wording gives the same names: the readers of the header need no rebuild.
    writeLanguages("12 6 Okay\n");
    ASSERT_EQ(run().code, 0);
    EXPECT_EQ(QFileInfo(path("Texts.h")).lastModified(), first);
}

TEST_F(TextNames, MismatchesStopTheBuildWithTheLineToFix) {
    const struct {
        const char* what;
        QByteArray texts;
        QByteArray names;
        const char* message;
    } cases[] = {
        {"text without a name", "12 6 OK\n12 7 Cancel\n", "12 6 OK\n", "lang2.txt:3: text 12/7 has no name"},
        {"name without a text", "12 6 OK\n", "12 6 OK\n12 7 Cancel\n", "names.txt:2: Cancel names text 12/7"},
        {"name given twice", "12 6 OK\n12 7 Cancel\n", "12 6 OK\n12 7 OK\n",
         "names.txt:2: the name OK is already given on line 1"},
        {"text named twice", "12 6 OK\n", "12 6 OK\n12 6 Okay\n",
         "names.txt:2: text 12/6 is already named on line 1"},
        {"name that is no identifier", "12 6 OK\n", "12 6 ok\n",
         "names.txt:1: expected \"group number Name\""},
        {"name missing", "12 6 OK\n", "12 6\n", "names.txt:1: expected \"group number Name\""},
    };
    for (const auto& c : cases) {
        writeLanguages(c.texts);
        write("names.txt", c.names);
        // Deleting the header before each run lets the last check show that a rejected table
        // writes no header at all.
        QFile::remove(path("Texts.h"));
        const Result r = run();
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << c.what << ": " << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("Texts.h"))) << c.what;
    }
}

// Both languages are written directly here, so lang0.txt lacks Cancel while lang2.txt has it; the
// message must name both the text and the language file that misses it.
TEST_F(TextNames, ALanguageThatLacksATextIsNamed) {
    write("lang2.txt", "12 6 OK\n12 7 Cancel\n");
    write("lang0.txt", "12 6 OK\n");
    write("names.txt", "12 6 OK\n12 7 Cancel\n");
    const Result r = run();
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("Cancel names text 12/7, which"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("lang0.txt does not hold"))) << r.err.toStdString();
}

} // namespace
