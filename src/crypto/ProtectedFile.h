#pragma once

#include <QString>

// Single texts kept as protected stream files (note bodies and the like), as
// UTF-8 without a byte-order mark. With `keyWrapped` the key is itself a
// protected string under the empty key and is unwrapped first.

// Empty for a missing, empty, unreadable or undecipherable file.
QString ReadProtectedFile(const QString& fileName, const QString& key, bool keyWrapped);

// Replaces the file atomically; empty text leaves an empty file. On failure
// (including a wrapped key that does not unwrap) the old file stays as it was.
bool WriteProtectedFile(const QString& fileName, const QString& text, const QString& key, bool keyWrapped,
                        int cipher = 1, int hash = 2);

// Appends to an existing file. Returns false and changes nothing when the file
// is missing or its current content cannot be read.
bool AppendProtectedFile(const QString& fileName, const QString& text, const QString& key, bool keyWrapped,
                         int cipher = 1, int hash = 2);
