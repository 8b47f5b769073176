/*
 * Tests RetireDownloadedUpdate, which removes whatever the user folder's Update entry holds and
 * returns a notice only when an Update.dat list shows a download was waiting to be installed. The
 * notice text comes from a lookup passed in. The tests pass leftoverText, so each expected string
 * shows which text ids were asked for and which placeholders the function filled.
 */
#include "app/UpdateLeftover.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Keeps all three placeholders open after the id, because each chained arg fills the lowest
// remaining one: group 11, number 234 gives "<11/234 %1 %2 %3>".
QString leftoverText(TextId id) {
    return QStringLiteral("<%1/%2 %3>").arg(id.group).arg(id.number).arg("%1 %2 %3");
}

struct UpdateLeftoverTest : testing::Test {
    QTemporaryDir dir;
    QString user() const { return dir.path() + QStringLiteral("/user/"); }
    QString update() const { return user() + QStringLiteral("Update"); }
    // Builds the install description the function reads: a fixed title, the given kind and a
    // program folder that ends in a slash.
    UpdateNoticeInput install(InstallKind kind) const {
        UpdateNoticeInput in;
        in.title = QStringLiteral("Jotfolio");
        in.kind = kind;
        in.programFolder = dir.path() + QStringLiteral("/program/");
        return in;
    }
};

} // namespace

TEST_F(UpdateLeftoverTest, AWaitingUpdateGoesWithItsDownloadsAndIsSaidWithHowUpdatesComeNow) {
    // The Update folder is gone after each round, so every round writes its files anew.
    for (const InstallKind kind : {InstallKind::Package, InstallKind::OwnFolder}) {
        ASSERT_TRUE(WriteFileBytes(update() + QStringLiteral("/Update.dat"), "jotfolio\r\n"));
        ASSERT_TRUE(WriteFileBytes(update() + QStringLiteral("/jotfolio"), "downloaded program"));
        const QString said = RetireDownloadedUpdate(user(), install(kind), leftoverText);
        // Only the own-folder text names the program folder, and it does so without the trailing
        // slash; the package text gets the title instead.
        const QString howTo = kind == InstallKind::Package ? QStringLiteral("<11/231 Jotfolio %2 %3>")
                                                           : QStringLiteral("<11/232 %1 %2 %3>")
                                                                 .arg(dir.path() + QStringLiteral("/program"));
        // The leftover notice carries the title and the update folder, then a space, then the text
        // on how updates arrive now.
        EXPECT_EQ(said, QStringLiteral("<11/234 Jotfolio %1 %3> ").arg(update()) + howTo);
        EXPECT_FALSE(QFileInfo::exists(update()));
        EXPECT_EQ(RetireDownloadedUpdate(user(), install(kind), leftoverText), QString()) << "said once";
    }
}

TEST_F(UpdateLeftoverTest, WhatNoUpdateWaitedForGoesWithoutAWord) {
    // Nothing at all; downloads a cancel left without an install list; a stray file.
    EXPECT_EQ(RetireDownloadedUpdate(user(), install(InstallKind::Package), leftoverText), QString());
    ASSERT_TRUE(WriteFileBytes(update() + QStringLiteral("/Down.dat"), "rows"));
    ASSERT_TRUE(WriteFileBytes(update() + QStringLiteral("/Skin/blue.skn"), "half"));
    EXPECT_EQ(RetireDownloadedUpdate(user(), install(InstallKind::Package), leftoverText), QString());
    EXPECT_FALSE(QFileInfo::exists(update()));
    // An Update entry that is a plain file rather than a folder is removed as well.
    ASSERT_TRUE(WriteFileBytes(update(), "a file"));
    EXPECT_EQ(RetireDownloadedUpdate(user(), install(InstallKind::Package), leftoverText), QString());
    EXPECT_FALSE(QFileInfo::exists(update()));
}

TEST_F(UpdateLeftoverTest, ALinkGoesButNotWhatItPointsTo) {
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(WriteFileBytes(elsewhere + QStringLiteral("/Update.dat"), "list"));
    ASSERT_TRUE(WriteFileBytes(elsewhere + QStringLiteral("/keep.txt"), "someone's"));
    ASSERT_TRUE(QDir().mkpath(user()));
    ASSERT_TRUE(QFile::link(elsewhere, update()));
    // The list behind the link counts as a waiting update, yet only the link is removed: the
    // target folder and both its files stay.
    EXPECT_FALSE(RetireDownloadedUpdate(user(), install(InstallKind::Package), leftoverText).isEmpty());
    EXPECT_FALSE(QFileInfo(update()).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(update()));
    EXPECT_EQ(ReadFileBytes(elsewhere + QStringLiteral("/keep.txt")), "someone's");
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/Update.dat")));
}
