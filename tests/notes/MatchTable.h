#pragma once

// The search's match rules as cases, shared by the matcher's test and the
// search paths built on it.

#include <vector>

struct MatchCase {
    const char* what;
    const char* text;
    bool matchCase;
    bool wholeWord;
    bool found;
};

inline const std::vector<MatchCase>& MatchTable() {
    static const std::vector<MatchCase> cases = {
        {"abc", "xABCy", false, false, true},
        {"abc", "xABCy", true, false, false},
        {"ABC", "xABCy", true, false, true},
        {"abc", "xabc", false, true, false},
        {"abc", "x abc.", false, true, true},
        {"abc", "abc", false, true, true},
        {"abc", "abc1", false, true, false},      // a digit continues the word
        {"abc", "abc_x", false, true, true},      // the underscore separates
        {"abc", "abcabc abc", false, true, true}, // a later match counts
        {"a b", "xa b", false, true, false},
        {"é", "CAFÉ", false, false, true},
        {"σ", "ΣΟΦΙΑ", false, false, true},
        {"straße", "STRASSE", false, false, false}, // one letter stays one letter
        {"straße", "STRAßE", false, false, true},
        {"中文", "这是中文", false, true, false}, // Chinese characters are letters
        {"中文", "中文，好", false, true, true},
        {"𐐨", "x𐐀y", false, false, true}, // outside the basic plane
        {"a", "𐐀a", false, true, false},
        {"abc", "", false, false, false},
        {"", "abc", false, false, false},
    };
    return cases;
}
