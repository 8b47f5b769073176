#pragma once

#include "notes/UnitSearch.h"

#include <QString>

// Whether a note's text (caption and body joined) holds the search text.
//
// Without match case both sides are upper-cased one code point at a time, so a
// letter never turns into two (the search text "STRASSE" does not find "straße").
// A whole-word match starts at the start of the text or of a word and is not
// followed by a letter or digit; words are runs of Unicode letters and decimal
// digits, anything else (the underscore too) separates them.
//
// Linear in the text and the search text together, whatever both hold.
//
// Immutable after construction: one matcher may serve several threads.
class NoteMatcher {
public:
    NoteMatcher(const QString& what, bool matchCase, bool wholeWord);

    bool Matches(const QString& text) const;
    // The same for the two texts joined, without joining them first.
    bool Matches(const QString& caption, const QString& body) const;
    bool IsEmpty() const { return FWhat.isEmpty(); }

    // Each code point by its simple upper-case mapping.
    static QString UpperEach(const QString& text);
    // Caption and body joined as Matches sees them without match case.
    static QString Folded(const QString& caption, const QString& body);

private:
    bool find(const QString& haystack) const;

    QString FWhat; // upper-cased unless matching case
    UnitSearch FSearch;
    bool FMatchCase;
    bool FWholeWord;
};
