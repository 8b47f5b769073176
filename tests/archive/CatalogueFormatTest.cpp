// Archives already written must keep opening, and new catalogues must keep the
// cipher and hash the companion and older copies read: Blowfish (cipher 0) keyed
// through HAVAL (hash 0), under the SHA-1 digest of key and password.

#include "ArchiveFixture.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveWriter.h"
#include "crypto/CrypUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A data folder holding "Config.db" = "known table", archived with key "Abcd1234"
// and password "secret".
const QByteArray kKnownArchive = QByteArray::fromHex(
    "78dacbcecb2fcf5328494cca4905001a7c045638424a6862576f3068625250556e7247547341592b4776486f6a6a474e624f"
    "7141556b7a5750584635346379454b7a347a4b38417668385632616e68354a5a55762f733148566234755553393850384f48"
    "747047526e312f32363466752b3039614a5565303d660000003743444143314130303632433532353333463644416263643132"
    "333401");

// The catalogue of an archive with password and key: it ends 33 bytes before the end.
QString catalogueOf(const QByteArray& archive) {
    // The catalogue's length is stored as four little-endian bytes starting 33 bytes before the
    // end, and the catalogue fills the length bytes just before them; for a 200-byte archive with
    // length 50, end is 167 and the catalogue is bytes 117 to 166.
    const qsizetype end = archive.size() - 33;
    const auto* l = reinterpret_cast<const uchar*>(archive.constData() + end);
    // The top byte is widened to qsizetype before its shift, so that a byte of 0x80 or more moved
    // up 24 bits does not land in the sign bit of an int.
    const qsizetype length = l[0] | l[1] << 8 | l[2] << 16 | qsizetype(l[3]) << 24;
    return QString::fromLatin1(archive.mid(end - length, length));
}

} // namespace

// Writes the fixed bytes to a file, so the reader goes through key field, password check,
// catalogue and one extraction exactly as it would on an archive made earlier.
TEST(CatalogueFormat, AKnownArchiveStillOpens) {
    QTemporaryDir dir;
    const QString path = dir.filePath("known.bak");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(kKnownArchive), kKnownArchive.size());
    file.close();

    ArchiveReader reader;
    ASSERT_TRUE(reader.open(path)) << qPrintable(reader.error());
    EXPECT_TRUE(reader.hasPassword());
    EXPECT_EQ(reader.keyField(), QStringLiteral("Abcd1234"));
    // A wrong password shows up as an empty digest, not as a digest that fails later when it is
    // used to decrypt.
    EXPECT_TRUE(reader.digestForPassword(QStringLiteral("wrong")).isEmpty());
    const QString digest = reader.digestForPassword(QStringLiteral("secret"));
    // The digest is the hash of the key followed directly by the password, with nothing between
    // them.
    EXPECT_EQ(digest, HashToHex(QStringLiteral("Abcd1234secret"), 2));
    ASSERT_TRUE(reader.readCatalogue(digest)) << qPrintable(reader.error());
    ASSERT_EQ(reader.entries().size(), 1);
    EXPECT_EQ(reader.entries()[0].name, QStringLiteral("Config.db"));
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(reader.extract(0, &bytes, &error)) << qPrintable(error);
    EXPECT_EQ(bytes, "known table");
}

TEST(CatalogueFormat, NewCataloguesAreBlowfishUnderHaval) {
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/Data/");
    ASSERT_TRUE(QDir().mkpath(data));
    QFile config(data + QStringLiteral("Config.db"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("known table");
    config.close();

    const QString digest = ArchivePasswordDigest(QStringLiteral("Abcd1234"), QStringLiteral("secret"));
    EXPECT_EQ(digest, HashToHex(QStringLiteral("Abcd1234secret"), 2));
    ArchiveFileList files = allFilesOf(data);
    const QString path = dir.filePath("new.bak");
    QString error;
    ASSERT_TRUE(WriteArchive(path, data, digest, files, QStringLiteral("Abcd1234"), &error))
        << qPrintable(error);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString catalogue = catalogueOf(written.readAll());
    // Ensures that positions 8 and 9 exist before they are read.
    ASSERT_GT(catalogue.size(), 10);
    // Positions 3 and 8, and positions 4 and 9, must hold the same character; equal pairs are what
    // the messages report as the cipher and the hash.
    EXPECT_EQ(catalogue.at(3).unicode() - catalogue.at(8).unicode(), 0) << "cipher: Blowfish";
    EXPECT_EQ(catalogue.at(4).unicode() - catalogue.at(9).unicode(), 0) << "hash: HAVAL";
    // Only the digest of this key and password opens the catalogue: the same key with another
    // password gives text without the file name.
    EXPECT_TRUE(DecryptText(catalogue, digest).contains(QStringLiteral("Config.db")));
    EXPECT_FALSE(DecryptText(catalogue, HashToHex(QStringLiteral("Abcd1234other"), 2))
                     .contains(QStringLiteral("Config.db")));
}
