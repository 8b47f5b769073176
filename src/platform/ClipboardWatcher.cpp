#include "platform/ClipboardWatcher.h"

#include "platform/Platform.h"

#include <QElapsedTimer>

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

qint64 ClipboardWatcher::now() const {
    if (Now)
        return Now();
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

bool ClipboardWatcher::clipboardTakeable() {
    return secretsAllowed() || !FPlatform.clipboardIsSecret();
}

bool ClipboardWatcher::repeatsLast(const QString& text, const QByteArray& owner) {
    const qint64 at = now();
    const bool repeat = FHaveLast && text == FLastText && owner == FLastOwner && at - FLastAt < kRepeatWindowMs;
    FLastText = text;
    FLastOwner = owner;
    FLastAt = at;
    FHaveLast = true;
    return repeat;
}

void ClipboardWatcher::clipboardChanged() {
    if (FHandling) {
        FChangePending = true;
        return;
    }
    FHandling = true;
    do {
        FChangePending = false;
        handleChange();
    } while (FChangePending && FJoined);
    FHandling = false;
}

void ClipboardWatcher::handleChange() {
    const bool loaded = IsLoaded && IsLoaded();
    const bool watch = watching();
    // Asking the clipboard for its formats is a round trip; only when it decides anything.
    const bool hasText = !FIgnoreNextChange && loaded && watch && FPlatform.clipboardHasText();
    switch (DecideClipboardChange(FIgnoreNextChange, loaded, watch, hasText)) {
    case ClipboardChange::ClearOwnMark:
        FIgnoreNextChange = false;
        break;
    case ClipboardChange::Capture:
        if (!clipboardTakeable())
            break;
        if (repeatsLast(FPlatform.clipboardText(), FPlatform.clipboardOwnerKey()))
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

QString ClipboardWatcher::captureSelection(QString* title, bool* fromClipboard, bool* secret) {
    if (fromClipboard)
        *fromClipboard = false;
    if (secret)
        *secret = false;
    if (title)
        *title = FPlatform.foregroundWindowTitle();
    const auto refuseSecret = [&] {
        if (secret)
            *secret = true;
        if (fromClipboard)
            *fromClipboard = false;
        return QString();
    };
    if (FPlatform.readsSelectionDirectly()) {
        const QString selected = FPlatform.selectionText();
        if (!selected.isEmpty())
            return secretsAllowed() || !FPlatform.selectionIsSecret() ? selected : refuseSecret();
        const QString clip = FPlatform.clipboardText();
        if (clip.isEmpty())
            return {};
        if (!clipboardTakeable())
            return refuseSecret();
        if (fromClipboard)
            *fromClipboard = true;
        return clip;
    }
    FPlatform.clearClipboard();
    FIgnoreNextChange = watching();
    if (!FPlatform.simulateCopy())
        return {};
    // Emptied first, so the clipboard changing hands means the copy has arrived.
    if (!FPlatform.waitForOutsideCopy(kCopyTimeoutMs))
        return {};
    if (!clipboardTakeable())
        return refuseSecret();
    return FPlatform.clipboardText();
}
