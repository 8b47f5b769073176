#pragma once

#include <QString>

// Tells, from the files alone, whether a data folder holds notes and whether a key
// is the installation key they are keyed with. The configuration asks before it
// puts a key in place: a wrong one would leave every note unreadable.

// True when the category table, a notes table or a body file is there and not empty.
// Needs no key.
bool HoldsNotes(const QString& dataFolder);

// True when `key` deciphers the category table, a body keyed with the installation
// key (locked bodies have a key of their own) or, failing those, a notes table.
// The formats carry no check of their own: a body passes only when it gives enough
// plain text to rule out chance, a table only when it gives its header.
bool KeyOpensNotes(const QString& dataFolder, const QString& key);
