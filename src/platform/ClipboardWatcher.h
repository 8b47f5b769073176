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
    // empty the clipboard's text stands in; `fromClipboard` then says so.
    QString captureSelection(QString* title = nullptr, bool* fromClipboard = nullptr);

    // Whether the clipboard is watched (automatic capture) and the main window
    // has finished starting; unset means false.
    std::function<bool()> IsWatching;
    std::function<bool()> IsLoaded;
    // Whether content a password manager marks as secret is captured too; unset
    // means it is skipped.
    std::function<bool()> CaptureSecrets;
    // Called for an outside change that should become a note.
    std::function<void()> OnCapture;

private:
    void clipboardChanged();
    bool watching() const { return IsWatching && IsWatching(); }

    Platform& FPlatform;
    bool FJoined = false;
    bool FIgnoreNextChange = false;
};
