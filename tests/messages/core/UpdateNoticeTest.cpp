/*
 * Tests whether a package or the user owns the program folder, the wording of the update notice
 * built from an offer, and which server addresses switch the update check on. Texts come through a
 * lookup function. The one in this test echoes each text's group and number and keeps %1 to %3 in
 * place, so each expected string shows which text was used and which arguments were filled in.
 */
#include "messages/core/UpdateNotice.h"

#include "UpdateFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString text(TextId id) {
    // Group 11, number 230 gives "[11/230 %1 %2 %3]": the three args fill %3 to %5 with "%1", "%2"
    // and "%3", which leaves placeholders for the notice to fill.
    return QStringLiteral("[%1/%2 %3 %4 %5]").arg(id.group).arg(id.number).arg("%1", "%2", "%3");
}

} // namespace

TEST(UpdateNotice, APackageOwnsTheFolderDpkgListsElseTheUserDoes) {
    QTemporaryDir dir;
    // The program folder sits under the temporary folder. `info` is the folder of package lists
    // that InstallKindOf reads.
    const QString program = dir.path() + "/usr/lib/jotfolio/";
    const QString info = dir.path() + "/dpkg-info";
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(QDir().mkpath(info));
    struct Case {
        const char* what;
        const char* listName;
        QByteArray lines;
        InstallKind kind;
    };
    // List lines name folders without a trailing slash, so the expected line is the cleanPath form
    // of the program folder.
    const QByteArray folder = QDir::cleanPath(program).toUtf8();
    // Only a list named after the program counts, with or without an architecture suffix. It must
    // also contain a line equal to the folder; a different path under /usr/lib is not enough.
    const Case cases[] = {
        {"no package lists it", nullptr, {}, InstallKind::OwnFolder},
        {"jotfolio's list names the folder", "jotfolio.list", "/.\n/usr\n" + folder + "\n" + folder + "/jotfolio\n",
         InstallKind::Package},
        {"a multi-arch list", "jotfolio:amd64.list", folder + "\n", InstallKind::Package},
        {"another package's list", "other.list", folder + "\n", InstallKind::OwnFolder},
        {"jotfolio's list names another folder", "jotfolio.list", "/usr/lib/jotfolio\n", InstallKind::OwnFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lists folder is emptied and made again for each case, so that no list from an
        // earlier case is still read.
        QDir(info).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(info));
        if (c.listName)
            WriteBytes(info + "/" + c.listName, c.lines);
        EXPECT_EQ(InstallKindOf(program, info), c.kind);
    }
    // A folder the user cannot write to is somebody else's to update.
    EXPECT_EQ(InstallKindOf(dir.path() + "/gone/", info), InstallKind::Package);
}

TEST(UpdateNotice, TheNoticeSaysTheVersionTheChangesAndHowToGetIt) {
    UpdateNoticeInput in;
    // The changes carry spaces at both ends, and the expected text shows them trimmed.
    in.offer = {"2.0.0.0", "  Faster search.\nSync of highlights.  "};
    in.runningVersion = "1.0.0.0";
    in.title = "Jotfolio";
    in.programFolder = "/home/me/jotfolio/build/bin/";
    in.kind = InstallKind::Package;
    // Text 230 gets the title, the offered version and the running version.
    const QString available = "[11/230 Jotfolio 2.0.0.0 1.0.0.0]";
    // For a package, text 231 gets only the title; %2 and %3 stay unfilled.
    const QString apt = "[11/231 Jotfolio %2 %3]";
    EXPECT_EQ(UpdateNoticeLine(in, text), available + " " + apt);
    EXPECT_EQ(UpdateNoticeText(in, text),
              available + "\n\n[11/233 %1 %2 %3]\nFaster search.\nSync of highlights.\n\n" + apt);

    in.kind = InstallKind::OwnFolder;
    in.offer.changes.clear(); // the server sent none
    // For a folder of the user's own, text 232 gets the program folder without its trailing slash.
    const QString replace = "[11/232 /home/me/jotfolio/build/bin %2 %3]";
    EXPECT_EQ(UpdateNoticeLine(in, text), available + " " + replace);
    // Without changes, the header text 233 is left out as well.
    EXPECT_EQ(UpdateNoticeText(in, text), available + "\n\n" + replace);
}

TEST(UpdateNotice, TheCheckIsOffWithThePlaceholderAndServersNobodyVouchesFor) {
    // The built-in placeholder is off however it is written, with a trailing slash or surrounding
    // spaces. Loopback on another port is on.
    const struct {
        const char* address;
        bool on;
    } cases[] = {
        {"", false},
        {"http://127.0.0.1:8080", false}, // the built-in placeholder
        {"http://127.0.0.1:8080/", false},
        {"  http://127.0.0.1:8080  ", false},
        {"http://updates.example.org", false}, // plain http off the machine
        {"ftp://updates.example.org", false},
        {"https://updates.example.org", true},
        {"http://127.0.0.1:41234", true}, // a test server on loopback
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateCheckOn(c.address), c.on) << c.address;
}
