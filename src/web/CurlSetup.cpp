/*
 * Sends every libcurl allocation through size-prefixed wrappers so that each block can be
 * overwritten before it goes back to the system. blockAlloc writes the requested size into a
 * header of kHeader bytes and returns the address just past it; blockSize reads that size back, so
 * free, realloc and the test observer need no table. CurlReady installs the five functions once
 * through curl_global_init_mem, and curlFree reads the observer atomically on each call.
 */
#include "web/CurlSetup.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <new>
#include <string.h>

namespace {

std::atomic<CurlBlockObserver> observer{nullptr};

// Each block carries its size in front, so that free() knows how much to wipe;
// the header keeps the block aligned as malloc's are.
constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::size_t) ? alignof(std::max_align_t)
                                                                                 : sizeof(std::size_t);

void* blockAlloc(std::size_t size, bool zero) {
    // Refuses sizes for which kHeader + size would wrap past SIZE_MAX.
    if (size > SIZE_MAX - kHeader)
        return nullptr;
    auto* base = static_cast<unsigned char*>(zero ? std::calloc(1, kHeader + size) : std::malloc(kHeader + size));
    if (!base)
        return nullptr;
    std::memcpy(base, &size, sizeof size);
    return base + kHeader;
}

std::size_t blockSize(void* p) {
    std::size_t size = 0;
    std::memcpy(&size, static_cast<unsigned char*>(p) - kHeader, sizeof size);
    return size;
}

void* curlMalloc(std::size_t size) {
    return blockAlloc(size, false);
}

void curlFree(void* p) {
    if (!p)
        return;
    const std::size_t size = blockSize(p);
    auto* data = static_cast<unsigned char*>(p);
    // Read once, so both calls see the same observer even if a test replaces it in between.
    const CurlBlockObserver seen = observer.load();
    if (seen)
        seen(data, size, false);
    ::explicit_bzero(data, size);
    if (seen)
        seen(data, size, true);
    std::free(data - kHeader);
}

// Never the system's realloc: a block it moves would be freed unwiped.
void* curlRealloc(void* p, std::size_t size) {
    if (!p)
        return blockAlloc(size, false);
    const std::size_t old = blockSize(p);
    // Size 0 takes the growing path instead and returns a fresh zero-length block. Example: old
    // 100, size 40 wipes bytes 40 to 99 and records 40 in the header.
    if (size <= old && size > 0) {
        // Shrinking in place: the tail past the new size is wiped now.
        ::explicit_bzero(static_cast<unsigned char*>(p) + size, old - size);
        std::memcpy(static_cast<unsigned char*>(p) - kHeader, &size, sizeof size);
        return p;
    }
    void* grown = blockAlloc(size, false);
    if (!grown)
        return nullptr;
    // Copies the smaller of the two sizes; the old block then goes through curlFree, so it is
    // wiped too.
    std::memcpy(grown, p, old < size ? old : size);
    curlFree(p);
    return grown;
}

char* curlStrdup(const char* s) {
    const std::size_t n = std::strlen(s) + 1;
    auto* copy = static_cast<char*>(blockAlloc(n, false));
    if (copy)
        std::memcpy(copy, s, n);
    return copy;
}

void* curlCalloc(std::size_t count, std::size_t size) {
    // Checks count * size for overflow before multiplying; size 0 gives a zero-length zeroed
    // block.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return blockAlloc(count * size, true);
}

} // namespace

bool CurlReady() {
    static std::once_flag once;
    static bool ready = false;
    // call_once keeps the first result: a failed start is never retried, and every later call
    // returns false.
    std::call_once(once, [] {
        ready = curl_global_init_mem(CURL_GLOBAL_DEFAULT, curlMalloc, curlFree, curlRealloc, curlStrdup,
                                     curlCalloc) == CURLE_OK;
    });
    return ready;
}

void SetCurlBlockObserverForTest(CurlBlockObserver seen) {
    observer.store(seen);
}
