#include "crypto/SecretText.h"

#include "crypto/ProtectedFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <type_traits>

namespace {

// The APIs that carry keys take the holder, and it never turns into a QString unasked.
static_assert(!std::is_copy_constructible_v<SecretText> && !std::is_copy_assignable_v<SecretText>);
static_assert(!std::is_convertible_v<SecretText, QString> && !std::is_convertible_v<QString, SecretText>);
static_assert(std::is_same_v<decltype(static_cast<bool (*)(const QString&, const QString&, const SecretText&, bool,
                                                           int, int)>(&WriteProtectedFile)),
                             bool (*)(const QString&, const QString&, const SecretText&, bool, int, int)>);

// Every buffer released, with whether it held only zeros by then.
struct Released {
    int buffers = 0;
    int dirty = 0;
};
Released released;

void observe(const char16_t* data, qsizetype size) {
    ++released.buffers;
    for (qsizetype i = 0; i < size; ++i)
        if (data[i] != 0) {
            ++released.dirty;
            return;
        }
}

struct SecretTextTest : testing::Test {
    void SetUp() override {
        released = {};
        SecretText::SetReleaseObserverForTest(&observe);
    }
    void TearDown() override { SecretText::SetReleaseObserverForTest(nullptr); }
};

TEST_F(SecretTextTest, EveryWayABufferGoesWipesItFirst) {
    {
        SecretText dropped(u"dropped");
        SecretText cleared(u"cleared");
        cleared.clear();
        EXPECT_TRUE(cleared.isEmpty());
        SecretText overwritten(u"overwritten");
        overwritten = SecretText(u"new");
        SecretText moved(u"moved");
        SecretText target = std::move(moved); // moves the buffer, frees nothing
        EXPECT_EQ(target.view(), u"moved");
        EXPECT_TRUE(moved.isEmpty());
        const SecretText copy = target.clone();
        EXPECT_EQ(copy, target);
    }
    // dropped, cleared, overwritten, new, target, copy
    EXPECT_EQ(released.buffers, 6);
    EXPECT_EQ(released.dirty, 0);
}

TEST_F(SecretTextTest, TakeWipesTheStringItCameIn) {
    QString typed = QStringLiteral("typed password");
    typed.detach();
    const SecretText secret = SecretText::take(typed);
    EXPECT_TRUE(typed.isNull());
    EXPECT_EQ(secret.view(), u"typed password");
    // Borrowing lends the very characters, no copy.
    EXPECT_EQ(secret.borrow().constData(), reinterpret_cast<const QChar*>(secret.view().utf16()));
}

TEST_F(SecretTextTest, ProtectedFilesReadAndWriteUnderAHeldKeyAndLeaveNoKeyBehind) {
    QTemporaryDir dir;
    const QString path = dir.filePath("body");
    const SecretText key(u"a key of mine");
    ASSERT_TRUE(WriteProtectedFile(path, QStringLiteral("text"), key, false));
    QString text;
    EXPECT_EQ(ReadProtectedFile(path, key, false, &text), ProtectedFileStatus::Ok);
    EXPECT_EQ(text, "text");
    // The same bytes as under the key given as a string.
    EXPECT_EQ(ReadProtectedFile(path, QStringLiteral("a key of mine"), false), "text");
    EXPECT_GT(released.buffers, 0) << "the unwrapped key copies went through the holder";
    EXPECT_EQ(released.dirty, 0);
}

} // namespace
