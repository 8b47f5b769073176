#pragma once

#include <QString>

// Find and replace over the editor's plain text, kept apart from the widget so
// that the rules can be driven by tests.
struct FindOptions {
    bool matchCase = false;
    bool wholeWord = false;
};

// Start of the first match of `what` in `text` at or after `from`, -1 when none.
// A whole-word match has no letter, digit or underscore on either side.
int FindText(const QString& text, const QString& what, int from, FindOptions options);

// Whether the selection is the search text, ignoring the case of A to Z only
// (the replace buttons follow a find, they do not search themselves).
bool SelectionMatches(const QString& selection, const QString& what);

// Every match from the start replaced; the search goes on after each inserted
// text, so a replacement that contains the search text still ends.
QString ReplaceAllText(const QString& text, const QString& what, const QString& with, FindOptions options,
                       int* count = nullptr);
