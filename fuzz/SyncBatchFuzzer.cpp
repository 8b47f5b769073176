#include "sync/SyncCrypto.h"
#include "sync/SyncState.h"
#include "sync/SyncTransfer.h"

#include <cstddef>
#include <cstdint>

// What a server hands over as a log object: opened with a fixed key (most
// inputs fail there), and the bytes read as a batch directly too, as they would
// be after opening. Sealing the input must open again to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SyncKey key = [] {
        QByteArray raw(kSyncKeyBytes, 'k');
        return SyncKey::take(raw);
    }();
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray where = SyncTransfer::Associated(QStringLiteral("ab12"), 7);
    QByteArray plain;
    QString error;
    if (OpenObject(key, where, input, &plain, &error)) {
        SyncBatch batch;
        SyncBatch::fromJson(plain, &batch);
    }
    SyncBatch batch;
    SyncBatch::fromJson(input, &batch);
    if (size < 4096) {
        QByteArray back;
        if (!OpenObject(key, where, SealObject(key, where, input), &back) || back != input)
            __builtin_trap();
    }
    return 0;
}
