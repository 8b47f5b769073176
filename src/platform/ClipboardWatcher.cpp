#include "platform/ClipboardWatcher.h"

#include "platform/Platform.h"

ClipboardWatcher::ClipboardWatcher(Platform& platform, QObject* parent)
    : QObject(parent), FPlatform(platform) {}

void ClipboardWatcher::join() {
    if (FJoined)
        return;
    connect(&FPlatform, &Platform::clipboardChanged, this, &ClipboardWatcher::clipboardChanged);
    FJoined = true;
}

void ClipboardWatcher::leave() {
    if (!FJoined)
        return;
    disconnect(&FPlatform, &Platform::clipboardChanged, this, &ClipboardWatcher::clipboardChanged);
    FJoined = false;
}

ClipboardChange DecideClipboardChange(bool ignoreNext, bool loaded, bool watching, bool hasText) {
    if (ignoreNext)
        return ClipboardChange::ClearOwnMark;
    return loaded && watching && hasText ? ClipboardChange::Capture : ClipboardChange::Ignore;
}

void ClipboardWatcher::clipboardChanged() {
    const bool loaded = IsLoaded && IsLoaded();
    const bool watch = watching();
    // Asking the clipboard for its formats is a round trip; only when it decides anything.
    const bool hasText = !FIgnoreNextChange && loaded && watch && FPlatform.clipboardHasText();
    switch (DecideClipboardChange(FIgnoreNextChange, loaded, watch, hasText)) {
    case ClipboardChange::ClearOwnMark:
        FIgnoreNextChange = false;
        break;
    case ClipboardChange::Capture:
        if (!(CaptureSecrets && CaptureSecrets()) && FPlatform.clipboardIsSecret())
            break;
        if (OnCapture)
            OnCapture();
        break;
    case ClipboardChange::Ignore:
        break;
    }
}

void ClipboardWatcher::setText(const QString& text) {
    FIgnoreNextChange = watching();
    FPlatform.setClipboardText(text);
}

void ClipboardWatcher::setSecretText(const QString& text) {
    FIgnoreNextChange = watching();
    FPlatform.setClipboardSecretText(text, SecretClearMs);
}

QString ClipboardWatcher::captureSelection(QString* title, bool* fromClipboard) {
    if (fromClipboard)
        *fromClipboard = false;
    if (title)
        *title = FPlatform.foregroundWindowTitle();
    if (FPlatform.readsSelectionDirectly()) {
        const QString selected = FPlatform.selectionText();
        if (!selected.isEmpty())
            return selected;
        const QString clip = FPlatform.clipboardText();
        if (fromClipboard)
            *fromClipboard = !clip.isEmpty();
        return clip;
    }
    FPlatform.clearClipboard();
    FIgnoreNextChange = watching();
    if (!FPlatform.simulateCopy())
        return {};
    // Emptied first, so the clipboard changing hands means the copy has arrived.
    if (!FPlatform.waitForOutsideCopy(kCopyTimeoutMs))
        return {};
    return FPlatform.clipboardText();
}
