/*
 * Shows sync rounds in the main window's message line: a round start and each engine stage show
 * the sending or taking-in text, and a finished round shows the form's summary. A successful
 * summary starts a single-shot timer that clears the line. FShown remembers what this object wrote
 * last.
 */
#include "app/windows/SyncStatusLine.h"

#include "app/Session.h"
#include "app/SyncSettingsForm.h"
#include "app/windows/TfrmMain.h"
#include "config/Texts.h"
#include "sync/SyncEngine.h"


SyncStatusLine::SyncStatusLine(TfrmMain& window, Session& session)
    : QObject(&window), FWindow(window), FSession(session) {
    FClear.setSingleShot(true);
    FClear.setInterval(ClearAfterMs);
    // Clearing goes through show, so it respects the ownership check there.
    connect(&FClear, &QTimer::timeout, this, [this] { show(QString()); });
    const LangLookup text = [this](TextId id) { return FSession.texts().GetLangText(id); };
    SyncScheduler& sync = session.sync();
    connect(&sync, &SyncScheduler::started, this, [this, text] {
        // Stops a pending clear left by an earlier success from blanking the new round.
        FClear.stop();
        show(text(Texts::SyncSending)); // a round starts with what this computer has to send
    });
    connect(&session.syncEngine(), &SyncEngine::stage, this, [this, text](SyncEngine::Stage stage) {
        show(text(stage == SyncEngine::Stage::Sending ? Texts::SyncSending : Texts::SyncTakingIn));
    });
    connect(&sync, &SyncScheduler::finished, this, [this, text](const SyncSummary& summary) {
        show(SyncSettingsForm::summaryText(summary, text));
        if (summary.ok)
            FClear.start();
    });
    if (!session.syncLoadError().isEmpty())
        show(text(Texts::SyncAccountUnreadable).arg(session.syncLoadError()));
}

void SyncStatusLine::show(const QString& text) {
    // Something else took the line meanwhile (a message from the server): leave it.
    if (text.isEmpty() && FWindow.messageText() != FShown)
        return;
    FShown = text;
    FWindow.setMessageText(text);
}
