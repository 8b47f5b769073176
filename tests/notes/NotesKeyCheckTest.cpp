/*
 * Tests HoldsNotes and KeyOpensNotes against a throwaway data folder holding Text, TextFiles and a
 * Text.dat category table. The fixture's SetUp creates the two subfolders. body writes one body
 * file, either under the key itself or, when locked, under a value made from a password.
 * categories writes a small category table under a key. Tests that try several layouts delete the
 * folder and call SetUp again before each case, so no file carries over from one case to the next.
 */
#include "notes/NotesKeyCheck.h"

#include "crypto/CrypUtils.h"
#include "crypto/ProtectedFile.h"
#include "store/TDataTable.h"
#include "util/StrUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Eight characters long, the same length as the RandomText(8) keys tried against it below.
const QString kKey = QStringLiteral("Ab3dE5gH");
const QString kLongText = QStringLiteral("A note long enough to tell its key from chance: 记事本");

struct NotesKeyCheckTest : testing::Test {
    QTemporaryDir dir;
    QString data() const { return dir.path() + QStringLiteral("/Data/"); }
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(data() + QStringLiteral("Text")));
        ASSERT_TRUE(QDir().mkpath(data() + QStringLiteral("TextFiles")));
    }
    void body(int number, const QString& text, const QString& key, bool locked = false) {
        // A locked body is sealed with a value built from the given password and not with that
        // password itself, so kKey has no relation to it.
        const QString bodyKey = locked ? EncryptTextRandom(HashToHex(key, 2), QString()) : key;
        ASSERT_TRUE(WriteProtectedFile(data() + QStringLiteral("TextFiles/%1.txt").arg(number), text, bodyKey,
                                       locked));
    }
    void categories(const QString& key) {
        TDataTable table(key, ByteSet{2});
        table.Init(10, 10);
        // Gives the table one non-empty cell, so a wrong key has something to fail to read.
        table.Items(0)->Items(2)->SetText(QStringLiteral("Drafts"));
        ASSERT_TRUE(table.SaveAs(data() + QStringLiteral("Text.dat")));
    }
};

} // namespace

TEST_F(NotesKeyCheckTest, NotesAreSeenWithoutTheKey) {
    EXPECT_FALSE(HoldsNotes(data()));
    // A folder that does not exist holds no notes.
    EXPECT_FALSE(HoldsNotes(dir.path() + QStringLiteral("/none/")));
    // Empty files hold nothing a key could cost.
    QFile empty(data() + QStringLiteral("Text.dat"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(HoldsNotes(data()));
    // Each pass leaves exactly one one-byte file, so each of the three places is shown to count on
    // its own.
    for (const char* name : {"Text.dat", "Text/3.dat", "TextFiles/12.txt"}) {
        QDir(data()).removeRecursively();
        SetUp();
        QFile f(data() + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        EXPECT_TRUE(HoldsNotes(data())) << name;
    }
}

TEST_F(NotesKeyCheckTest, OnlyTheNotesOwnKeyOpensThem) {
    const struct {
        const char* name;
        bool unlockedBody; // a long body under the key
        bool lockedBody;   // a body under a password
        bool shortBody;    // too short to tell
        bool table;        // the category table under the key
        bool opens;        // whether kKey opens the folder
    } cases[] = {
        {"an unlocked body", true, false, false, false, true},
        {"among locked ones", true, true, false, false, true},
        {"every body locked: the category table tells", false, true, false, true, true},
        {"only a short body and no table: cannot tell", false, false, true, false, false},
        {"only locked bodies: cannot tell", false, true, false, false, false},
    };
    for (const auto& c : cases) {
        QDir(data()).removeRecursively();
        SetUp();
        int number = 1;
        // Bodies are numbered from 1 in the order they are written, so each case gets distinct
        // file names.
        if (c.lockedBody)
            body(number++, kLongText, QStringLiteral("password"), true);
        if (c.shortBody)
            body(number++, QStringLiteral("hi"), kKey);
        if (c.unlockedBody)
            body(number++, kLongText, kKey);
        if (c.table)
            categories(kKey);
        EXPECT_EQ(KeyOpensNotes(data(), kKey), c.opens) << c.name;
        // In every case a wrong key and an empty key are both refused, including where kKey itself
        // cannot be confirmed.
        EXPECT_FALSE(KeyOpensNotes(data(), QStringLiteral("Other123"))) << c.name;
        EXPECT_FALSE(KeyOpensNotes(data(), QString())) << c.name;
    }
}

// The formats carry no check: a wrong key must not pass by chance.
TEST_F(NotesKeyCheckTest, RandomKeysDoNotPass) {
    // A 300-character run of one letter adds a second long body under the same key.
    body(1, kLongText, kKey);
    body(2, QString(300, QChar(u'x')), kKey);
    categories(kKey);
    for (int i = 0; i < 300; ++i) {
        const QString key = RandomText(8);
        // RandomText may draw kKey itself, which would rightly open the notes.
        if (key != kKey) {
            EXPECT_FALSE(KeyOpensNotes(data(), key)) << key.toStdString();
        }
    }
}
