#pragma once

#include "app/backup/RestoreStarter.h"

class Prompter;
class Session;
class TfrmMain;

// Opens the backup dialog from the main window's data item and the backup
// reminder; a restore handed to the companion closes the window. The password
// prompt for protected archives is optional: without it they are not restored.
void InstallBackupDialog(TfrmMain& window, Session& session, Prompter& prompter,
                         ArchivePasswordAsk askPassword = {});
