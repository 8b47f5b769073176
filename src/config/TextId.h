#pragma once

// One interface text: its group and its number in the group (see Language.h). Code
// names texts through the generated "config/Texts.h" (Texts::OK, ...), built from
// resources/lang/names.txt.
struct TextId {
    int group;
    int number;
};
