#include "FuzzInput.h"
#include "crypto/CrypUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInput in = FuzzInput::split(data, size);
    DecryptText(QString::fromUtf8(in.payload), in.key);
    // The same bytes read as UTF-16 reach characters outside Latin-1.
    DecryptText(
        QString::fromUtf16(reinterpret_cast<const char16_t*>(in.payload.constData()), in.payload.size() / 2),
        in.key);
    return 0;
}
