/*
 * Keeps secret characters in a heap buffer owned by one object. The constructor copies the text
 * in, and take() also wipes the source. A move hands over the buffer and sets the source's size to
 * 0. clear(), which the destructor also calls, zeroes the buffer before freeing it. WipeQString
 * and WipeBytes overwrite Qt strings and byte arrays that nothing else shares.
 */
#include "crypto/SecretText.h"

#include <algorithm>
#include <cstring>
#include <utility>

SecretText::SecretText(QStringView text) {
    // An empty view leaves FData null and FSize 0.
    if (text.isEmpty())
        return;
    FData = std::make_unique<char16_t[]>(size_t(text.size()));
    std::memcpy(FData.get(), text.utf16(), size_t(text.size()) * sizeof(char16_t));
    FSize = text.size();
}

SecretText SecretText::take(QString& text) {
    SecretText secret(text);
    WipeQString(text);
    return secret;
}

SecretText::SecretText(SecretText&& other) noexcept
    : FData(std::move(other.FData)), FSize(std::exchange(other.FSize, 0)) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        // The old secret is wiped before the buffer is replaced; the self-check keeps an object
        // from wiping its own buffer.
        clear();
        FData = std::move(other.FData);
        FSize = std::exchange(other.FSize, 0);
    }
    return *this;
}

QString SecretText::borrow() const {
    // fromRawData copies nothing; an empty secret gives a null QString.
    return FSize == 0 ? QString() : QString::fromRawData(reinterpret_cast<const QChar*>(FData.get()), FSize);
}

namespace {
SecretText::ReleaseObserver releaseObserver = nullptr;
} // namespace

void SecretText::SetReleaseObserverForTest(ReleaseObserver observer) {
    releaseObserver = observer;
}

void SecretText::clear() {
    // explicit_bzero is not optimised away, unlike a plain fill of memory about to be freed.
    if (FData) {
        ::explicit_bzero(FData.get(), size_t(FSize) * sizeof(char16_t));
        // The observer sees the buffer after it is zeroed and before reset() frees it.
        if (releaseObserver)
            releaseObserver(FData.get(), FSize);
    }
    FData.reset();
    FSize = 0;
}

void WipeQString(QString& text) {
    // The whole allocation: a string that shrank keeps the rest of its old text there.
    if (!text.isEmpty() && text.isDetached())
        ::explicit_bzero(text.data(), size_t(std::max(text.size(), text.capacity())) * sizeof(QChar));
    text = QString();
}

void WipeBytes(QByteArray& bytes) {
    if (!bytes.isEmpty() && bytes.isDetached())
        ::explicit_bzero(bytes.data(), size_t(std::max(bytes.size(), bytes.capacity())));
    bytes = QByteArray();
}
