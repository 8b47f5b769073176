#pragma once

#include "crypto/SecretText.h"

#include <QByteArray>
#include <QString>
#include <cstddef>

// The sync key and the sealing of everything the server holds (libsodium).
// Objects are crypto_secretstream_xchacha20poly1305 streams: a header, then
// chunks of at most kSyncChunk bytes, the last one tagged final, each chunk
// authenticated with the caller's associated data. A stream cut short, a chunk
// changed or an object moved to another name (other associated data) fails to
// open with an error; nothing here throws or aborts on bad input.

constexpr int kSyncKeyBytes = 32;
constexpr int kSyncSaltBytes = 16;
constexpr int kSyncChunk = 64 * 1024;

// The cost of deriving the key. Moderate by default; tests use a cheap one.
struct SyncKdfLimits {
    unsigned long long ops = 3;
    std::size_t mem = std::size_t(256) << 20;
    static SyncKdfLimits Moderate() { return {}; }
    static SyncKdfLimits Cheap() { return {1, std::size_t(8) << 20}; }
};

// The most a server's vault may ask for: four times our own default.
constexpr unsigned long long kSyncMaxOps = 12;
constexpr std::size_t kSyncMaxMem = std::size_t(1) << 30;

// 32 key bytes in locked memory of their own, wiped when freed. Moves only.
class SyncKey {
public:
    SyncKey();
    ~SyncKey();
    SyncKey(SyncKey&& other) noexcept;
    SyncKey& operator=(SyncKey&& other) noexcept;
    SyncKey(const SyncKey&) = delete;
    SyncKey& operator=(const SyncKey&) = delete;

    bool isNull() const { return !FSet; }
    const unsigned char* data() const { return FBytes; }
    // Takes the bytes (exactly kSyncKeyBytes) and wipes `bytes`.
    static SyncKey take(QByteArray& bytes);
    // The bytes in a byte array the caller wipes (WipeBytes) when done.
    QByteArray exportBytes() const;

private:
    unsigned char* FBytes = nullptr;
    bool FSet = false;
};

bool SodiumReady();
QByteArray RandomBytes(int count);
// Lower-case hex of `bytes` random bytes: names on the server and ids.
QString RandomId(int bytes = 8);

// Argon2id over the passphrase's UTF-8; false (null key) when memory ran out.
bool DeriveSyncKey(const SecretText& passphrase, const QByteArray& salt, const SyncKdfLimits& limits,
                   SyncKey* key);

QByteArray SealObject(const SyncKey& key, const QByteArray& associated, const QByteArray& plain);
// False with a one-line `error` for a wrong key, other associated data, a
// damaged, cut or extended object.
bool OpenObject(const SyncKey& key, const QByteArray& associated, const QByteArray& sealed, QByteArray* plain,
                QString* error = nullptr);

// The server's "vault": salt and limits in the clear, and a key check sealed
// under the derived key.
struct SyncVault {
    QByteArray salt;
    SyncKdfLimits limits;
    QByteArray check; // sealed

    QByteArray toBytes() const;
    static bool fromBytes(const QByteArray& bytes, SyncVault* vault);
    // A new vault for `key` (derived with `salt` and `limits`).
    static SyncVault Make(const SyncKey& key, const QByteArray& salt, const SyncKdfLimits& limits);
    // Whether `key` opens the check.
    bool Opens(const SyncKey& key) const;
};
