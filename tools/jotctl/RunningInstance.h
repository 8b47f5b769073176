#pragma once

#include <QString>

// The current user's data folder: $APPDATA when set, else the XDG data home,
// then "Jotfolio/Data/".
QString DefaultDataFolder();

// True while Jotfolio runs for the current user. It keeps every table in memory
// and writes it back on exit, so writing commands must not run beside it.
bool JotfolioRunning();
