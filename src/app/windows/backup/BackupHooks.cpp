/*
 * Wires the main window's backup item to a modal TfrmDataBackup, passing it the window's save, the
 * external-editor check and the archive password prompt, and reporting whether the dialog ended
 * accepted.
 */
#include "app/windows/backup/BackupHooks.h"

#include "app/windows/MainPageHost.h"
#include "app/windows/TfrmMain.h"
#include "app/windows/backup/TfrmDataBackup.h"

void InstallBackupDialog(TfrmMain& window, Session& session, Prompter& prompter,
                         ArchivePasswordAsk askPassword) {
    // Captures window, session and prompter by reference, so all three must outlive the hook.
    window.hooks().openBackup = [&window, &session, &prompter, askPassword] {
        TfrmDataBackup dialog(session, prompter, &window);
        dialog.OnSave = [&window] { return window.Save(); };
        // Read when asked: the editor's hook may be set after this one.
        dialog.EditorWaitingForExternal = [&window] {
            const auto& waiting = window.hooks().editorWaitingForExternal;
            return (waiting && waiting()) || window.pageHost().externalEditing();
        };
        dialog.AskArchivePassword = askPassword;
        return dialog.exec() == QDialog::Accepted;
    };
}
