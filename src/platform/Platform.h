#pragma once

#include <QObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

// Everything the program needs from the desktop it runs on. One instance lives
// for the whole run; all calls come from the user-interface thread. Failures are
// reported through return values, never exceptions.
class Platform : public QObject {
    Q_OBJECT
public:
    // Hot-key modifier flags as the hot-key table stores them.
    enum Modifier { ModAlt = 1, ModCtrl = 2, ModShift = 4 };

    enum class SessionAction { LockScreen, LogOff, Suspend, PowerOff, Restart };

    // A Wayland desktop without the clipboard access the program needs: GNOME
    // (which offers no data-control), or another compositor without it.
    enum class DesktopGap { None, GnomeWithoutDataControl, NoDataControl };

    explicit Platform(QObject* parent = nullptr);
    ~Platform() override = default;

    // Hot keys. An identifier is a number the desktop hands out for a name and
    // that stays the same for that name (shared with other instances); 0 means
    // the desktop refused. `key` is the character code of an upper-case letter,
    // a digit or one of "[", "\", "]". Registration fails when another client
    // holds the key; a failed registration leaves nothing grabbed.
    virtual quint32 hotKeyId(const QString& name) = 0;
    virtual bool registerHotKey(quint32 id, int modifiers, int key) = 0;
    virtual void unregisterHotKey(quint32 id) = 0;
    // False where the desktop gives no program keys for the whole desktop (Wayland
    // without the shortcuts portal): a failed registration is then no conflict.
    virtual bool hasGlobalHotKeys() { return true; }
    // What the desktop shows the user for a hot key where it lists them (the
    // shortcuts portal); before registerHotKey. Ignored where nothing shows it.
    virtual void setHotKeyDescription(quint32 id, const QString& text) {
        (void)id;
        (void)text;
    }

    // Clipboard. Reads tolerate an owner that vanishes mid-read (empty result).
    // Every change is announced through clipboardChanged(): our own ones at once,
    // inside the call that made them; those of other clients from the event loop.
    virtual QString clipboardText() = 0;
    virtual bool clipboardHasText() = 0;
    // True while another client owns the clipboard: a copy made there has arrived.
    virtual bool clipboardOwnedByOther() = 0;
    virtual void setClipboardText(const QString& text) = 0;
    // Takes the clipboard over with nothing on it.
    virtual void clearClipboard() = 0;
    // Puts text on the clipboard marked as a secret the way password managers mark
    // theirs (so that clipboard histories leave it out), and takes it off again after
    // `clearAfterMs`, unless the clipboard has changed since: what the user or
    // another program put there later is never cleared.
    void setClipboardSecretText(const QString& text, int clearAfterMs);
    // True when the clipboard's owner marks its content as a secret (a password
    // manager's "x-kde-passwordManagerHint" = "secret").
    virtual bool clipboardIsSecret() { return false; }
    // The same for the primary selection, where the desktop hands it out.
    virtual bool selectionIsSecret() { return false; }
    // Tells one owner of the clipboard from another (X11: the owner's window; Wayland:
    // the offer's types, all a data-control client learns); empty when unknown.
    virtual QByteArray clipboardOwnerKey() { return {}; }
    // Returns as soon as another client owns the clipboard (at once when it does
    // already), false when `timeoutMs` passed first. Handles events meanwhile.
    virtual bool waitForOutsideCopy(int timeoutMs);

    // The title of the window in front; empty when there is none or it has no title.
    virtual QString foregroundWindowTitle() { return {}; }

    // Simulated Ctrl+C / Ctrl+V towards the window that has the focus. Waits
    // (bounded) until the user has let go of the modifier keys first, and always
    // releases every key it pressed. False when the keys could not be sent.
    virtual bool simulateCopy() = 0;
    virtual bool simulatePaste() = 0;
    // The keys a paste sends: terminals take Ctrl+Shift+V, some programs Shift+Insert.
    enum class PasteKeys { CtrlV, CtrlShiftV, ShiftInsert };
    virtual bool sendPaste(PasteKeys keys) { return keys == PasteKeys::CtrlV && simulatePaste(); }

    // The program in front: X11 the window's class (WM_CLASS, its class part), Wayland
    // the toplevel's app id where the compositor tells it; empty when unknown.
    virtual QString foregroundAppId() { return {}; }

    // Whether paste can send keys at all; where it cannot, the note is left on the
    // clipboard for the user to paste.
    virtual bool canSimulatePaste() { return true; }

    // Where the desktop hands out the selected text itself (Wayland's primary
    // selection), capture reads it instead of sending Ctrl+C.
    virtual bool readsSelectionDirectly() { return false; }
    // The primary selection's text; empty when there is none or it cannot be read.
    virtual QString selectionText() { return {}; }

    // What this desktop cannot do that the user should hear about once, after the
    // window is up; DesktopGap::None when nothing.
    virtual DesktopGap desktopGap() { return DesktopGap::None; }

    // Waits `ms` milliseconds while handling pending events.
    virtual void wait(int ms);

    // Autostart entries, by name without extension. An entry exists when the desktop
    // would start it: the user's own, or a system-wide one the user has not hidden.
    // Creating writes the user's entry; removing hides a system-wide one. Both are
    // false when nothing changed.
    virtual bool createAutostart(const QString& name, const QString& program,
                                 const QStringList& arguments) = 0;
    virtual bool autostartExists(const QString& name) = 0;
    virtual bool removeAutostart(const QString& name) = 0;

    // Fire and forget; a failure is not reported.
    virtual void runSessionAction(SessionAction action) = 0;
    // True when a process whose program file name is `programName` runs (case-insensitive).
    virtual bool isProgramRunning(const QString& programName) = 0;
    // Hands a link or a local file to the desktop's default handler. False for a link
    // refused outright; when nothing on the desktop can open it, openFailed() follows.
    virtual bool openOnDesktop(const QUrl& url) = 0;
    // Plays a sound file without waiting; nothing when there is no audio output.
    virtual void playSound(const QString& fileName) = 0;
    virtual bool hasSystemTray() = 0;

signals:
    // Delivered from the event loop, never from inside a Platform call.
    void hotKeyPressed(quint32 id);
    // See the clipboard calls above.
    void clipboardChanged();
    // A link openOnDesktop took that nothing could open (no browser, no opener).
    void openFailed(const QUrl& url);
    // Where the desktop binds the keys itself (the shortcuts portal) and has answered:
    // the keys it bound, each with the keys as the desktop words them (empty when it
    // does not say), and those registered but not bound.
    void hotKeysBound(const QMap<quint32, QString>& bound, const QList<quint32>& missing);

protected:
    // The marked copy itself; a desktop without such marks gets a plain one.
    virtual void putSecretText(const QString& text) { setClipboardText(text); }

private:
    quint64 FClipboardChanges = 0;
};

// The implementation for the desktop this build targets. Needs a QGuiApplication.
std::unique_ptr<Platform> CreatePlatform();

// The fixed command line of a session action: program first, then its arguments.
// Empty when the action cannot be carried out here (no session to act on).
QStringList SessionCommand(Platform::SessionAction action, const QString& sessionId);
