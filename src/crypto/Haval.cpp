/*
 * Computes a 5-pass HAVAL digest of 256 bits. update() collects input in 128-byte blocks and runs
 * each full block through compress(), which mixes it into eight 32-bit state words. Partial input
 * waits in FBuffer until more arrives. final() pads the last bytes into one or two blocks,
 * compresses them, writes the state out little-endian and calls reset(), so one object can hash
 * message after message. FState, FLength and FBuffered are shared by all these calls, and reset()
 * must run before the first update(); the constructor does this.
 */
#include "crypto/Haval.h"

#include <algorithm>
#include <cstring>

namespace {

using u32 = std::uint32_t;

constexpr u32 kInit[8] = {0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344,
                          0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89};

// The fractional digits of pi that follow the initial state, one word per step
// of passes 2 to 5.
constexpr u32 kConst[4][32] = {
    {0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C, 0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917,
     0x9216D5D9, 0x8979FB1B, 0xD1310BA6, 0x98DFB5AC, 0x2FFD72DB, 0xD01ADFB7, 0xB8E1AFED, 0x6A267E96,
     0xBA7C9045, 0xF12C7F99, 0x24A19947, 0xB3916CF7, 0x0801F2E2, 0x858EFC16, 0x636920D8, 0x71574E69,
     0xA458FEA3, 0xF4933D7E, 0x0D95748F, 0x728EB658, 0x718BCD58, 0x82154AEE, 0x7B54A41D, 0xC25A59B5},
    {0x9C30D539, 0x2AF26013, 0xC5D1B023, 0x286085F0, 0xCA417918, 0xB8DB38EF, 0x8E79DCB0, 0x603A180E,
     0x6C9E0E8B, 0xB01E8A3E, 0xD71577C1, 0xBD314B27, 0x78AF2FDA, 0x55605C60, 0xE65525F3, 0xAA55AB94,
     0x57489862, 0x63E81440, 0x55CA396A, 0x2AAB10B6, 0xB4CC5C34, 0x1141E8CE, 0xA15486AF, 0x7C72E993,
     0xB3EE1411, 0x636FBC2A, 0x2BA9C55D, 0x741831F6, 0xCE5C3E16, 0x9B87931E, 0xAFD6BA33, 0x6C24CF5C},
    {0x7A325381, 0x28958677, 0x3B8F4898, 0x6B4BB9AF, 0xC4BFE81B, 0x66282193, 0x61D809CC, 0xFB21A991,
     0x487CAC60, 0x5DEC8032, 0xEF845D5D, 0xE98575B1, 0xDC262302, 0xEB651B88, 0x23893E81, 0xD396ACC5,
     0x0F6D6FF3, 0x83F44239, 0x2E0B4482, 0xA4842004, 0x69C8F04A, 0x9E1F9B5E, 0x21C66842, 0xF6E96C9A,
     0x670C9C61, 0xABD388F0, 0x6A51A0D2, 0xD8542F68, 0x960FA728, 0xAB5133A3, 0x6EEF0B6C, 0x137A3BE4},
    {0xBA3BF050, 0x7EFB2A98, 0xA1F1651D, 0x39AF0176, 0x66CA593E, 0x82430E88, 0x8CEE8619, 0x456F9FB4,
     0x7D84A5C3, 0x3B8B5EBE, 0xE06F75D8, 0x85C12073, 0x401A449F, 0x56C16AA6, 0x4ED3AA62, 0x363F7706,
     0x1BFEDF72, 0x429B023D, 0x37D0D724, 0xD00A1248, 0xDB0FEAD3, 0x49F1C09B, 0x075372C9, 0x80991B7B,
     0x25D479D8, 0xF6E8DEF7, 0xE3FE501A, 0xB6794C3B, 0x976CE0BD, 0x04C006BA, 0xC1A94FB6, 0x409F60C4},
};

// Message word order of passes 2 to 5 (pass 1 takes the words in order).
constexpr int kOrder[4][32] = {
    {5,  14, 26, 18, 11, 28, 7,  16, 0,  23, 20, 22, 1, 10, 4,  8,
     30, 3,  21, 9,  17, 24, 29, 6,  19, 12, 15, 13, 2, 25, 31, 27},
    {19, 9,  4, 20, 28, 17, 8,  22, 29, 14, 25, 12, 24, 30, 16, 26,
     31, 15, 7, 3,  1,  0,  18, 27, 13, 6,  21, 10, 23, 11, 5,  2},
    {24, 4,  0,  14, 2, 7,  28, 23, 26, 6,  30, 20, 18, 25, 19, 3,
     22, 11, 31, 21, 8, 27, 12, 9,  1,  29, 5,  15, 17, 10, 16, 13},
    {27, 3, 21, 26, 17, 11, 20, 29, 19, 0,  12, 7,  13, 8, 31, 10,
     5,  9, 14, 30, 18, 6,  28, 24, 2,  23, 16, 22, 4,  1, 25, 15},
};

// n must be 1 to 31, because a shift by 32 is undefined; the only callers pass 7 and 11.
inline u32 rotr(u32 x, int n) {
    return (x >> n) | (x << (32 - n));
}

// The five Boolean functions, arguments named x6..x0 as in their definition.
inline u32 f1(u32 x6, u32 x5, u32 x4, u32 x3, u32 x2, u32 x1, u32 x0) {
    return (x1 & (x0 ^ x4)) ^ (x2 & x5) ^ (x3 & x6) ^ x0;
}
inline u32 f2(u32 x6, u32 x5, u32 x4, u32 x3, u32 x2, u32 x1, u32 x0) {
    return (x2 & ((x1 & ~x3) ^ (x4 & x5) ^ x6 ^ x0)) ^ (x4 & (x1 ^ x5)) ^ (x3 & x5) ^ x0;
}
inline u32 f3(u32 x6, u32 x5, u32 x4, u32 x3, u32 x2, u32 x1, u32 x0) {
    return (x3 & ((x1 & x2) ^ x6 ^ x0)) ^ (x1 & x4) ^ (x2 & x5) ^ x0;
}
inline u32 f4(u32 x6, u32 x5, u32 x4, u32 x3, u32 x2, u32 x1, u32 x0) {
    return (x4 & ((x5 & ~x2) ^ (x3 & ~x6) ^ x1 ^ x6 ^ x0)) ^ (x3 & ((x1 & x2) ^ x5 ^ x6)) ^ (x2 & x6) ^ x0;
}
inline u32 f5(u32 x6, u32 x5, u32 x4, u32 x3, u32 x2, u32 x1, u32 x0) {
    return (x0 & ((x1 & x2 & x3) ^ ~x5)) ^ (x1 & x4) ^ (x2 & x5) ^ (x3 & x6);
}

// Each pass applies its function to a fixed permutation of x6..x0 (the 5-pass permutations).
inline u32 phi(int pass, const u32* x) {
    switch (pass) {
    case 0:
        return f1(x[3], x[4], x[1], x[0], x[5], x[2], x[6]);
    case 1:
        return f2(x[6], x[2], x[1], x[0], x[3], x[4], x[5]);
    case 2:
        return f3(x[2], x[6], x[0], x[4], x[3], x[1], x[5]);
    case 3:
        return f4(x[1], x[5], x[3], x[2], x[0], x[4], x[6]);
    default:
        return f5(x[2], x[5], x[0], x[6], x[4], x[3], x[1]);
    }
}

// Little-endian: the bytes 01 02 03 04 give 0x04030201.
inline u32 load32(const std::uint8_t* p) {
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

} // namespace

// FBuffer is left as it is, because FBuffered alone decides how much of it counts.
void Haval::reset() {
    std::memcpy(FState, kInit, sizeof FState);
    FLength = 0;
    FBuffered = 0;
}

void Haval::compress(const std::uint8_t* block) {
    // A 128-byte block gives 32 message words.
    u32 w[32];
    for (int i = 0; i < 32; ++i)
        w[i] = load32(block + 4 * i);
    u32 t[8];
    // The steps work on a copy; FState is only added back after all 160 steps.
    std::memcpy(t, FState, sizeof t);
    for (int pass = 0; pass < 5; ++pass) {
        for (int step = 0; step < 32; ++step) {
            // The register being replaced moves down by one each step: x_k = t[(k - step) mod 8].
            const int r = step & 7;
            u32 x[8];
            for (int k = 0; k < 8; ++k)
                x[k] = t[(k - r + 8) & 7];
            // Pass 1 takes word `step` and no constant; later passes use their order and constant
            // tables.
            const u32 word = pass == 0 ? w[step] : w[kOrder[pass - 1][step]];
            const u32 c = pass == 0 ? 0 : kConst[pass - 1][step];
            t[(7 - r + 8) & 7] = rotr(phi(pass, x), 7) + rotr(x[7], 11) + word + c;
        }
    }
    // Feed-forward: the state is added word by word, mod 2^32.
    for (int i = 0; i < 8; ++i)
        FState[i] += t[i];
}

void Haval::update(const void* data, std::size_t length) {
    auto p = static_cast<const std::uint8_t*>(data);
    // FLength counts bytes over the whole message, for the length field in final().
    FLength += length;
    // A partly filled buffer is topped up first. If it is still short of 128 bytes, there is
    // nothing to compress yet.
    if (FBuffered > 0) {
        const std::size_t take = std::min(length, BlockSize - FBuffered);
        std::memcpy(FBuffer + FBuffered, p, take);
        FBuffered += take;
        p += take;
        length -= take;
        if (FBuffered < BlockSize)
            return;
        compress(FBuffer);
        FBuffered = 0;
    }
    // Whole blocks are compressed straight from the caller's data, without copying.
    for (; length >= BlockSize; p += BlockSize, length -= BlockSize)
        compress(p);
    // After every update, FBuffered is below BlockSize.
    if (length > 0) {
        std::memcpy(FBuffer, p, length);
        FBuffered = length;
    }
}

QByteArray Haval::final() {
    constexpr int version = 1, passes = 5, bits = 256;
    // Zero-initialised, so the padding zeros need no separate write.
    std::uint8_t tail[BlockSize * 2] = {};
    // A byte count above 2^61 wraps here, mod 2^64.
    const std::uint64_t lengthBits = FLength * 8;
    // Padding: a single 1 bit (least significant first), zeros up to 118 bytes
    // mod 128, then version, passes and digest size, then the message length.
    std::size_t used = FBuffered;
    std::memcpy(tail, FBuffer, used);
    tail[used++] = 0x01;
    // Example: with 117 buffered bytes, used becomes 118 and one block suffices. With 118 bytes,
    // used becomes 119 and the 10-byte trailer needs a second block.
    const std::size_t total = used <= 118 ? BlockSize : 2 * BlockSize;
    // With bits = 256 the low two bits are 0, so this byte is (5 << 3) | 1 = 0x29, and the next
    // byte is 256 >> 2 = 0x40.
    tail[total - 10] =
        static_cast<std::uint8_t>(((bits & 0x3) << 6) | ((passes & 0x7) << 3) | (version & 0x7));
    tail[total - 9] = static_cast<std::uint8_t>((bits >> 2) & 0xFF);
    // The bit length fills the last 8 bytes, least significant byte first.
    for (int i = 0; i < 8; ++i)
        tail[total - 8 + i] = static_cast<std::uint8_t>(lengthBits >> (8 * i));
    for (std::size_t off = 0; off < total; off += BlockSize)
        compress(tail + off);

    QByteArray out(DigestSize, Qt::Uninitialized);
    // Each of the 8 state words is written least significant byte first, giving 32 bytes.
    for (int i = 0; i < 8; ++i)
        for (int b = 0; b < 4; ++b)
            out[4 * i + b] = static_cast<char>(FState[i] >> (8 * b));
    reset();
    return out;
}

// A local object is used, so concurrent callers share no state.
QByteArray Haval::digest(const QByteArray& data) {
    Haval h;
    h.update(data.constData(), static_cast<std::size_t>(data.size()));
    return h.final();
}
