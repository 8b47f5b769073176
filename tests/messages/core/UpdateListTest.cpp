#include "messages/core/UpdateList.h"

#include "UpdateFixture.h"
#include "store/TDataTable.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(UpdateAnswer, ReadsStatusesListsAndRefusesWhatIsIncomplete) {
    const UpdateFile good{"a.txt", "alpha"};
    UpdateFile noDigest{"b.txt", "beta"};
    noDigest.digest = QString();
    UpdateFile shortDigest{"b.txt", "beta"};
    shortDigest.digest = QStringLiteral("abc123");
    UpdateFile climbs{"c.txt", "gamma"};
    climbs.folder = QStringLiteral("..\\..\\");
    UpdateFile absolute{"c.txt", "gamma"};
    absolute.folder = QStringLiteral("\\etc\\");
    UpdateFile slashName{"../c.txt", "gamma"};

    struct Case {
        const char* what;
        QString answer;
        UpgradeAnswer::Result result;
        int statusText;
    };
    const Case cases[] = {
        {"not an answer", "<html>404</html>", UpgradeAnswer::Try, 62},
        {"empty (network failure)", "", UpgradeAnswer::Try, 62},
        {"cut off", "Version:abc", UpgradeAnswer::Try, 61},
        {"short status", "Version:1001}", UpgradeAnswer::Status, 0},
        {"garbage that does not decipher", "Version:" + QString(40, u'Z') + "}", UpgradeAnswer::Try, 61},
        {"same version", MakeUpgradeAnswer(*MakeUpdateList("1.0.0.0", {good})), UpgradeAnswer::New, 0},
        {"older version", MakeUpgradeAnswer(*MakeUpdateList("0.9", {good})), UpgradeAnswer::New, 0},
        {"newer version", MakeUpgradeAnswer(*MakeUpdateList("1.0.0.1", {good})), UpgradeAnswer::Ok, 0},
        {"a row without digest", MakeUpgradeAnswer(*MakeUpdateList("2.0", {good, noDigest})),
         UpgradeAnswer::Try, 61},
        {"a malformed digest", MakeUpgradeAnswer(*MakeUpdateList("2.0", {shortDigest})), UpgradeAnswer::Try,
         61},
        {"a folder that climbs", MakeUpgradeAnswer(*MakeUpdateList("2.0", {climbs})), UpgradeAnswer::Try, 61},
        {"an absolute folder", MakeUpgradeAnswer(*MakeUpdateList("2.0", {absolute})), UpgradeAnswer::Try, 61},
        {"a name with a path", MakeUpgradeAnswer(*MakeUpdateList("2.0", {slashName})), UpgradeAnswer::Try,
         61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UpgradeAnswer a = ParseUpgradeAnswer(c.answer, "1.0.0.0");
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.statusText, c.statusText);
        EXPECT_EQ(a.list != nullptr, c.result == UpgradeAnswer::Ok);
    }
    EXPECT_EQ(ParseUpgradeAnswer("Version:1001}", "1.0.0.0").status, "1001");
    const UpgradeAnswer ok =
        ParseUpgradeAnswer(MakeUpgradeAnswer(*MakeUpdateList("1.0.0.1", {good})), "1.0.0.0");
    ASSERT_EQ(ok.list->ItemCount(), 1);
    EXPECT_EQ(ok.list->Items(0)->Items(ucName)->Text(), "a.txt");
    EXPECT_EQ(ok.list->Items(0)->Items(ucDigest)->Text(), good.digestCell());
}

TEST(UpdateMarking, InstalledFilesCountBySizeAndVersionedFilesAlsoByVersion) {
    QTemporaryDir program;
    const QString folder = program.path() + u'/';
    const UpdateFile text{"readme.txt", "same size"};
    const UpdateFile exe{"Tool.exe", "same size"};
    const UpdateFile sameExe{"Same.exe", "same size"};
    UpdateFile skin{"blue.skn", "skin bytes"};
    skin.folder = QStringLiteral("Skin\\");
    const UpdateFile changed{"notes.txt", "new and longer"};
    const UpdateFile missing{"gone.txt", "x"};
    for (const UpdateFile* f : {&text, &exe, &sameExe, static_cast<const UpdateFile*>(&skin)})
        WriteBytes(folder + LocalPath(f->folder + f->name), f->content);
    WriteBytes(folder + "notes.txt", "old");

    auto list = MakeUpdateList("2.0.0.0", {text, exe, sameExe, skin, changed, missing});
    MarkInstalled(*list, folder, [&](const QString& path) {
        return path.endsWith("Same.exe") ? QStringLiteral("2.0.0.0") : QStringLiteral("1.0.0.0");
    });
    QStringList done;
    for (int i = 0; i < list->ItemCount(); ++i)
        if (list->Items(i)->Items(ucDone)->AsBool())
            done << list->Items(i)->Items(ucName)->Text();
    // The ".exe" with the right size but another version is fetched again.
    EXPECT_EQ(done, QStringList({"readme.txt", "Same.exe", "blue.skn"}));
}

TEST(UpdateMarking, FilesUnpackedByAnEarlierRunAreNotFetchedAgain) {
    QTemporaryDir user;
    const QString updates = user.path() + "/Update/";
    UpdateFile kept{"kept.txt", "kept content"};
    kept.folder = QStringLiteral("Lang\\");
    const UpdateFile otherVersion{"old.txt", "old content"};
    const UpdateFile tampered{"bad.txt", "bad content"};
    const UpdateFile vanished{"lost.txt", "lost content"};
    const UpdateFile never{"new.txt", "new content"};
    WriteBytes(updates + "Lang/kept.txt", kept.content);
    WriteBytes(updates + "old.txt", otherVersion.content);
    WriteBytes(updates + "bad.txt", QByteArray("bad contenX")); // same size, other bytes

    UpdateFile earlierVersion = otherVersion;
    earlierVersion.version = QStringLiteral("1.5.0.0");
    auto down = MakeUpdateList("1.9", {kept, earlierVersion, tampered, vanished});
    auto list = MakeUpdateList("2.0.0.0", {kept, otherVersion, tampered, vanished, never});
    MarkFetched(*list, *down, updates);
    QStringList done;
    for (int i = 0; i < list->ItemCount(); ++i)
        if (list->Items(i)->Items(ucDone)->AsBool())
            done << list->Items(i)->Items(ucName)->Text();
    EXPECT_EQ(done, QStringList({"kept.txt"}));
}

TEST(UpdateServer, OnlyHttpsOrTheLoopbackAddress) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://update.example.com", true},
        {"https://update.example.com:8443/x", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.1.2.3", true},
        {"http://localhost:99", true},
        {"http://[::1]:99", true},
        {"http://update.example.com", false},
        {"http://128.0.0.1", false},
        {"http://127.0.0.1.example.com", false},
        {"ftp://127.0.0.1", false},
        {"file:///etc/passwd", false},
        {"", false},
        {"127.0.0.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAllowedUpdateServer(c.url), c.allowed) << c.url;
}

TEST(UpdateList, InstallListAndAddressesKeepTheListsFolders) {
    UpdateFile skin{"blue.skn", "s"};
    skin.folder = QStringLiteral("Skin\\");
    UpdateFile extra{"x y.txt", "x"};
    extra.extra = QStringLiteral("mirror");
    auto list = MakeUpdateList("2.0.0.0", {UpdateFile{"a.txt", "a"}, skin, extra});
    list->Items(0)->Items(ucDone)->SetAsBool(true);

    QTemporaryDir dir;
    ASSERT_TRUE(WriteUpdateList(*list, dir.filePath("Update.dat"), CodePage::Western));
    // Every row, done or not, with "\" inside and CR LF after each line.
    EXPECT_EQ(ReadBytes(dir.filePath("Update.dat")), QByteArray("a.txt\r\nSkin\\blue.skn\r\nx y.txt\r\n"));

    EXPECT_EQ(UpgradeFileUrl("https://u.example", "jotfolio", *list, *list->Items(1)),
              "https://u.example/upgrade/jotfolio/v2.0.0.0/Skin/blue.skn.z");
    EXPECT_EQ(UpgradeFileUrl("https://u.example", "jotfolio", *list, *list->Items(2)),
              "https://u.example/upgrade/jotfolio/v2.0.0.0/mirror/x%20y.txt.z");
    EXPECT_EQ(UpgradeQueryUrl("https://u.example", "jotfolio", "AB12", "1.0.0.0"),
              "https://u.example/upgrade/jotfolio/upgrade.php?id=AB12&ver=1.0.0.0");
}

TEST(UpdateList, ProgressRoundsHalvesToEven) {
    EXPECT_EQ(ProgressPercent(1, 8), 12); // 12.5
    EXPECT_EQ(ProgressPercent(3, 8), 38); // 37.5
    EXPECT_EQ(ProgressPercent(1, 3), 33);
    EXPECT_EQ(ProgressPercent(5, 5), 100);
    EXPECT_EQ(ProgressPercent(5, 0), 0);
}
