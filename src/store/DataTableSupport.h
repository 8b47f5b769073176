#pragma once

// Shared by the record store's sources only; not part of its interface.

#include "store/TDataTable.h"

#include <algorithm>
#include <string>

[[noreturn]] inline void throwIndex(int index) {
    throw ListIndexError("List index out of bounds (" + std::to_string(index) + ")");
}

// kind: "integer" or "boolean".
[[noreturn]] inline void throwConvert(QStringView text, const char* kind) {
    throw ConvertError("'" + text.toString().toStdString() + "' is not a valid " + kind + " value");
}

inline void checkIndex(int index, int count) {
    if (index < 0 || index >= count)
        throwIndex(index);
}

// Moves the item at `from` to `to` (both checked); returns it.
template <class T> T* moveItem(std::vector<std::unique_ptr<T>>& items, int from, int to) {
    checkIndex(from, int(items.size()));
    checkIndex(to, int(items.size()));
    const auto at = [&](int index) { return items.begin() + index; };
    if (from < to)
        std::rotate(at(from), at(from + 1), at(to + 1));
    else
        std::rotate(at(to), at(from), at(from + 1));
    return items[size_t(to)].get();
}

// Runs an edit inside the owner's update nesting; the nesting is closed with
// `mode` (raising its notice at depth 0) also when the edit throws.
template <class Owner, class Edit> void bracket(Owner* owner, TDataTableChangeMode mode, Edit&& edit) {
    owner->BeginUpdate();
    try {
        edit();
    } catch (...) {
        owner->EndUpdate(mode);
        throw;
    }
    owner->EndUpdate(mode);
}
