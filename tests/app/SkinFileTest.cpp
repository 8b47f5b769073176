/*
 * Tests the skin format, a style-sheet text whose leading comment header carries a name and layout
 * metrics, stored compressed. Round trips go through PackSkin and UnpackSkin, ParseSkinText reads
 * the text directly, and LoadSkin reads from a path. The shipped skins next to the built program
 * are checked for permissions, name, styled controls and metrics. Each kind of damaged input must
 * fail with a message naming the problem, and LoadSkin must leave the skin it was given as it was.
 */
#include "app/Skin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

const QString ShippedFolder = QStringLiteral(JOT_BIN_DIR "/Skin/");

// Holds a key the reader does not know and a non-ASCII character, so the round trip shows that
// unknown keys are skipped and the text comes back whole.
const QString Sample = QStringLiteral("/* jotfolio-skin\n"
                                      "   name: Sample\n"
                                      "   button-top: 3\n"
                                      "   close-size: 30x21\n"
                                      "   icon-pos: 5, 6\n"
                                      "   future-key: whatever\n"
                                      "*/\n"
                                      "#btnClose { qproperty-text: \"✕\"; color: #fff; }\n");

TEST(SkinFile, RoundTripsTextAndMetrics) {
    Skin skin;
    QString error;
    ASSERT_TRUE(UnpackSkin(PackSkin(Sample), skin, &error)) << error.toStdString();
    EXPECT_EQ(skin.name, "Sample");
    EXPECT_EQ(skin.styleSheet, Sample);
    SkinMetrics expected;
    expected.buttonTop = 3;
    expected.closeSize = QSize(30, 21);
    expected.iconPos = QPoint(5, 6);
    // For the name Sample, fields the header leaves out keep the plain SkinMetrics defaults.
    EXPECT_EQ(skin.metrics, expected);
}

TEST(SkinFile, MetricsLeftOutTakeTheRuleOfTheSkinsName) {
    Skin skin;
    // For Cool, metrics left out take that skin's own values (button top 5, button gap 2,
    // dock-menu gap 4), while the close-size from the header still wins.
    ASSERT_TRUE(ParseSkinText("/* jotfolio-skin\nname: Cool\nclose-size: 20x16\n*/", skin));
    EXPECT_EQ(skin.metrics.buttonTop, 5);
    EXPECT_EQ(skin.metrics.buttonGap, 2);
    EXPECT_EQ(skin.metrics.dockMenuGap, 4);
    EXPECT_EQ(skin.metrics.closeSize, QSize(20, 16));
    // Parsing into the same Skin again replaces the metrics: Dawn's button gap is -1, not the 2
    // left by Cool.
    ASSERT_TRUE(ParseSkinText("/* jotfolio-skin\nname: Dawn\n*/", skin));
    EXPECT_EQ(skin.metrics.buttonGap, -1);
    EXPECT_EQ(skin.metrics.dockGap, 0);
}

// Another user of an installed build reads the same files.
TEST(SkinFile, ShippedSkinFilesAreReadableByEveryUser) {
    // Each shipped file must carry the read-for-others bit.
    for (const char* name : {"Skins.db", "Charm.skn", "Plain.skn", "Dawn.skn", "Cool.skn"})
        EXPECT_TRUE(QFileInfo(ShippedFolder + name).permissions() & QFileDevice::ReadOther) << name;
}

TEST(SkinFile, EveryShippedSkinLoadsWithItsNameAndSheet) {
    for (const char* name : {"Charm", "Plain", "Dawn", "Cool"}) {
        Skin skin;
        QString error;
        ASSERT_TRUE(LoadSkin(ShippedFolder + name + ".skn", skin, &error))
            << name << ": " << error.toStdString();
        EXPECT_EQ(skin.name, QLatin1String(name));
        // Every title-bar button is drawn by the skin, not left blank.
        for (const char* control : {"#btnClose", "#btnMaximize", "#btnMinimize", "#btnMenu", "#btnDockLeft",
                                    "#pnlContainer", "#lblCorner", "#sbCloseMessage", "QMenu", "QScrollBar"})
            EXPECT_TRUE(skin.styleSheet.contains(QLatin1String(control))) << name << " " << control;
        EXPECT_GT(skin.metrics.closeSize.width(), 0);
        // Every shipped skin has a title height of 27.
        EXPECT_EQ(skin.metrics.titleHeight, 27);
    }
}

// Packs raw bytes read as Latin-1 for the cases whose errors are found only after decompressing.
QByteArray deflated(const QByteArray& text) {
    QByteArray out = PackSkin(QString::fromLatin1(text));
    return out;
}

TEST(SkinFile, DamagedFilesGiveAClearErrorAndLeaveTheSkinAlone) {
    const QByteArray good = PackSkin(Sample);
    QByteArray flipped = good;
    // Changes the middle byte so the data no longer decompresses or checks correctly.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5A);
    // Built by hand as JSKN followed by compress2 output, level 9, of text ending in bytes that
    // are not valid UTF-8.
    QByteArray badUtf8 = "JSKN";
    {
        const QByteArray text = "/* jotfolio-skin\nname: X\n*/\n\xff\xfe";
        uLongf size = compressBound(uLong(text.size()));
        QByteArray z(qsizetype(size), Qt::Uninitialized);
        compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                  uLong(text.size()), 9);
        badUtf8 += z.left(qsizetype(size));
    }
    const struct {
        const char* what;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"empty", QByteArray(), "not a skin file"},
        {"other magic", "PK\x03\x04" + good.mid(4), "not a skin file"},
        {"cut short", good.left(good.size() - 7), "damaged"},
        {"flipped byte", flipped, "damaged"},
        {"trailing bytes", good + "junk", "damaged"},
        {"not UTF-8", badUtf8, "not UTF-8"},
        {"no header", deflated("QWidget { color: red; }"), "skin header"},
        {"unclosed header", deflated("/* jotfolio-skin\nname: X\n"), "not closed"},
        {"no name", deflated("/* jotfolio-skin\nbutton-top: 2\n*/"), "no name"},
        {"bad value", deflated("/* jotfolio-skin\nname: X\nclose-size: big\n*/"), "close-size"},
    };
    // Each case must fail with its own message fragment; the name set first is not checked here,
    // only in the file case below.
    for (const auto& c : cases) {
        Skin skin;
        skin.name = "before";
        QString error;
        EXPECT_FALSE(UnpackSkin(c.bytes, skin, &error)) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << c.what << ": " << error.toStdString();
    }

    // Through the file: the error names it and the skin is untouched.
    QTemporaryDir dir;
    const QString path = dir.filePath("Broken.skn");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(flipped);
    f.close();
    // Starts from the fallback skin so a failed load can be seen to leave its name alone.
    Skin skin = FallbackSkin();
    QString error;
    EXPECT_FALSE(LoadSkin(path, skin, &error));
    // Errors from a file start with its path, and a missing file is named too.
    EXPECT_TRUE(error.startsWith(path)) << error.toStdString();
    EXPECT_EQ(skin.name, "Fallback");
    EXPECT_FALSE(LoadSkin(dir.filePath("Missing.skn"), skin, &error));
    EXPECT_TRUE(error.contains("Missing.skn"));
}

TEST(SkinFile, OversizedTextIsRefusedNotInflated) {
    // A few kilobytes that inflate beyond the limit.
    const QString big =
        QStringLiteral("/* jotfolio-skin\nname: Big\n*/\n") + QString(int(MaxSkinTextBytes) + 10, u' ');
    Skin skin;
    QString error;
    const QByteArray packed = PackSkin(big);
    // Spaces compress well, so the packed file stays under 64 KiB and the refusal must come from
    // the unpacked size.
    EXPECT_LT(packed.size(), 64 * 1024);
    EXPECT_FALSE(UnpackSkin(packed, skin, &error));
    EXPECT_TRUE(error.contains("too large")) << error.toStdString();
}

TEST(SkinFile, FallbackSkinReadsAsASkin) {
    EXPECT_EQ(FallbackSkin().name, "Fallback");
    EXPECT_TRUE(FallbackSkin().styleSheet.contains("#btnClose"));
}

} // namespace
