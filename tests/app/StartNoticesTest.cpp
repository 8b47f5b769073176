#include "app/Session.h"
#include "app/StartNotices.h"
#include "config/Config.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// A notice about the desktop is given at the first start that needs it, and not again
// after a restart; each notice by its own name.
TEST(StartNotices, EachIsShownOnceAndRememberedAcrossStarts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        Session::Options options = Session::Options::inFolder(dir.path());
        StartNotices notices(*options.configuration);
        EXPECT_TRUE(notices.firstTime("desktop-gap-2"));
        EXPECT_FALSE(notices.firstTime("desktop-gap-2"));
        EXPECT_TRUE(notices.firstTime("portal-keys"));
        EXPECT_FALSE(notices.firstTime(""));
        QString error;
        ASSERT_TRUE(options.configuration->Save(&error)) << error.toStdString();
    }
    Session::Options options = Session::Options::inFolder(dir.path());
    StartNotices notices(*options.configuration);
    EXPECT_TRUE(notices.shown("desktop-gap-2"));
    EXPECT_FALSE(notices.firstTime("portal-keys"));
    EXPECT_TRUE(notices.firstTime("desktop-gap-1"));
}
