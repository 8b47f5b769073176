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

    QString error;
    const QStringList row =
        RestoreCommandRow(texts.GetLangText(Texts::RestoringData),
                          texts.GetLangText(Texts::ProgramRestarting), archive, dataFolder, digest);
    if (!steps.handOff(row, &error)) {
        steps.information(error);
        return RestoreOutcome::Refused;
    }
    return RestoreOutcome::HandedOff;
}
