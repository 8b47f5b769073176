/*
 * Wires the message line to the main window's label, close button, save timer and quit signal, and
 * fills the window's update hooks with this object's update window. The constructor sets every
 * callback before InitData runs. The destructor saves once more and clears both hooks, so the
 * window no longer calls into it. The update window is built on the first request that passes the
 * server check and is kept for later calls.
 */
#include "app/windows/MessageHooks.h"

#include "app/Global.h"
#include "app/MainTasks.h"
#include "app/windows/TfrmMain.h"
#include "app/Session.h"
#include "messages/THyMsgText.h"
#include "messages/TfrmUpgrade.h"
#include "messages/core/UpdateNotice.h"
#include "util/StrUtils.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

MessageParts::MessageParts(TfrmMain& window, Session& session) : FWindow(window), FSession(session) {
    auto* label = window.findChild<QLabel*>(QStringLiteral("lblMessage"));
    Q_ASSERT(label);
    FLine = std::make_unique<THyMsgText>(*label);
    FLine->SetLangId(session.config().Language());
    FLine->OpenUrl = [&session](const QUrl& url) { return session.platform().openOnDesktop(url); };
    FLine->PostToCaller = [](QObject* caller, int param) { PostDoMisson(caller, param); };
    // upgrade is set true only when comparing the running version with the offered one yields "<",
    // that is, the offer is newer.
    FLine->OnMsgUpgrade = [](THyMsgText*, const QString& version, bool& upgrade) {
        upgrade = CompareVersion(ProgramVersion, version) == QLatin1String("<");
    };
    FLine->OnMsgAdjustLocation = [this, label](THyMsgText*) { FWindow.setMessageText(label->text()); };
    // The close button and save timer are optional, and these connections use the line as context,
    // so they end when it is destroyed.
    if (auto* close = window.findChild<QToolButton*>(QStringLiteral("sbCloseMessage")))
        QObject::connect(close, &QToolButton::clicked, FLine.get(), [this] { FLine->Close(); });
    if (auto* timer = window.findChild<QTimer*>(QStringLiteral("TimerSave")))
        QObject::connect(timer, &QTimer::timeout, FLine.get(), [this] { save(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, FLine.get(), [this] { save(); });

    window.hooks().showUpdateWindow = [this] { showUpdateWindow(); };
    window.hooks().updateWindowOpen = [this] { return FUpgrade && FUpgrade->Working(); };

    FLine->InitData(session.applicationTitle(), session.folders().program, session.config().SkinName(),
                    session.folders().data, &window);
}

MessageParts::~MessageParts() {
    save();
    FWindow.hooks().showUpdateWindow = nullptr;
    FWindow.hooks().updateWindowOpen = nullptr;
}

void MessageParts::save() {
    QString error;
    // A failed save is only logged, and callers are not told.
    if (!FLine->SaveData(&error))
        qWarning("jotfolio: the message list could not be saved: %s", qPrintable(error));
}

void MessageParts::showUpdateWindow() {
    // With the built-in placeholder there is no server to ask.
    if (!UpdateCheckOn(FSession.config().Text(cpUpdateServer)))
        return;
    // The window is built once, and later calls reuse it together with its callbacks.
    if (!FUpgrade) {
        UpgradeJob::Settings settings;
        settings.serverUrl = FSession.config().Text(cpUpdateServer);
        settings.softName = EditionName.toLower();
        settings.installId = FSession.config().Text(cpInstallationId);
        settings.programVersion = ProgramVersion;
        const InterfaceTexts& texts = FSession.texts();
        // These lambdas hold a reference to the session's text table, which must outlive FUpgrade.
        settings.langText = [&texts](TextId id) { return texts.GetLangText(id); };
        settings.codePage = texts.TextCodePage();
        FUpgrade = std::make_unique<TfrmUpgrade>(std::move(settings));
        UpdateNoticeInput notice;
        notice.runningVersion = ProgramVersion;
        notice.title = FSession.applicationTitle();
        notice.programFolder = FSession.folders().program;
        notice.kind = FSession.installKind();
        const UpdateTexts text = [&texts](TextId id) { return texts.GetLangText(id); };
        // The notice is captured by copy and the lambda is mutable, so each offer is written into
        // that copy before the text is built.
        FUpgrade->NoticeText = [notice, text](const UpdateOffer& offer) mutable {
            notice.offer = offer;
            return UpdateNoticeText(notice, text);
        };
        FUpgrade->OnOffer = [this, notice, text](const UpdateOffer& offer) mutable {
            notice.offer = offer;
            FWindow.setMessageText(UpdateNoticeLine(notice, text));
        };
    }
    FUpgrade->ShowUpgrade();
}
