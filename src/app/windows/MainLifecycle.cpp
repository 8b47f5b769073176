#include "app/windows/MainLifecycle.h"

#include "app/Prompter.h"
#include "app/Session.h"
#include "app/WindowLifecycle.h"
#include "app/windows/MainPageHost.h"
#include "app/windows/TfrmMain.h"
#include "app/windows/PageModule.h"
#include "config/Texts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>

MainLifecycle::MainLifecycle(TfrmMain& window) : W(window) {
    // Named and owned like the controls, so that tests find it.
    FTimerSave.setParent(&window);
    FTimerSave.setObjectName(QStringLiteral("TimerSave"));
    FTimerSave.setInterval(TfrmMain::SaveIntervalMs);
    QObject::connect(&FTimerSave, &QTimer::timeout, &window, [this] { onTimerSave(); });
}

void MainLifecycle::startSaving() {
    FTimerSave.start();
}

void MainLifecycle::followApplication() {
    // A session that ends without closing the window still saves; a desktop session
    // that is about to end gets everything written first, in case it ends us hard.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &W, [this] { finish(); });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, &W, [this] { W.Save(); });
}

bool MainLifecycle::save() {
    Session& session = W.session();
    const bool maximised = W.isMaximized();
    StoreWindow(session.config().Table(), maximised ? W.normalGeometry() : QRect(W.pos(), W.size()),
                maximised, W.rememberedHeight(), 0);
    QStringList errors;
    bool ok = W.textModule().save(&errors);
    ok = session.Save(&errors) && ok;
    for (const QString& error : errors)
        qWarning("jotfolio: save failed: %s", qPrintable(error));
    if (ok)
        FSaveErrorShown.clear();
    else if (W.isLoaded() && !FFinished)
        showSaveFailure(errors);
    return ok;
}

void MainLifecycle::showSaveFailure(const QStringList& errors) {
    // Every ten minutes the same failure would stack up boxes: each reason is shown once.
    const QString text = errors.join(QLatin1Char('\n'));
    const bool repeated = text == FSaveErrorShown;
    FSaveErrorShown = text;
    if (repeated || FClosing)
        return;
    const QString title = W.session().applicationTitle();
    if (Prompter* prompter = W.options().prompter) {
        prompter->information(title, text);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, &W);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainLifecycle::onTimerSave() {
    try {
        W.Save();
    } catch (const std::exception& e) {
        // A save that throws would throw every ten minutes; the final save still runs.
        FTimerSave.stop();
        qWarning("jotfolio: the ten-minute save is stopped until the next start: %s", e.what());
    }
}

bool MainLifecycle::closeRequested() {
    const MainWindowHooks& hooks = W.hooks();
    if (hooks.updateWindowOpen && hooks.updateWindowOpen() &&
        !W.prompter().question(W.lang(Texts::Question), W.lang(Texts::AskExitDuringDownload)))
        return false;
    // The open note is written back before the tables are saved; a note that could
    // not be written keeps the editor, and the program, open.
    if (!W.pageHost().closeEditor())
        return false;
    if (!FFinished) {
        // Closing over a failed save would lose what is only in memory: the user decides.
        FClosing = true;
        bool saved = false;
        QString reason;
        try {
            saved = W.Save();
            reason = FSaveErrorShown;
        } catch (const std::exception& e) {
            reason = QString::fromLocal8Bit(e.what());
        }
        FClosing = false;
        if (!saved && !W.prompter().question(W.session().applicationTitle(),
                                             reason + QStringLiteral("\n\nClose anyway? Changes that "
                                                                     "could not be saved are lost.")))
            return false;
    }
    W.textModule().close();
    finish();
    return true;
}

void MainLifecycle::finish() {
    if (!W.isLoaded() || FFinished)
        return;
    FFinished = true;
    FTimerSave.stop();
    if (StopWork)
        StopWork();
    if (!W.pageHost().closeEditor())
        qWarning("jotfolio: the note open in the editor could not be written back");
    try {
        W.Save();
    } catch (const std::exception& e) {
        qWarning("jotfolio: the final save failed: %s", e.what());
    }
    QString error;
    if (!W.textModule().saveTables(&error))
        qWarning("jotfolio: the editor list could not be saved: %s", qPrintable(error));
    W.textModule().destroy();
    if (!W.session().Close(&error))
        qWarning("jotfolio: the hot keys could not be saved: %s", qPrintable(error));
}
