#include "app/UnlockKeyHolder.h"

#include <cstring>

UnlockKeyHolder::~UnlockKeyHolder() {
    Forget();
}

QString UnlockKeyHolder::UnlockKey() const {
    return QString::fromUtf16(FKey.data(), qsizetype(FKey.size()));
}

void UnlockKeyHolder::SetUnlockKey(const QString& key) {
    Forget();
    FKey.assign(key.utf16(), key.utf16() + key.size());
}

void UnlockKeyHolder::Forget() {
    // explicit_bzero is not optimised away, unlike a plain fill of memory about to be freed.
    if (!FKey.empty())
        ::explicit_bzero(FKey.data(), FKey.size() * sizeof(char16_t));
    FKey.clear();
    FKey.shrink_to_fit();
}
