/*
 * Checks two reader rules: readCatalogue accepts only the digest matching the check field written
 * with the archive, and it refuses a catalogue whose row claims more plain bytes than its packed
 * block could inflate to.
 */
#include "archive/ArchiveReader.h"

#include "ArchiveFixture.h"
#include "archive/ArchiveWriter.h"

#include <limits>

using ArchiveRestore = ArchiveFixture;

TEST_F(ArchiveRestore, PasswordIsCheckedAgainstTheCheckField) {
    writeFile(data + "Config.db", "c");
    ArchiveFileList list = tablesOf(data);
    const QString digest = ArchivePasswordDigest("Ab3dE6gH", "right");
    ASSERT_TRUE(WriteArchive(archive(), data, digest, list, "Ab3dE6gH"));

    ArchiveReader reader;
    ASSERT_TRUE(reader.open(archive()));
    // digestForPassword returns the written digest only for the right password; a wrong or empty
    // one yields an empty string.
    EXPECT_EQ(reader.digestForPassword("right"), digest);
    EXPECT_EQ(reader.digestForPassword("wrong"), QString());
    EXPECT_EQ(reader.digestForPassword(""), QString());
    EXPECT_FALSE(reader.readCatalogue(ArchivePasswordDigest("Ab3dE6gH", "wrong")));
    EXPECT_FALSE(reader.readCatalogue(""));
    EXPECT_TRUE(reader.readCatalogue(digest));
}

TEST_F(ArchiveRestore, SizesNoBlockCouldHoldAreRefusedWithTheCatalogue) {
    const QByteArray block = zlibBlock("restored");
    // A block of n packed bytes may claim at most n times kMaxInflateRatio plain bytes; one ratio
    // step past that, 2^50 and the largest qint64 must all fail.
    const qint64 most = block.size() * kMaxInflateRatio;
    const struct {
        qint64 size;
        bool readable;
    } cases[] = {{8, true},
                 {most, true},
                 {most + kMaxInflateRatio, false},
                 {1LL << 50, false},
                 {std::numeric_limits<qint64>::max(), false}};
    for (const auto& c : cases) {
        writeFile(archive(),
                  craftArchive({block}, {QString(",Config.db,%1,%2,0,0").arg(block.size()).arg(c.size)}));
        ArchiveReader reader;
        ASSERT_TRUE(reader.open(archive()));
        EXPECT_EQ(reader.readCatalogue(""), c.readable) << c.size;
    }
}
