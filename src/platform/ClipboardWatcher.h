#pragma once

#include <QObject>
#include <QString>
#include <functional>

class Platform;

// What a clipboard change notice does: the program's own change only takes the mark
// down; an outside one becomes a note when the window has loaded, watching is on and
// the clipboard holds text.
enum class ClipboardChange { ClearOwnMark, Capture, Ignore };
ClipboardChange DecideClipboardChange(bool ignoreNext, bool loaded, bool watching, bool hasText);

// The program's side of the clipboard: change notices while joined, the
// ignore-next-change flag that keeps the program's own copies from coming back
// as captures, and the copy-the-selection routine of the capture hot keys.
class ClipboardWatcher : public QObject {
    Q_OBJECT
public:
    // The selection capture waits for the program in front to take the clipboard,
    // at most this long: room for programs that copy late, and an end for those
    // that never copy (nothing selected).
    static constexpr int kCopyTimeoutMs = 800 + 2000;

    explicit ClipboardWatcher(Platform& platform, QObject* parent = nullptr);

    void join();
    void leave();
    bool joined() const { return FJoined; }

    bool IgnoreNextChange() const { return FIgnoreNextChange; }
    void SetIgnoreNextChange(bool on) { FIgnoreNextChange = on; }

    // Puts text on the clipboard as the program's own copy.
    void setText(const QString& text);
    // The same for a locked note's text: marked as a secret and taken off the
    // clipboard after SecretClearMs unless something else was copied meanwhile.
    void setSecretText(const QString& text);
    static constexpr int kSecretClearMs = 30000;
    int SecretClearMs = kSecretClearMs;

    // Copies the selection of the program in front and returns it; empty when
    // nothing was selected or the clipboard did not answer in time. `title` gets
    // the title of the window in front, taken before the copy. Where the desktop
    // hands out the selection itself it is read without a copy, and when it is
    // empty the clipboard's text stands in; `fromClipboard` then says so. What a
    // password manager marks as secret is never taken (unless CaptureSecrets allows
    // it); `secret` then says why nothing came.
    QString captureSelection(QString* title = nullptr, bool* fromClipboard = nullptr, bool* secret = nullptr);
    // Whether the clipboard's content may become a note: false for an outside
    // secret unless secrets are allowed.
    bool clipboardTakeable();

    // Whether the clipboard is watched (automatic capture) and the main window
    // has finished starting; unset means false.
    std::function<bool()> IsWatching;
    std::function<bool()> IsLoaded;
    // Whether content a password manager marks as secret is captured too; unset
    // means it is skipped.
    std::function<bool()> CaptureSecrets;
    // Called for an outside change that should become a note.
    std::function<void()> OnCapture;
    // A monotonic clock in milliseconds; unset: the system's.
    std::function<qint64()> Now;

    // Some programs set the clipboard several times for one copy (GTK: three times in
    // 15 ms): the same text from the same owner within this time is one change.
    static constexpr int kRepeatWindowMs = 500;

private:
    void clipboardChanged();
    void handleChange();
    bool watching() const { return IsWatching && IsWatching(); }
    bool secretsAllowed() const { return CaptureSecrets && CaptureSecrets(); }
    qint64 now() const;
    // True when the change repeats the last captured one (same text, same owner, soon).
    bool repeatsLast(const QString& text, const QByteArray& owner);

    Platform& FPlatform;
    bool FJoined = false;
    bool FIgnoreNextChange = false;
    // Reading the clipboard may run events, among them the next change notice: one
    // change is handled at a time, and those arriving meanwhile become one more.
    bool FHandling = false;
    bool FChangePending = false;
    QString FLastText;
    QByteArray FLastOwner;
    qint64 FLastAt = 0;
    bool FHaveLast = false;
};
