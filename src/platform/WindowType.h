#pragma once

class QWidget;

// Marks a top-level window as a dock (a panel) for the window manager, or back to a
// plain window. Window managers keep part of an ordinary window on screen when it
// moves itself off an edge; a dock goes where it asks. Creates the native window if
// needed; takes effect when the window is next mapped, so call it while it is hidden.
// Does nothing off X11.
void SetDockWindowType(QWidget& window, bool dock);
