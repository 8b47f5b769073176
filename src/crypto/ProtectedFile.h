#pragma once

#include "crypto/SecretText.h"
#include "util/FileEnv.h"

#include <QString>

// Single texts kept as protected stream files (note bodies and the like), as
// UTF-8 without a byte-order mark. With `keyWrapped` the key is itself a
// protected string under the empty key and is unwrapped first. A key that is a
// secret (the unlock key) is passed as SecretText, and its unwrapped form stays
// in one as well; the QString forms are for the installation key and tests.

// Empty for a missing, empty, unreadable or undecipherable file.
QString ReadProtectedFile(const QString& fileName, const QString& key, bool keyWrapped);

enum class ProtectedFileStatus {
    Ok,         // read; an empty file is the empty text
    Missing,    // no such file
    Unreadable, // exists but cannot be opened or read (permissions, a folder, I/O error)
    Damaged,    // too short, unknown cipher or hash, or deciphers to bytes that are not UTF-8
    BadKey,     // a wrapped key that does not unwrap
};

// What happened, with the text in `text` (empty unless Ok). The stream format has
// no check of its own: a wrong key is caught only because everything written
// here is UTF-8, which noise of more than a few bytes almost never is.
ProtectedFileStatus ReadProtectedFile(const QString& fileName, const QString& key, bool keyWrapped,
                                      QString* text);
ProtectedFileStatus ReadProtectedFile(const QString& fileName, const SecretText& key, bool keyWrapped,
                                      QString* text);

// Replaces the file atomically; empty text leaves an empty file. On failure
// (including a wrapped key that does not unwrap) the old file stays as it was.
bool WriteProtectedFile(const QString& fileName, const QString& text, const QString& key, bool keyWrapped,
                        int cipher = 1, int hash = 2);
bool WriteProtectedFile(const QString& fileName, const QString& text, const SecretText& key, bool keyWrapped,
                        int cipher = 1, int hash = 2);

// Appends to an existing file. Returns false and changes nothing when the file
// is missing or its current content cannot be read.
bool AppendProtectedFile(const QString& fileName, const QString& text, const QString& key, bool keyWrapped,
                         int cipher = 1, int hash = 2);
bool AppendProtectedFile(const QString& fileName, const QString& text, const SecretText& key, bool keyWrapped,
                         int cipher = 1, int hash = 2);

// The same, writing through `files` rather than the real file system.
bool WriteProtectedFile(const QString& fileName, const QString& text, const QString& key, bool keyWrapped,
                        int cipher, int hash, const FileEnv& files);
bool WriteProtectedFile(const QString& fileName, const QString& text, const SecretText& key, bool keyWrapped,
                        int cipher, int hash, const FileEnv& files);
bool AppendProtectedFile(const QString& fileName, const QString& text, const QString& key, bool keyWrapped,
                         int cipher, int hash, const FileEnv& files);
bool AppendProtectedFile(const QString& fileName, const QString& text, const SecretText& key, bool keyWrapped,
                         int cipher, int hash, const FileEnv& files);
