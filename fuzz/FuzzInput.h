#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>

// Fuzz inputs start with a key: one length byte (taken modulo 16), then the key
// bytes as Latin-1; the rest is the payload.
struct FuzzInput {
    QString key;
    QByteArray payload;

    static FuzzInput split(const std::uint8_t* data, std::size_t size) {
        FuzzInput in;
        if (size == 0)
            return in;
        const std::size_t keyLength = std::min<std::size_t>(data[0] % 16, size - 1);
        in.key =
            QString::fromLatin1(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(keyLength));
        in.payload = QByteArray(reinterpret_cast<const char*>(data + 1 + keyLength),
                                static_cast<qsizetype>(size - 1 - keyLength));
        return in;
    }
};
