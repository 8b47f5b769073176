#pragma once

#include "app/Global.h"
#include "app/Prompter.h"

// A downloaded update waits in user folder + "Update/Update.dat". When the user agrees,
// the installer "Uninst" is copied from the program folder into the user folder (it
// replaces the program folder's files, so it cannot run from there) and started with
// "Upgrade" and the program folder. Returns true when the installer is running and the
// program must end; false to start normally (no update, the user said No, or the
// installer could not be copied or started).
bool OfferUpdate(const AppFolders& folders, Prompter& prompter, const QString& caption,
                 const QString& question);
