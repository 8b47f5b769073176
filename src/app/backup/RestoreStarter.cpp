#include "app/backup/RestoreStarter.h"

#include "app/CompanionHandOff.h"
#include "archive/ArchiveReader.h"
#include "config/InterfaceTexts.h"
#include "config/Texts.h"

RestoreOutcome StartRestore(const QString& archive, const QString& dataFolder, const InterfaceTexts& texts,
                            const RestoreSteps& steps) {
    const QString ask = texts.GetLangText(Texts::AskRestoreBackup) + QStringLiteral(" \"") + archive +
                        QStringLiteral("\" ") + texts.GetLangText(Texts::AskRestoreBackupEnd);
    if (!steps.question(texts.GetLangText(Texts::Question), ask))
        return RestoreOutcome::Declined;
    if (steps.editorWaitingForExternal && steps.editorWaitingForExternal()) {
        // Its text would come back into a data folder that is about to be replaced.
        steps.information(texts.GetLangText(Texts::CloseExternalEditorFirst));
        return RestoreOutcome::Refused;
    }

    ArchiveReader reader;
    if (!reader.open(archive)) {
        steps.information(texts.GetLangText(Texts::NotABackupFile));
        return RestoreOutcome::Refused;
    }
    QString digest;
    if (reader.hasPassword()) {
        ArchivePasswordPrompt prompt;
        prompt.caption = texts.GetLangText(Texts::EnterBackupPassword);
        prompt.prefix = reader.keyField();
        prompt.expected = reader.checkField();
        if (!steps.askPassword || !steps.askPassword(prompt, &digest))
            return RestoreOutcome::Declined;
        if (!reader.checkDigest(digest))
            return RestoreOutcome::Declined;
    }
    // The companion would refuse it too, but only after the program has closed.
    if (!reader.readCatalogue(digest)) {
        steps.information(texts.GetLangText(Texts::NotABackupFile));
        return RestoreOutcome::Refused;
    }

    // The sync folder is not in a backup and outlives the restore: its state still
    // knows every note synced since, and the next round brings them back.
    QString error;
    bool leftOff = false;
    if (steps.syncOn && steps.syncOn() && steps.question(texts.GetLangText(Texts::Question),
                                                         texts.GetLangText(Texts::SyncAskOffAfterRestore))) {
        if (!steps.setSyncOff || !steps.setSyncOff(true, &error)) {
            steps.information(error);
            return RestoreOutcome::Refused;
        }
        leftOff = true;
    }
    const QStringList row =
        RestoreCommandRow(texts.GetLangText(Texts::RestoringData),
                          texts.GetLangText(Texts::ProgramRestarting), archive, dataFolder, digest);
    if (!steps.handOff(row, &error)) {
        QString ignored;
        if (leftOff)
            steps.setSyncOff(false, &ignored);
        steps.information(error);
        return RestoreOutcome::Refused;
    }
    return RestoreOutcome::HandedOff;
}
