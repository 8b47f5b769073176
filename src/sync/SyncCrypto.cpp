/*
 * Keeps the sync key in memory from sodium_malloc and seals objects as xchacha20poly1305
 * secretstreams. SealObject writes a header, then one pushed chunk per kSyncChunk bytes of
 * plaintext, and OpenObject pulls the same chunks back, rejecting any chunk that fails to
 * authenticate, data after the final tag, or a stream with no final tag. DeriveSyncKey runs
 * Argon2id and moves the result into a SyncKey through take, which wipes the source bytes.
 * SyncVault combines these: Make seals a fixed check text under a key, Opens tests a key against
 * it, and toBytes/fromBytes carry salt, limits and check as JSON. SodiumReady runs sodium_init
 * once, on first use.
 */
#include "sync/SyncCrypto.h"

#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <QJsonObject>
#include <sodium.h>
#include <utility>

namespace {

constexpr std::size_t kHeader = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr std::size_t kOverhead = crypto_secretstream_xchacha20poly1305_ABYTES;
const QByteArray kVaultCheck = QByteArrayLiteral("jotfolio sync vault");

void fail(QString* error, const QString& text) {
    if (error)
        *error = text;
}

const unsigned char* bytes(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}

} // namespace

bool SodiumReady() {
    // The function-local static is initialized once, so the first call's result is kept and a
    // failed sodium_init is never retried.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

SyncKey::SyncKey() {
    SodiumReady();
    // sodium_malloc can return null; the key then stays null, because take never sets FSet without
    // memory.
    FBytes = static_cast<unsigned char*>(sodium_malloc(kSyncKeyBytes));
    if (FBytes)
        sodium_memzero(FBytes, kSyncKeyBytes);
}

SyncKey::~SyncKey() {
    if (FBytes)
        sodium_free(FBytes); // wipes
}

// The source gives up its pointer, so only one destructor ever frees the buffer.
SyncKey::SyncKey(SyncKey&& other) noexcept : FBytes(std::exchange(other.FBytes, nullptr)), FSet(other.FSet) {
    other.FSet = false;
}

SyncKey& SyncKey::operator=(SyncKey&& other) noexcept {
    if (this != &other) {
        if (FBytes)
            sodium_free(FBytes);
        FBytes = std::exchange(other.FBytes, nullptr);
        FSet = std::exchange(other.FSet, false);
    }
    return *this;
}

SyncKey SyncKey::take(QByteArray& raw) {
    SyncKey key;
    // Input of any other length gives a null key, but raw is still wiped and cleared.
    if (key.FBytes && raw.size() == kSyncKeyBytes) {
        memcpy(key.FBytes, raw.constData(), kSyncKeyBytes);
        key.FSet = true;
    }
    WipeBytes(raw);
    raw.clear();
    return key;
}

QByteArray SyncKey::exportBytes() const {
    return FSet ? QByteArray(reinterpret_cast<const char*>(FBytes), kSyncKeyBytes) : QByteArray();
}

QByteArray RandomBytes(int count) {
    SodiumReady();
    QByteArray out(count, Qt::Uninitialized);
    randombytes_buf(out.data(), size_t(count));
    return out;
}

QString RandomId(int bytes) {
    return QString::fromLatin1(RandomBytes(bytes).toHex());
}

bool DeriveSyncKey(const SecretText& passphrase, const QByteArray& salt, const SyncKdfLimits& limits,
                   SyncKey* key) {
    // The salt must be exactly crypto_pwhash_SALTBYTES long, or Argon2id is never run.
    if (!SodiumReady() || salt.size() != crypto_pwhash_SALTBYTES || !key)
        return false;
    QByteArray utf8 = passphrase.view().toUtf8();
    SyncKey derived;
    // The derived key owns the writable buffer; data() only exposes it as const.
    unsigned char* out = const_cast<unsigned char*>(derived.data());
    // A null buffer means the allocation failed; it is treated like a failed derivation.
    const int rc = out ? crypto_pwhash(out, kSyncKeyBytes, utf8.constData(), size_t(utf8.size()), bytes(salt),
                                       limits.ops, limits.mem, crypto_pwhash_ALG_ARGON2ID13)
                       : -1;
    WipeBytes(utf8);
    if (rc != 0)
        return false;
    // The bytes pass through take so that this temporary copy is wiped; derived frees its own
    // buffer on return.
    QByteArray raw(reinterpret_cast<const char*>(out), kSyncKeyBytes);
    *key = SyncKey::take(raw);
    return !key->isNull();
}

QByteArray SealObject(const SyncKey& key, const QByteArray& associated, const QByteArray& plain) {
    if (key.isNull() || !SodiumReady())
        return {};
    crypto_secretstream_xchacha20poly1305_state state;
    // At least one chunk, so empty input still carries a final tag. For example, 150000 bytes give
    // (150000+65535)/65536 = 3 chunks, and the output size is kHeader + 150000 + 3*kOverhead.
    const qsizetype chunks = plain.isEmpty() ? 1 : (plain.size() + kSyncChunk - 1) / kSyncChunk;
    QByteArray out(qsizetype(kHeader) + plain.size() + chunks * qsizetype(kOverhead), Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    crypto_secretstream_xchacha20poly1305_init_push(&state, o, key.data());
    o += kHeader;
    for (qsizetype i = 0; i < chunks; ++i) {
        const qsizetype at = i * kSyncChunk;
        const qsizetype n = std::min<qsizetype>(kSyncChunk, plain.size() - at);
        // Only the last chunk is tagged final; OpenObject relies on this to detect truncation and
        // appended data.
        const unsigned char tag = i + 1 == chunks ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0;
        unsigned long long written = 0;
        crypto_secretstream_xchacha20poly1305_push(&state, o, &written, bytes(plain) + at, (unsigned long long)n,
                                                   bytes(associated), (unsigned long long)associated.size(), tag);
        o += written;
    }
    sodium_memzero(&state, sizeof state);
    return out;
}

bool OpenObject(const SyncKey& key, const QByteArray& associated, const QByteArray& sealed, QByteArray* plain,
                QString* error) {
    if (key.isNull() || !SodiumReady()) {
        fail(error, QStringLiteral("no sync key"));
        return false;
    }
    // The shortest valid object is a header plus one empty final chunk.
    if (sealed.size() < qsizetype(kHeader + kOverhead)) {
        fail(error, QStringLiteral("object too short"));
        return false;
    }
    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, bytes(sealed), key.data()) != 0) {
        fail(error, QStringLiteral("object header damaged"));
        return false;
    }
    QByteArray out;
    out.reserve(sealed.size());
    qsizetype at = qsizetype(kHeader);
    bool final = false;
    // One buffer is enough, because no chunk's plaintext exceeds kSyncChunk.
    QByteArray chunk(kSyncChunk, Qt::Uninitialized);
    while (at < sealed.size()) {
        // Bytes after a final chunk are refused rather than ignored, so an extended object does
        // not open.
        if (final) {
            fail(error, QStringLiteral("object has data past its end"));
            sodium_memzero(&state, sizeof state);
            return false;
        }
        // Reading relies on the sealer's chunking: every chunk except the last is exactly
        // kSyncChunk+kOverhead bytes long. A remainder shorter than kOverhead cannot be a chunk.
        const qsizetype n = std::min<qsizetype>(kSyncChunk + qsizetype(kOverhead), sealed.size() - at);
        unsigned long long got = 0;
        unsigned char tag = 0;
        if (n < qsizetype(kOverhead) ||
            crypto_secretstream_xchacha20poly1305_pull(&state, reinterpret_cast<unsigned char*>(chunk.data()), &got,
                                                       &tag, bytes(sealed) + at, (unsigned long long)n,
                                                       bytes(associated),
                                                       (unsigned long long)associated.size()) != 0) {
            fail(error, QStringLiteral("object does not open: wrong key, damaged or not in its place"));
            sodium_memzero(&state, sizeof state);
            WipeBytes(out);
            return false;
        }
        out.append(chunk.constData(), qsizetype(got));
        at += n;
        final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    }
    sodium_memzero(&state, sizeof state);
    WipeBytes(chunk);
    // A stream that ends on a chunk boundary without a final tag was cut short.
    if (!final) {
        fail(error, QStringLiteral("object is cut short"));
        WipeBytes(out);
        return false;
    }
    *plain = std::move(out);
    return true;
}

QByteArray SyncVault::toBytes() const {
    QJsonObject o;
    // Format 1 is the only one that fromBytes accepts.
    o.insert(QStringLiteral("format"), 1);
    o.insert(QStringLiteral("salt"), QString::fromLatin1(salt.toBase64()));
    // Limits are stored as JSON numbers, which are doubles; fromBytes requires them to be whole.
    o.insert(QStringLiteral("ops"), double(limits.ops));
    o.insert(QStringLiteral("mem"), double(limits.mem));
    o.insert(QStringLiteral("check"), QString::fromLatin1(check.toBase64()));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool SyncVault::fromBytes(const QByteArray& data, SyncVault* vault) {
    QJsonParseError parse;
    const QJsonObject o = QJsonDocument::fromJson(data, &parse).object();
    if (parse.error != QJsonParseError::NoError || o.value(QStringLiteral("format")).toInt() != 1)
        return false;
    SyncVault v;
    v.salt = QByteArray::fromBase64(o.value(QStringLiteral("salt")).toString().toLatin1());
    v.check = QByteArray::fromBase64(o.value(QStringLiteral("check")).toString().toLatin1());
    const double ops = o.value(QStringLiteral("ops")).toDouble();
    const double mem = o.value(QStringLiteral("mem")).toDouble();
    // A vault is the server's word: a hostile one must not make us spend hours
    // or all the memory, nor weaken the key below what a test's cheap one is.
    const SyncKdfLimits low = SyncKdfLimits::Cheap();
    // Accepts ops from Cheap().ops up to kSyncMaxOps and mem from Cheap().mem up to kSyncMaxMem,
    // whole numbers only. For example, ops 3.5 or mem 2^31 is rejected.
    if (v.salt.size() != kSyncSaltBytes || ops < double(low.ops) || ops > double(kSyncMaxOps) ||
        mem < double(low.mem) || mem > double(kSyncMaxMem) || ops != std::floor(ops) || mem != std::floor(mem))
        return false;
    v.limits.ops = (unsigned long long)ops;
    v.limits.mem = std::size_t(mem);
    *vault = v;
    return true;
}

SyncVault SyncVault::Make(const SyncKey& key, const QByteArray& salt, const SyncKdfLimits& limits) {
    SyncVault v;
    v.salt = salt;
    v.limits = limits;
    // The associated data "vault" means an object sealed for another place does not pass as the
    // check.
    v.check = SealObject(key, QByteArrayLiteral("vault"), kVaultCheck);
    return v;
}

bool SyncVault::Opens(const SyncKey& key) const {
    QByteArray plain;
    // The check must both open and match the fixed text exactly.
    return OpenObject(key, QByteArrayLiteral("vault"), check, &plain) && plain == kVaultCheck;
}
