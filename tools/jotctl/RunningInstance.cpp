/*
 * Binds the shared folder and instance helpers to this edition's name.
 */
#include "RunningInstance.h"

#include "store/UserFolders.h"

QString DefaultDataFolder() { return UserFolderFor(EditionName) + QStringLiteral("Data/"); }

bool JotfolioRunning() { return InstanceRunning(EditionName); }
