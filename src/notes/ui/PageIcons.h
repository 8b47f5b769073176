#pragma once

#include <QIcon>

// Pictures of the page's header buttons that the style has none for: a clipboard with a
// mark. Drawn in neutral colours that read on every skin, sharp at any scale.
enum class ClipboardMark {
    Add,      // "new from clipboard": a green plus
    Watching, // the watching indicator: a red recording dot
};
QIcon ClipboardIcon(ClipboardMark mark);
