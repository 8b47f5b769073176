#include "app/UpdateHandoff.h"

#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct UpdateFixture : testing::Test {
    QTemporaryDir dir;
    AppFolders folders;
    FakePrompter prompter;

    void SetUp() override {
        folders.program = dir.filePath(QStringLiteral("prog")) + QLatin1Char('/');
        folders.user = dir.filePath(QStringLiteral("user")) + QLatin1Char('/');
        folders.data = folders.user + QStringLiteral("Data/");
        // A stand-in installer that records where it runs and its arguments.
        ASSERT_TRUE(
            WriteFileBytes(folders.program + QStringLiteral("Uninst"),
                           "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                           "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n"));
        QFile::setPermissions(folders.program + QStringLiteral("Uninst"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void waitingUpdate() {
        ASSERT_TRUE(WriteFileBytes(folders.user + QStringLiteral("Update/Update.dat"), "x"));
    }
};

} // namespace

TEST_F(UpdateFixture, NoUpdateNoQuestion) {
    EXPECT_FALSE(OfferUpdate(folders, prompter, QStringLiteral("Title"), QStringLiteral("Install?")));
    EXPECT_TRUE(prompter.boxes.isEmpty());
}

TEST_F(UpdateFixture, NoStartsNormallyAndLeavesTheUpdateWaiting) {
    waitingUpdate();
    prompter.answer = false;
    EXPECT_FALSE(OfferUpdate(folders, prompter, QStringLiteral("Title"), QStringLiteral("Install?")));
    ASSERT_EQ(prompter.boxes.size(), 1);
    EXPECT_TRUE(prompter.boxes[0].question);
    EXPECT_EQ(prompter.boxes[0].caption, QStringLiteral("Title"));
    EXPECT_EQ(prompter.boxes[0].text, QStringLiteral("Install?"));
    EXPECT_FALSE(QFileInfo::exists(folders.user + QStringLiteral("Uninst")));
    EXPECT_TRUE(QFileInfo::exists(folders.user + QStringLiteral("Update/Update.dat")));
}

TEST_F(UpdateFixture, YesRunsACopyOfTheInstallerWithUpgradeAndTheProgramFolder) {
    waitingUpdate();
    // An older copy in the user folder is replaced.
    ASSERT_TRUE(WriteFileBytes(folders.user + QStringLiteral("Uninst"), "old"));
    prompter.answer = true;
    EXPECT_TRUE(OfferUpdate(folders, prompter, QStringLiteral("Title"), QStringLiteral("Install?")));
    ASSERT_TRUE(WaitForFile(folders.user + QStringLiteral("args.txt")));
    EXPECT_EQ(
        ReadFileBytes(folders.user + QStringLiteral("args.txt")),
        (folders.user + QStringLiteral("Uninst\nUpgrade\n") + folders.program + QLatin1Char('\n')).toUtf8());
    EXPECT_EQ(ReadFileBytes(folders.user + QStringLiteral("Uninst")),
              ReadFileBytes(folders.program + QStringLiteral("Uninst")));
}

TEST_F(UpdateFixture, MissingInstallerStartsNormally) {
    waitingUpdate();
    QFile::remove(folders.program + QStringLiteral("Uninst"));
    prompter.answer = true;
    EXPECT_FALSE(OfferUpdate(folders, prompter, QStringLiteral("Title"), QStringLiteral("Install?")));
    EXPECT_FALSE(QFileInfo::exists(folders.user + QStringLiteral("Uninst")));
}
