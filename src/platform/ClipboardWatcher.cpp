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

void ClipboardWatcher::clipboardChanged() {
    if (FIgnoreNextChange) {
        FIgnoreNextChange = false;
        return;
    }
    if (IsLoaded && IsLoaded() && watching() && OnCapture && FPlatform.clipboardHasText())
        OnCapture();
}

void ClipboardWatcher::setText(const QString& text) {
    FIgnoreNextChange = watching();
    FPlatform.setClipboardText(text);
}

QString ClipboardWatcher::captureSelection() {
    FPlatform.clearClipboard();
    FIgnoreNextChange = watching();
    if (!FPlatform.simulateCopy())
        return {};
    FPlatform.wait(kCopyWaitMs);
    for (int attempt = 1; !FPlatform.clipboardOwnedByOther(); ++attempt) {
        if (attempt == kRetryAttempts)
            return {};
        FPlatform.wait(kRetryIntervalMs);
    }
    return FPlatform.clipboardText();
}
