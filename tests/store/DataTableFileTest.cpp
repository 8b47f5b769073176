/*
 * These tests cover TDataTable on disk and on a stream. They check round trips in all eight IO
 * modes with and without a key, and the layer each mode bit adds to the file: 4 the text layer, 2
 * the byte layer, 1 layout line breaks. They also cover the custom key, loads under a mismatched
 * mode or key, and missing, empty, undecipherable and unreadable files. Finally they check when
 * Save writes, that a failed write leaves the file alone, and loading from the middle of a stream.
 */
#include "StoreTestHelpers.h"
#include "TableTestSupport.h"
#include "crypto/CrypUtils.h"
#include "store/TDataTable.h"
#include "util/AtomicFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

// Each row's cell texts are collected so that tests compare cells directly, as well as through
// ToString.
std::vector<QStringList> cellTexts(const TDataTable& t) {
    std::vector<QStringList> out;
    for (int r = 0; r < t.ItemCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t.Items(r)->ItemCount(); ++c)
            row << t.Items(r)->Items(c)->Text();
        out.push_back(row);
    }
    return out;
}

} // namespace

TEST(DataTableFile, EveryIOModeRoundTrips) {
    QTemporaryDir dir;
    // Modes 0 to 7 cover every combination of the three bits. Each mode is run with an empty key
    // and with an eight-character key, and the file name holds the mode and the key length, for
    // example t38.dat.
    for (int mode = 0; mode < 8; ++mode) {
        for (const QString& key : {QString(), QStringLiteral("Ab12Cd34")}) {
            const QString path = dir.filePath(QStringLiteral("t%1%2.dat").arg(mode).arg(key.size()));
            TDataTable t(key, {1, 2});
            t.SetIOMode(mode);
            fillExample(t);
            TRow* r = t.AddItem(",,");
            // The cells mix a comma, a tab, a newline and a character outside the BMP, and another
            // cell holds "=|=". Commas and "|" are the cell and row separators of the row text, so
            // the round trip has to keep them inside cell values.
            r->Items(1)->SetText(QString::fromUtf8("Grüße 世界 😀, tab\there\nline"));
            r->Items(2)->SetText("=|=");
            ASSERT_TRUE(t.SaveAs(path)) << mode;
            // A successful SaveAs clears the changed mark.
            EXPECT_FALSE(t.DataChanged());

            TDataTable back(key, {1, 2});
            back.SetIOMode(mode);
            ASSERT_TRUE(back.Load(path));
            EXPECT_EQ(back.ToString(true), t.ToString(true)) << "IOMode " << mode << " key " << key.size();
            EXPECT_EQ(cellTexts(back), cellTexts(t)) << mode;
            EXPECT_EQ(back.Props(0)->Text(), "Notes");
            EXPECT_FALSE(back.DataChanged());
        }
    }
}

TEST(DataTableFile, FileLayoutOfEachLayer) {
    QTemporaryDir dir;
    const QString key = "Ab12Cd34";
    const QString path = dir.filePath("t.dat");
    struct Case {
        int mode;
        std::function<QString(const QByteArray&)> unwrap;
    } cases[] = {
        {0, [](const QByteArray& b) { return QString::fromUtf8(b); }},
        {2, [&](const QByteArray& b) { return QString::fromUtf8(DecryptFromBytes(PrepareKey(key), b)); }},
        {4, [&](const QByteArray& b) { return DecryptText(QString::fromLatin1(b), PrepareKey(key)); }},
        {6,
         [&](const QByteArray& b) {
             return DecryptText(QString::fromUtf8(DecryptFromBytes(PrepareKey(key), b)), PrepareKey(key));
         }},
    };
    // Each case undoes the layers of one mode by hand and expects the text that exampleText gives
    // for that mode.
    for (const auto& c : cases) {
        TDataTable t(key, {1});
        t.SetIOMode(c.mode);
        fillExample(t);
        ASSERT_TRUE(t.SaveAs(path));
        const QByteArray raw = readAll(path);
        EXPECT_EQ(c.unwrap(raw), exampleText(c.mode)) << "IOMode " << c.mode;
        if (c.mode & 4) {
            // The text layer is Rijndael with MD5.
            const QString layer = c.mode & 2 ? QString::fromUtf8(DecryptFromBytes(PrepareKey(key), raw))
                                             : QString::fromLatin1(raw);
            EXPECT_EQ(layer.at(3).unicode() - layer.at(8).unicode(), 5);
            EXPECT_EQ(layer.at(4).unicode() - layer.at(9).unicode(), 1);
        }
        if (c.mode & 2) {
            // The stream layer is CAST-128 with SHA-1.
            EXPECT_EQ((static_cast<unsigned char>(raw[8]) - static_cast<unsigned char>(raw[4])) & 0xFF, 1);
            EXPECT_EQ((static_cast<unsigned char>(raw[9]) - static_cast<unsigned char>(raw[5])) & 0xFF, 2);
        }
    }
    // Layout line breaks.
    TDataTable t(QString(), {1});
    t.SetIOMode(1);
    fillExample(t);
    ASSERT_TRUE(t.SaveAs(path));
    // Mode 1 writes plain UTF-8 text, line breaks included.
    EXPECT_EQ(readAll(path), exampleText(1).toUtf8());
}

TEST(DataTableFile, CustomKeyJoinsTheTextLayerKey) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dat");
    TDataTable t("Ab12Cd34", {1});
    t.SetIOMode(4);
    t.SetKeyCustom(EncryptText("custom", QString(), 2, 3));
    fillExample(t);
    ASSERT_TRUE(t.SaveAs(path));
    // The text layer's key is "custom" joined in front of the prepared table key, so the custom
    // key's plain text has to be recovered for this decryption to work.
    EXPECT_EQ(DecryptText(QString::fromLatin1(readAll(path)), "custom" + PrepareKey("Ab12Cd34")),
              t.ToString(true));
}

TEST(DataTableFile, MismatchedModesAndKeysLoadAsTheirParse) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dat");
    {
        TDataTable t("Ab12Cd34", {1});
        t.SetIOMode(6);
        fillExample(t);
        ASSERT_TRUE(t.SaveAs(path));
    }
    // Bit 2 alone: the protected string itself is parsed as rows; props stay.
    TDataTable streamOnly("Ab12Cd34", {1});
    streamOnly.SetIOMode(2);
    ASSERT_TRUE(streamOnly.Load(path));
    const QString layer = QString::fromUtf8(DecryptFromBytes(PrepareKey("Ab12Cd34"), readAll(path)));
    // With only bit 2 set, the decrypted byte layer is parsed directly as rows, so after the props
    // section the table's text equals that layer unchanged.
    EXPECT_EQ(streamOnly.ToString(true), "#,,,,,,,,,#" + layer);

    // A wrong key: meaningless rows, no failure.
    TDataTable wrongKey("Zz98Yy76", {1});
    wrongKey.SetIOMode(6);
    // A wrong key still returns true and yields at least one row, and the props do not come back
    // as saved.
    EXPECT_TRUE(wrongKey.Load(path, 3, 4));
    EXPECT_GE(wrongKey.ItemCount(), 1);
    EXPECT_NE(wrongKey.Props(0)->Text(), "Notes");

    // Saved with layout breaks, loaded without: CR LF stays at the row edges.
    TDataTable t(QString(), {1});
    t.SetIOMode(3);
    fillExample(t);
    ASSERT_TRUE(t.SaveAs(path));
    TDataTable plain(QString(), {1});
    plain.SetIOMode(2);
    ASSERT_TRUE(plain.Load(path));
    ASSERT_EQ(plain.ItemCount(), 2);
    // Loaded without bit 1, the CR LF written for the layout ends up inside the first cell and the
    // last cell of the first row.
    EXPECT_EQ(plain.Items(0)->Items(0)->Text(), "\r\n1");
    EXPECT_EQ(plain.Items(0)->Items(1)->Text(), "a,b|c\r\n");
    EXPECT_EQ(plain.Items(1)->Items(1)->Text(), "x");
}

TEST(DataTableFile, MissingEmptyAndUndecipherableFiles) {
    QTemporaryDir dir;
    int loads = 0, inits = 0;
    // Notices are counted per mode; each bool comparison adds 0 or 1.
    auto watch = [&](TDataTable& t) {
        t.OnDataChanged = [&](TDataTable*, TDataTableChangeMode mode, TRow*, TCell*, int, int) {
            loads += mode == cmLoad;
            inits += mode == cmTableInit;
        };
    };
    // Missing: no rows and props kept, then auto-created rows mark it changed.
    TDataTable t("k", {1});
    t.SetPropCount(2);
    t.Props(0)->SetText("kept");
    watch(t);
    ASSERT_TRUE(t.Load(dir.filePath("missing.dat")));
    EXPECT_EQ(t.ItemCount(), 0);
    EXPECT_EQ(t.Props(0)->Text(), "kept");
    EXPECT_FALSE(t.DataChanged());
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(t.FileName(), dir.filePath("missing.dat"));
    // Asking a missing file for 3 rows of 4 cells creates them, raises one init notice and marks
    // the table changed, so a later Save writes them.
    ASSERT_TRUE(t.Load(dir.filePath("missing.dat"), 3, 4));
    EXPECT_EQ(t.ItemCount(), 3);
    EXPECT_EQ(t.Items(0)->ItemCount(), 4);
    EXPECT_TRUE(t.DataChanged());
    EXPECT_EQ(inits, 1);

    // Empty file: like a missing one.
    writeRaw(dir.filePath("empty.dat"), QByteArray());
    // An empty file is treated like a missing one, so the two requested rows are created.
    ASSERT_TRUE(t.Load(dir.filePath("empty.dat"), 2, 2));
    EXPECT_EQ(t.ItemCount(), 2);

    // Nine bytes do not decipher: the empty text gives one row of one empty
    // cell, so nothing is auto-created.
    writeRaw(dir.filePath("short.dat"), "123456789");
    ASSERT_TRUE(t.Load(dir.filePath("short.dat"), 3, 4));
    ASSERT_EQ(t.ItemCount(), 1);
    EXPECT_EQ(t.Items(0)->ItemCount(), 1);
    EXPECT_EQ(t.Items(0)->Items(0)->Text(), "");
    EXPECT_FALSE(t.DataChanged());
}

TEST(DataTableFile, UnreadableFileIsNotOverwritten) {
    // A name that exists but cannot be read as a file (a folder here; a file
    // without read permission is the same case for a user who is not root).
    QTemporaryDir dir;
    const QString path = dir.filePath("Text.dat");
    ASSERT_TRUE(QDir(dir.path()).mkdir("Text.dat"));
    TDataTable t;
    // Load fails and creates no rows and no changed mark. Save(false) then has nothing to write
    // and returns true, which leaves the folder as it was.
    EXPECT_FALSE(t.Load(path, 3, 3));
    EXPECT_EQ(t.ItemCount(), 0) << "no defaults that a later save would write over the file";
    EXPECT_FALSE(t.DataChanged());
    EXPECT_TRUE(t.Save(false));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(DataTableFile, SaveWritesOnlyWhatChangedAndReportsFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dat");
    TDataTable t("k", {1});
    fillExample(t);
    // Save fails while the table has no file name, even when true is passed.
    EXPECT_FALSE(t.Save(true)) << "no file name";
    EXPECT_FALSE(t.SaveAs(QString()));
    ASSERT_TRUE(t.SaveAs(path));
    const QByteArray first = readAll(path);

    // Unchanged: Save(false) writes nothing; SaveAs always writes (new salt).
    EXPECT_TRUE(t.Save(false));
    EXPECT_EQ(readAll(path), first);
    ASSERT_TRUE(t.SaveAs(path));
    EXPECT_NE(readAll(path), first);

    // A failed write keeps the old file and the changed mark.
    const QByteArray before = readAll(path);
    t.Items(0)->Items(0)->SetText("changed");
    ASSERT_TRUE(t.DataChanged());
    StubFileEnv disk;
    // The table's file operations go through disk. The failures last only while full is in scope,
    // as the successful Save after the block shows.
    t.SetFiles(disk);
    {
        FailingWrites full(disk);
        EXPECT_FALSE(t.Save(false));
    }
    // The failed save keeps the changed mark, so the next Save(false) retries the write.
    EXPECT_TRUE(t.DataChanged());
    EXPECT_EQ(readAll(path), before);

    ASSERT_TRUE(t.Save(false));
    TDataTable back("k", {1});
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.Items(0)->Items(0)->Text(), "changed");
    // SaveAs into a folder that does not exist returns false.
    EXPECT_FALSE(t.SaveAs(dir.filePath("no/such/folder/t.dat")));
}

TEST(DataTableFile, StreamOperations) {
    TDataTable t("k", {1});
    fillExample(t);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // A 4-byte prefix is written first, so the load starts at offset 4 and must not assume the
    // data begins at the start of the stream.
    buffer.write("head");
    ASSERT_TRUE(t.SaveToStream(t.ToString(true), buffer));
    buffer.seek(4);
    TDataTable back("k", {1});
    ASSERT_TRUE(back.LoadFromStream(buffer));
    EXPECT_EQ(back.ToString(true), t.ToString(true));
    // Loading from a stream replaces the rows.
    buffer.seek(4);
    // A second load from the same offset gives 2 rows, not 4, so loading replaces the rows rather
    // than appending to them.
    ASSERT_TRUE(back.LoadFromStream(buffer));
    EXPECT_EQ(back.ItemCount(), 2);
}
