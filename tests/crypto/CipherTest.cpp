/*
 * Checks the cipher and hash objects made by CreateCipher and CreateHash, and the Haval class,
 * against known answers, against Crypto++ and, where installed, PHP. A small choice number picks
 * each object. The tests key ciphers with setKey or DeriveKey and run single blocks through the
 * encryptBlock and decryptBlock helpers. Whole buffers go through the CFB8 and CBC functions,
 * which update the register they are given in place, so a register must be reset before reuse.
 * Known-answer files are read from the test data directory by readVectors.
 */
#include "crypto/CrypUtils.h"
#include "crypto/Haval.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cryptopp/cast.h>
#include <cryptopp/modes.h>
#include <cryptopp/rijndael.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

QByteArray hex(const char* text) {
    // Spaces are removed first so that long vectors can be written in groups.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

struct BlockVector {
    QByteArray key, plain, cipher;
};

// Known-answer files come in two layouts: "key plain cipher" per line, or
// three lines per vector (bytes separated by spaces) with blank lines between.
std::vector<BlockVector> readVectors(const QString& name) {
    QFile file(QStringLiteral(JOT_TEST_DATA "/vectors/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    std::vector<BlockVector> out;
    QList<QByteArray> group;
    for (QByteArray line : file.readAll().split('\n')) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const QList<QByteArray> tokens = line.simplified().split(' ');
        // A first token longer than two characters means one hex string per field. A line of
        // single bytes has two-character tokens and is collected into a group instead.
        if (tokens.size() == 3 && tokens[0].size() > 2) {
            out.push_back({QByteArray::fromHex(tokens[0]), QByteArray::fromHex(tokens[1]),
                           QByteArray::fromHex(tokens[2])});
            continue;
        }
        // Lines of the byte layout are gathered until three form one vector; a group still short
        // of three at the end of the file is dropped.
        group.append(QByteArray::fromHex(line.replace(' ', "")));
        if (group.size() == 3) {
            out.push_back({group[0], group[1], group[2]});
            group.clear();
        }
    }
    return out;
}

const unsigned char* u(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}
unsigned char* u(QByteArray& a) {
    return reinterpret_cast<unsigned char*>(a.data());
}

QByteArray encryptBlock(Cipher& c, const QByteArray& in) {
    // The output is sized like the input, so callers pass exactly one block.
    QByteArray out(in.size(), '\0');
    c.encryptBlock(u(in), u(out));
    return out;
}
QByteArray decryptBlock(Cipher& c, const QByteArray& in) {
    QByteArray out(in.size(), '\0');
    c.decryptBlock(u(in), u(out));
    return out;
}

} // namespace

TEST(Cipher, ChoiceTable) {
    struct Row {
        int choice;
        const char* name;
        int block, maxKey;
    } rows[] = {{0, "Blowfish", 8, 56}, {1, "CAST-128", 8, 16},   {2, "CAST-256", 16, 32},
                {3, "DES", 8, 8},       {4, "Triple DES", 8, 24}, {5, "Rijndael", 16, 32},
                {6, "RC4", 0, 256},     {7, "Twofish", 16, 32},   {8, "IDEA", 8, 16}};
    for (const auto& r : rows) {
        auto c = CreateCipher(r.choice);
        ASSERT_TRUE(c) << r.choice;
        EXPECT_EQ(c->name(), r.name);
        EXPECT_EQ(c->blockSize(), r.block) << r.name;
        EXPECT_EQ(c->maxKeySize(), r.maxKey) << r.name;
        // Only the low 7 bits choose.
        EXPECT_EQ(CreateCipher(r.choice + 128)->name(), r.name);
    }
    // Choices 9 to 127 and negative choices give no cipher.
    for (int bad : {9, 100, 127, -1})
        EXPECT_FALSE(CreateCipher(bad)) << bad;

    struct HashRow {
        int choice;
        const char* name;
        int size;
    } hashes[] = {
        {0, "HAVAL-256/5", 32}, {1, "MD5", 16}, {2, "SHA-1", 20}, {3, "SHA-256", 32}, {4, "SHA-512", 64}};
    for (const auto& h : hashes) {
        auto p = CreateHash(h.choice);
        ASSERT_TRUE(p) << h.choice;
        EXPECT_EQ(p->name(), h.name);
        EXPECT_EQ(p->digestSize(), h.size);
        EXPECT_TRUE(CreateHash(h.choice + 128));
    }
    // Hash choices past 4 give no object, while 128 plus a valid choice still works.
    for (int bad : {5, 99, 127})
        EXPECT_FALSE(CreateHash(bad)) << bad;
}

TEST(Cipher, BlockCiphersMatchPublishedVectors) {
    struct Source {
        int choice;
        const char* file;
    } sources[] = {{1, "cast128v.dat"}, {2, "cast256v.dat"}, {3, "descert.dat"}, {4, "3desval.dat"},
                   {5, "rijndael.dat"}, {7, "twofishv.dat"}, {8, "ideaval.dat"}};
    for (const auto& s : sources) {
        auto vectors = readVectors(QString::fromLatin1(s.file));
        ASSERT_GE(vectors.size(), 3u) << s.file;
        if (s.choice == 4)
            vectors.resize(2); // the file's last line is DES-X
        for (const auto& v : vectors) {
            auto c = CreateCipher(s.choice);
            QByteArray key = v.key;
            // Two-key Triple DES vectors: our cipher takes all three keys.
            if (s.choice == 4 && key.size() == 16)
                key += key.left(8);
            ASSERT_TRUE(c->setKey(key)) << s.file << " " << key.toHex().toStdString();
            // Each vector is checked in both directions on a freshly keyed cipher.
            EXPECT_EQ(encryptBlock(*c, v.plain).toHex(), v.cipher.toHex()) << s.file;
            EXPECT_EQ(decryptBlock(*c, v.cipher).toHex(), v.plain.toHex()) << s.file;
        }
    }

    // Blowfish: the author's vectors, including a 26-byte key.
    struct Bf {
        QByteArray key, plain, cipher;
    } blowfish[] = {{hex("0000000000000000"), hex("0000000000000000"), hex("4EF997456198DD78")},
                    {hex("FFFFFFFFFFFFFFFF"), hex("FFFFFFFFFFFFFFFF"), hex("51866FD5B85ECB8A")},
                    {hex("3000000000000000"), hex("1000000000000001"), hex("7D856F9A613063F2")},
                    {"abcdefghijklmnopqrstuvwxyz", "BLOWFISH", hex("324ED0FEF413A203")}};
    for (const auto& v : blowfish) {
        auto c = CreateCipher(0);
        ASSERT_TRUE(c->setKey(v.key));
        EXPECT_EQ(encryptBlock(*c, v.plain).toHex(), v.cipher.toHex());
        // Decryption must restore the exact plaintext bytes, including the text key's case.
        EXPECT_EQ(decryptBlock(*c, v.cipher), v.plain);
    }
}

TEST(Cipher, Rc4MatchesPublishedVectors) {
    struct V {
        QByteArray key, plain, cipher;
    } vectors[] = {
        // The 40-bit key of RFC 6229, keystream bytes 0 to 31.
        {hex("0102030405"), QByteArray(32, '\0'),
         hex("b2396305f03dc027ccc3524a0a1118a8 6982944f18fc82d589c403a47a0d0919")},
        {"Key", "Plaintext", hex("BBF316E8D940AF0AD3")},
        {"Secret", "Attack at dawn", hex("459448701A190F4FA514250A38D4")},
    };
    for (const auto& v : vectors) {
        auto c = CreateCipher(6);
        ASSERT_TRUE(c->setKey(v.key));
        QByteArray data = v.plain;
        // In two pieces: the cipher keeps its state between calls.
        c->crypt(u(data), 3);
        // The rest starts at byte 3; it matches a single pass only if the keystream carries on
        // from the first call.
        c->crypt(u(data) + 3, static_cast<size_t>(data.size() - 3));
        EXPECT_EQ(data.toHex(), v.cipher.toHex());
    }
}

TEST(Cipher, UnacceptedKeyLengthsAreZeroPadded) {
    // A 20-byte (SHA-1) or 16-byte (MD5) derived key where the cipher wants
    // more: the result must equal the cipher keyed with the zero-padded key.
    const QByteArray block = hex("00112233445566778899AABBCCDDEEFF");
    struct Case {
        int choice;
        int given, padded;
    } cases[] = {{5, 20, 24}, {7, 20, 24}, {4, 20, 24}, {4, 16, 24}};
    // Rijndael, Twofish and Triple DES given 20 bytes, and Triple DES given 16, must act like the
    // same key followed by zeros up to 24 bytes; for example, 20 bytes plus 4 zero bytes.
    for (const auto& k : cases) {
        const QByteArray key =
            QByteArray::fromHex("0F1E2D3C4B5A69788796A5B4C3D2E1F00112233445566778").left(k.given);
        auto short_ = CreateCipher(k.choice);
        auto full = CreateCipher(k.choice);
        ASSERT_TRUE(short_->setKey(key)) << k.choice;
        ASSERT_TRUE(full->setKey(key + QByteArray(k.padded - k.given, '\0')));
        const QByteArray in = block.left(short_->blockSize());
        EXPECT_EQ(encryptBlock(*short_, in), encryptBlock(*full, in)) << k.choice << "/" << k.given;
    }
    // Keys no rule can mend are refused rather than used.
    EXPECT_FALSE(CreateCipher(3)->setKey(QByteArray(9, 'k')));
    // IDEA takes at most 16 key bytes, so 17 are refused.
    EXPECT_FALSE(CreateCipher(8)->setKey(QByteArray(17, 'k')));
}

TEST(Cipher, DerivedKeyLengthFollowsCipherAndDigest) {
    // K = min(max key, digest): CAST-128/SHA-1 uses 16 digest bytes, Twofish/HAVAL all 32.
    const QByteArray material = "salt+key";
    auto sha1 = CreateHash(2);
    const QByteArray digest = sha1->digest(material);
    auto derived = CreateCipher(1);
    // CAST-128 takes at most 16 key bytes and SHA-1 yields 20, so DeriveKey keys it with the first
    // 16 digest bytes, just like the manual key.
    ASSERT_TRUE(DeriveKey(*derived, *CreateHash(2), material));
    auto manual = CreateCipher(1);
    ASSERT_TRUE(manual->setKey(digest.left(16)));
    const QByteArray block = "8 bytes!";
    EXPECT_EQ(encryptBlock(*derived, block), encryptBlock(*manual, block));

    // Every cipher works with every digest.
    for (int c = 0; c <= 8; ++c)
        for (int h = 0; h <= 4; ++h)
            EXPECT_TRUE(DeriveKey(*CreateCipher(c), *CreateHash(h), material)) << c << "/" << h;
}

TEST(Hash, MatchesPublishedVectors) {
    struct V {
        int choice;
        QByteArray input;
        const char* digest;
    } vectors[] = {
        // HAVAL authors' certification data, 5 passes, 256 bits.
        {0, "", "be417bb4dd5cfb76c7126f4f8eeb1553a449039307b1a3cd451dbfdc0fbbe330"},
        {0, "a", "de8fd5ee72a5e4265af0a756f4e1a1f65c9b2b2f47cf17ecf0d1b88679a3e22f"},
        {0, "HAVAL", "153d2c81cd3c24249ab7cd476934287af845af37f53f51f5c7e2be99ba28443f"},
        {0, "0123456789", "357e2032774abbf5f04d5f1dec665112ea03b23e6e00425d0df75ea155813126"},
        {0, "abcdefghijklmnopqrstuvwxyz", "c9c7d8afa159fd9e965cb83ff5ee6f58aeda352c0eff005548153a61551c38ee"},
        {0, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "b45cb6e62f2b1320e4f8f1b0b273d45add47c321fd23999dcf403ac37636d963"},
        // RFC 1321.
        {1, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {1, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {1, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        // FIPS 180.
        {2, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {2, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {2, QByteArray(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {3, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {3, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {4, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& v : vectors) {
        auto h = CreateHash(v.choice);
        // Only the first 20 bytes of the input appear in a failure message, which keeps the
        // million-byte input readable.
        EXPECT_EQ(h->digest(v.input).toHex(), v.digest) << v.choice << " " << v.input.left(20).toStdString();
        // The object starts over after each digest.
        EXPECT_EQ(h->digest(v.input).toHex(), v.digest);
    }
}

TEST(Hash, HavalFeedsInPiecesLikeAtOnce) {
    // Piece boundaries around the 128-byte block and the 118-byte padding limit.
    QByteArray data(400, '\0');
    // Bytes i * 7 + 3, wrapped to a char, give varied content without randomness.
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + 3);
    // The lengths straddle 118 and 128 bytes. Each is hashed whole, then in two pieces cut at each
    // listed point that lies within the length.
    for (int length : {117, 118, 119, 127, 128, 129, 255, 256, 400}) {
        const QByteArray whole = Haval::digest(data.left(length));
        for (int cut : {1, 50, 117, 118, 127, 128}) {
            if (cut > length)
                continue;
            Haval h;
            h.update(data.constData(), static_cast<size_t>(cut));
            h.update(data.constData() + cut, static_cast<size_t>(length - cut));
            EXPECT_EQ(h.final(), whole) << length << "/" << cut;
        }
    }
}

// A second, independent implementation on random inputs of every length over
// a few blocks; skipped where PHP is not installed.
TEST(Hash, HavalAgreesWithPhp) {
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    if (php.isEmpty())
        GTEST_SKIP() << "php is not installed";
    // The fixed seed makes the inputs the same on every run.
    QRandomGenerator random(20261213);
    QList<QByteArray> inputs;
    // The 521 inputs, of lengths 0 to 520, span more than four 128-byte blocks.
    for (int length = 0; length <= 520; ++length) {
        QByteArray data(length, '\0');
        for (auto& b : data)
            b = static_cast<char>(random.bounded(256));
        inputs.append(data);
    }
    QByteArray lines;
    // One hex line per input; the PHP script answers each line with one hex digest line.
    for (const auto& in : inputs)
        lines += in.toHex() + '\n';
    QProcess p;
    p.start(php,
            {QStringLiteral("-r"), QStringLiteral("while (($l = fgets(STDIN)) !== false) "
                                                  "echo hash('haval256,5', hex2bin(trim($l))), \"\\n\";")});
    ASSERT_TRUE(p.waitForStarted());
    p.write(lines);
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    const QList<QByteArray> expected = p.readAllStandardOutput().split('\n');
    // The output ends with a newline, so splitting leaves an extra empty element, and the check is
    // therefore at least rather than equal.
    ASSERT_GE(expected.size(), inputs.size());
    for (int i = 0; i < inputs.size(); ++i)
        ASSERT_EQ(Haval::digest(inputs[i]).toHex(), expected[i]) << "length " << inputs[i].size();
}

TEST(Modes, Cfb8MatchesSp800_38a) {
    // F.3.7 CFB8-AES128.
    auto c = CreateCipher(5);
    ASSERT_TRUE(c->setKey(hex("2b7e151628aed2a6abf7158809cf4f3c")));
    const QByteArray plain = hex("6bc1bee22e409f96e93d7e117393172aae2d");
    const QByteArray expected = hex("3b79424c9c0dd436bace9e0ed4586a4f32b9");
    QByteArray iv = hex("000102030405060708090a0b0c0d0e0f");
    QByteArray data = plain;
    Cfb8Encrypt(*c, u(iv), u(data), static_cast<size_t>(data.size()));
    EXPECT_EQ(data.toHex(), expected.toHex());
    // Cfb8Encrypt advances the register in place, so the IV is reset before decrypting.
    iv = hex("000102030405060708090a0b0c0d0e0f");
    Cfb8Decrypt(*c, u(iv), u(data), static_cast<size_t>(data.size()));
    EXPECT_EQ(data, plain);
}

TEST(Modes, Cfb8AgreesWithLibraryAndRoundTripsForEveryBlockCipher) {
    const QByteArray plain = "twenty-three bytes long";
    {
        const QByteArray key = hex("0123456712345678234567893456789A"), iv = hex("0706050403020100");
        // The last argument sets a one-byte feedback size, which makes the library's CFB act as
        // CFB8.
        CryptoPP::CFB_Mode<CryptoPP::CAST128>::Encryption reference(u(key), 16, u(iv), 1);
        QByteArray expected(plain.size(), '\0');
        reference.ProcessData(u(expected), u(plain), static_cast<size_t>(plain.size()));
        auto c = CreateCipher(1);
        ASSERT_TRUE(c->setKey(key));
        QByteArray reg = iv, data = plain;
        Cfb8Encrypt(*c, u(reg), u(data), static_cast<size_t>(data.size()));
        EXPECT_EQ(data.toHex(), expected.toHex());

        // In pieces shorter and longer than a block, the register carrying over.
        const int cuts[] = {0, 3, 3, 4, 13, 23};
        for (bool decrypt : {false, true}) {
            reg = iv;
            data = decrypt ? expected : plain;
            // Pieces 0-3, an empty 3-3, 3-4, 4-13 and 13-23 cover the 23 bytes; the empty call
            // must leave the register untouched.
            for (size_t k = 0; k + 1 < std::size(cuts); ++k) {
                auto* piece = u(data) + cuts[k];
                const auto length = static_cast<size_t>(cuts[k + 1] - cuts[k]);
                decrypt ? Cfb8Decrypt(*c, u(reg), piece, length) : Cfb8Encrypt(*c, u(reg), piece, length);
            }
            EXPECT_EQ(data.toHex(), (decrypt ? plain : expected).toHex()) << decrypt;
        }
    }
    // Choice 6 has block size 0 and is left out. Every other cipher keyed from SHA-256 must change
    // the data and then restore it.
    for (int choice : {0, 1, 2, 3, 4, 5, 7, 8}) {
        auto c = CreateCipher(choice);
        ASSERT_TRUE(DeriveKey(*c, *CreateHash(3), "k"));
        // The IV is as long as the cipher's block, 8 or 16 bytes.
        QByteArray iv(c->blockSize(), 'v');
        QByteArray data = plain;
        Cfb8Encrypt(*c, u(iv), u(data), static_cast<size_t>(data.size()));
        EXPECT_NE(data, plain) << choice;
        iv = QByteArray(c->blockSize(), 'v');
        Cfb8Decrypt(*c, u(iv), u(data), static_cast<size_t>(data.size()));
        EXPECT_EQ(data, plain) << choice;
    }
}

TEST(Modes, CbcTailMatchesHandDerivedVector) {
    // CAST-128, IV 00..07, "Jotfolio CBC tail!" (two blocks and two bytes): the
    // two last bytes are the plaintext XOR the encryption of the second
    // ciphertext block. Derived with tests/crypto/data/make_format_vectors.py.
    auto c = CreateCipher(1);
    ASSERT_TRUE(c->setKey(hex("0123456712345678234567893456789A")));
    const QByteArray plain = "Jotfolio CBC tail!";
    QByteArray cv = hex("0001020304050607");
    QByteArray data = plain;
    // The 18 bytes are two 8-byte blocks and a two-byte tail, and the output keeps the same
    // 18-byte length.
    CbcEncrypt(*c, u(cv), u(data), static_cast<size_t>(data.size()));
    EXPECT_EQ(data.toHex().toUpper(), "791DEC843B6190E556A415F5F41B2EF6C727");
    cv = hex("0001020304050607");
    CbcDecrypt(*c, u(cv), u(data), static_cast<size_t>(data.size()));
    EXPECT_EQ(data, plain);
}

TEST(Modes, CbcWholeBlocksAgreeWithLibraryAndSplitAnywhereOnBlocks) {
    const QByteArray key = hex("000102030405060708090A0B0C0D0E0F");
    const QByteArray ivBytes = hex("F0E1D2C3B4A59687");
    // 16448 bytes, which is 2056 blocks of 8.
    QByteArray plain(8192 * 2 + 64, '\0');
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(i * 31);

    // The library's CBC over the whole buffer gives the expected ciphertext.
    CryptoPP::CBC_Mode<CryptoPP::CAST128>::Encryption reference(u(key), 16, u(ivBytes));
    QByteArray expected(plain.size(), '\0');
    reference.ProcessData(u(expected), u(plain), static_cast<size_t>(plain.size()));

    auto c = CreateCipher(1);
    ASSERT_TRUE(c->setKey(key));
    QByteArray cv = ivBytes;
    // Piece sizes run 8, 32, 104, 320, 968, 2912, 552 and so on, each a multiple of 8 because 4096
    // is one. Every call therefore gets whole blocks, and cv carries the last ciphertext block
    // into the next call.
    QByteArray data = plain;
    // Uneven pieces of whole blocks give the same result as one pass.
    for (qsizetype at = 0, piece = 8; at < data.size(); at += piece, piece = (piece * 3) % 4096 + 8)
        CbcEncrypt(*c, u(cv), u(data) + at, static_cast<size_t>(std::min(piece, data.size() - at)));
    EXPECT_EQ(data, expected);

    cv = ivBytes;
    CbcDecrypt(*c, u(cv), u(data), static_cast<size_t>(data.size()));
    EXPECT_EQ(data, plain);
}
