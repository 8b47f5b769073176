/*
 * In-memory Platform whose hot keys, clipboard, paste keys, waits and autostart entries are plain
 * fields that tests arrange and inspect. Outside clients are simulated by calls such as
 * copyFromOutside, which set the owned-by-other flag that waitForOutsideCopy polls.
 */
#include "FakePlatform.h"

#include <QCoreApplication>
#include <QTimer>

// Ids are 0x200 plus the map's size at insertion: the first name gets 0x200, the next 0x201. An
// empty name or refusal yields 0, which registerHotKey rejects.
quint32 FakePlatform::hotKeyId(const QString& name) {
    if (FRefuseIds || name.isEmpty())
        return 0;
    // Numbered like X atoms made at run time: never 0, stable per name.
    auto it = FIds.find(name);
    if (it == FIds.end())
        it = FIds.insert(name, quint32(0x200 + FIds.size()));
    return it.value();
}

bool FakePlatform::registerHotKey(quint32 id, int modifiers, int key) {
    const quint32 c = chord(modifiers, key);
    if (id == 0 || key == 0 || FTaken.contains(c))
        return false;
    // A chord held under any id, even this one, is refused, so each chord belongs to at most one
    // id.
    for (quint32 held : std::as_const(FRegistered))
        if (held == c)
            return false;
    FRegistered.insert(id, c);
    return true;
}

void FakePlatform::unregisterHotKey(quint32 id) {
    FRegistered.remove(id);
}

bool FakePlatform::pressKey(int modifiers, int key) {
    const quint32 c = chord(modifiers, key);
    for (auto it = FRegistered.cbegin(); it != FRegistered.cend(); ++it) {
        if (it.value() == c) {
            emit hotKeyPressed(it.key());
            return true;
        }
    }
    return false;
}

void FakePlatform::setClipboardText(const QString& text) {
    FClipboard = text;
    // Our own write clears the owner and secret marks left by an outside copy.
    FOwnedByOther = false;
    FSecret = false;
    emit clipboardChanged();
}

void FakePlatform::putSecretText(const QString& text) {
    FClipboard = text;
    FOwnedByOther = false;
    FSecret = true;
    emit clipboardChanged();
}

void FakePlatform::clearClipboard() {
    setClipboardText(QString());
}

void FakePlatform::copyFromOutside(const QString& text, bool secret) {
    FClipboard = text;
    FOwnedByOther = true;
    FSecret = secret;
    emit clipboardChanged();
}

bool FakePlatform::simulateCopy() {
    if (!FKeysWork)
        return false;
    // A copy is counted even when nothing is selected; only a non-empty selection changes the
    // clipboard.
    ++FCopies;
    if (!FSelection.isEmpty())
        copyFromOutside(FSelection, FSelectionSecret);
    return true;
}

bool FakePlatform::waitForOutsideCopy(int timeoutMs) {
    // With a timeout of 120 it waits 50, 50, then 20, and fails at 120 unless an outside copy
    // arrived meanwhile.
    for (int waited = 0; !FOwnedByOther; waited += kWaitStepMs) {
        if (waited >= timeoutMs)
            return false;
        wait(qMin(kWaitStepMs, timeoutMs - waited));
    }
    return true;
}

bool FakePlatform::simulatePaste() {
    return sendPaste(PasteKeys::CtrlV);
}

bool FakePlatform::sendPaste(PasteKeys keys) {
    if (!FKeysWork)
        return false;
    FPastes.append(FClipboard);
    FPasteKeys.append(keys);
    return true;
}

void FakePlatform::wait(int ms) {
    // A negative ms adds nothing, though OnWait still gets it; processEvents lets queued signals
    // and timers run.
    FWaitedMs += qMax(0, ms);
    if (OnWait)
        OnWait(ms);
    QCoreApplication::processEvents();
}

bool FakePlatform::createAutostart(const QString& name, const QString& program,
                                   const QStringList& arguments) {
    if (name.isEmpty() || program.isEmpty() || FAutostartReadOnly)
        return false;
    FAutostart.insert(name, QStringList{program} + arguments);
    FHiddenAutostart.remove(name);
    return true;
}

bool FakePlatform::autostartExists(const QString& name) {
    return FAutostart.contains(name) || (FSystemAutostart.contains(name) && !FHiddenAutostart.contains(name));
}

bool FakePlatform::removeAutostart(const QString& name) {
    if (FAutostartReadOnly || !autostartExists(name))
        return false;
    FAutostart.remove(name);
    // A system entry is hidden, not deleted, so it reports absent until createAutostart un-hides
    // it.
    if (FSystemAutostart.contains(name))
        FHiddenAutostart.insert(name);
    return true;
}

bool FakePlatform::isProgramRunning(const QString& programName) {
    for (const QString& name : std::as_const(FRunning))
        if (name.compare(programName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool FakePlatform::openOnDesktop(const QUrl& url) {
    if (!url.isValid())
        return false;
    FOpened.append(url);
    if (FNothingOpens)
        QTimer::singleShot(0, this, [this, url] { emit openFailed(url); });
    return true;
}
