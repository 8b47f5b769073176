#include "sync/SyncCrypto.h"

#include <cstddef>
#include <cstdint>

// A server's vault: read, and a vault that reads asks only for a bounded cost.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SyncKey key = [] {
        QByteArray raw(kSyncKeyBytes, 'v');
        return SyncKey::take(raw);
    }();
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    SyncVault vault;
    if (SyncVault::fromBytes(input, &vault)) {
        if (vault.limits.ops > kSyncMaxOps || vault.limits.mem > kSyncMaxMem || vault.salt.size() != kSyncSaltBytes)
            __builtin_trap();
        vault.Opens(key);
    }
    return 0;
}
