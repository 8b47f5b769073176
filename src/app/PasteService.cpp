#include "app/PasteService.h"

#include "app/NotesActionsView.h"
#include "app/Session.h"
#include "config/Texts.h"
#include "platform/ClipboardWatcher.h"

PasteService::PasteService(Session& session, NotesActionsView& view) : FSession(session), FView(view) {}

bool IsTerminalAppId(const QString& appId) {
    // X11 classes and Wayland app ids of the common terminals; most others carry
    // "terminal" in their name. xterm and urxvt take neither Ctrl+V nor
    // Ctrl+Shift+V for the clipboard: the paste-keys setting is for them.
    static const QStringList known{
        QStringLiteral("foot"),         QStringLiteral("footclient"),    QStringLiteral("alacritty"),
        QStringLiteral("kitty"),        QStringLiteral("konsole"),       QStringLiteral("org.kde.konsole"),
        QStringLiteral("org.gnome.console"), QStringLiteral("kgx"),     QStringLiteral("terminator"),
        QStringLiteral("tilix"),        QStringLiteral("com.gexperts.tilix"), QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("wezterm"),      QStringLiteral("st"),            QStringLiteral("st-256color"),
        QStringLiteral("sakura"),       QStringLiteral("terminology"),   QStringLiteral("guake"),
        QStringLiteral("tilda"),        QStringLiteral("yakuake"),       QStringLiteral("cool-retro-term"),
        QStringLiteral("contour"),      QStringLiteral("rio"),
    };
    const QString id = appId.trimmed().toLower();
    if (id.isEmpty())
        return false;
    // gnome-terminal, org.gnome.Terminal, xfce4-terminal, mate-terminal, lxterminal,
    // qterminal, io.elementary.terminal.
    return known.contains(id) || id.contains(QLatin1String("terminal"));
}

Platform::PasteKeys ChoosePasteKeys(const QString& setting, const QString& appId) {
    const QString s = setting.trimmed().toLower();
    if (s == QLatin1String("ctrl+v"))
        return Platform::PasteKeys::CtrlV;
    if (s == QLatin1String("ctrl+shift+v"))
        return Platform::PasteKeys::CtrlShiftV;
    if (s == QLatin1String("shift+insert"))
        return Platform::PasteKeys::ShiftInsert;
    return IsTerminalAppId(appId) ? Platform::PasteKeys::CtrlShiftV : Platform::PasteKeys::CtrlV;
}

PasteService::Result PasteService::leftOnClipboard(Platform::PasteKeys keys) {
    const TextId id = keys == Platform::PasteKeys::CtrlShiftV    ? Texts::NoteOnClipboardPasteTerminal
                      : keys == Platform::PasteKeys::ShiftInsert ? Texts::NoteOnClipboardPasteShiftInsert
                                                                 : Texts::NoteOnClipboardPaste;
    FView.Status(FSession.texts().GetLangText(id), 2);
    return Result::OnClipboard;
}

PasteService::Result PasteService::PasteText(const QString& text, bool secret) {
    if (secret)
        FSession.clipboard().setSecretText(text);
    else
        FSession.clipboard().setText(text);
    Platform& platform = FSession.platform();
    const QString setting = FSession.config().PasteKeys();
    // Where no keys can be sent the user pastes; the window stays to say so.
    if (!platform.canSimulatePaste())
        return leftOnClipboard(ChoosePasteKeys(setting, QString()));

    FView.HideForPaste();
    // The focus must have gone to another window before a key is sent: a window
    // manager that ignores hiding or minimising would hand them to us.
    for (int waited = 0; FView.OwnWindowActive() && waited < FocusWaitMs; waited += FocusPollMs)
        platform.wait(FocusPollMs);
    if (FView.OwnWindowActive()) {
        FView.ShowMainWindow();
        return leftOnClipboard(ChoosePasteKeys(setting, QString()));
    }
    platform.wait(SettleMs);
    const Platform::PasteKeys keys = ChoosePasteKeys(setting, platform.foregroundAppId());
    const bool sent = platform.sendPaste(keys);
    FView.AfterPaste();
    if (FSession.config().DockingMode()) {
        platform.wait(DockReturnWaitMs);
        FView.ShowMainWindow();
    }
    if (!sent)
        return leftOnClipboard(keys);
    return Result::Pasted;
}
