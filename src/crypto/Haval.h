#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// HAVAL with 5 passes and a 256-bit digest. The cipher library we use has no
// HAVAL, and the stored formats depend on it, so it is written out here.
class Haval {
public:
    static constexpr int DigestSize = 32;
    static constexpr int BlockSize = 128;

    Haval() { reset(); }
    void reset();
    void update(const void* data, std::size_t length);
    // Returns the digest and resets the object for the next message.
    QByteArray final();

    static QByteArray digest(const QByteArray& data);

private:
    void compress(const std::uint8_t* block);

    std::uint32_t FState[8];
    std::uint64_t FLength; // bytes
    std::uint8_t FBuffer[BlockSize];
    std::size_t FBuffered;
};
