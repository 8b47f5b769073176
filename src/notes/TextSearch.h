#pragma once

#include <QList>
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

// Every match from the start replaced; the search goes on after each inserted
// text, so a replacement that contains the search text still ends.
QString ReplaceAllText(const QString& text, const QString& what, const QString& with, FindOptions options,
                       int* count = nullptr);

// Starts of every match, each search going on after the previous match; what
// the match count and stepping backwards go by.
QList<int> FindAll(const QString& text, const QString& what, FindOptions options);

// Whether the selection is a match as Find would select it (case as the options say).
bool IsMatch(const QString& selection, const QString& what, FindOptions options);
