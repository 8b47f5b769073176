/*
 * Splits the fuzz bytes into a key and a payload, then decrypts the payload read through a
 * read-only QBuffer.
 */
#include "FuzzInput.h"
#include "crypto/CrypUtils.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in = FuzzInput::split(data, size);
    QBuffer buffer(&in.payload);
    buffer.open(QIODevice::ReadOnly);
    DecryptFromStream(in.key, buffer);
    return 0;
}
