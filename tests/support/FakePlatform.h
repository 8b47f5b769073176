#pragma once

#include "platform/Platform.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <functional>

// An in-memory desktop for tests that need no X server. Other clients are
// played by the test: taking keys, copying text, selecting text in the "program
// in front". Waits take no time; they are added up instead.
class FakePlatform : public Platform {
    Q_OBJECT
public:
    using Platform::Platform;

    quint32 hotKeyId(const QString& name) override;
    bool registerHotKey(quint32 id, int modifiers, int key) override;
    void unregisterHotKey(quint32 id) override;

    QString clipboardText() override {
        read();
        return FClipboard;
    }
    bool clipboardHasText() override {
        read();
        return !FClipboard.isEmpty();
    }
    QByteArray clipboardOwnerKey() override { return FOwnedByOther ? FOwner : QByteArray(); }
    bool clipboardOwnedByOther() override { return FOwnedByOther; }
    void setClipboardText(const QString& text) override;
    void clearClipboard() override;
    bool clipboardIsSecret() override { return FOwnedByOther && FSecret; }
    // Our own copy is marked as a secret.
    bool ownCopyIsSecret() const { return !FOwnedByOther && FSecret; }
    // Waits in steps of kWaitStepMs, so that a test can copy in the middle of it.
    bool waitForOutsideCopy(int timeoutMs) override;
    QString foregroundWindowTitle() override { return FTitle; }
    QString foregroundAppId() override { return FAppId; }
    static constexpr int kWaitStepMs = 50;

    bool simulateCopy() override;
    bool simulatePaste() override;
    bool sendPaste(PasteKeys keys) override;
    bool canSimulatePaste() override { return FCanPaste; }
    bool readsSelectionDirectly() override { return FDirectSelection; }
    QString selectionText() override { return FDirectSelection ? FSelection : QString(); }
    bool selectionIsSecret() override { return FDirectSelection && FSelectionSecret; }
    DesktopGap desktopGap() override { return FGap; }
    void wait(int ms) override;

    bool createAutostart(const QString& name, const QString& program, const QStringList& arguments) override;
    bool autostartExists(const QString& name) override;
    bool removeAutostart(const QString& name) override;

    void runSessionAction(SessionAction action) override { FSessionActions.append(action); }
    bool isProgramRunning(const QString& programName) override;
    bool openOnDesktop(const QUrl& url) override;
    void playSound(const QString& fileName) override { FSounds.append(fileName); }
    bool hasSystemTray() override { return FTray; }

    // --- what the test arranges ---
    // Another client holds the chord; our registration of it fails.
    void takeKey(int modifiers, int key) { FTaken.insert(chord(modifiers, key)); }
    void releaseKey(int modifiers, int key) { FTaken.remove(chord(modifiers, key)); }
    // Refuse identifiers (as a desktop out of atoms would).
    void setRefuseIds(bool on) { FRefuseIds = on; }
    // The user presses a chord: emits hotKeyPressed when it is registered. True when it was.
    bool pressKey(int modifiers, int key);
    // Another client copies text; `secret`: marked as a password manager marks it.
    void copyFromOutside(const QString& text, bool secret = false);
    void setForegroundTitle(const QString& title) { FTitle = title; }
    void setForegroundAppId(const QString& id) { FAppId = id; }
    // Which client the next outside copies come from.
    void setOwner(const QByteArray& owner) { FOwner = owner; }
    // The selection of the program in front is marked as a secret (also its copy).
    void setSelectionSecret(bool on) { FSelectionSecret = on; }
    // Runs inside every read of the clipboard (a real read may run events).
    std::function<void()> OnRead;
    // What the program in front copies on Ctrl+C (empty: nothing selected).
    void setForegroundSelection(const QString& text) { FSelection = text; }
    void setKeysWork(bool on) { FKeysWork = on; }
    // A desktop without paste keys (a Wayland compositor without a virtual keyboard).
    void setCanPaste(bool on) { FCanPaste = on; }
    // A desktop that hands out the selection (Wayland's primary selection): capture
    // reads the foreground selection without Ctrl+C.
    void setDirectSelection(bool on) { FDirectSelection = on; }
    void setDesktopGap(DesktopGap gap) { FGap = gap; }
    void setSystemTray(bool on) { FTray = on; }
    void setRunningPrograms(const QStringList& names) { FRunning = names; }
    // No browser and no opener: every link taken is reported as failed from the event loop.
    void setNothingOpensLinks(bool on) { FNothingOpens = on; }
    // A system-wide autostart entry (as a package installs), until the user hides it.
    void addSystemAutostart(const QString& name) { FSystemAutostart.insert(name); }
    // Autostart entries can be neither written nor removed (a read-only folder).
    void setAutostartReadOnly(bool on) { FAutostartReadOnly = on; }
    // Runs inside every wait, after the time has been added.
    std::function<void(int ms)> OnWait;

    // --- what the test observes ---
    bool isRegistered(quint32 id) const { return FRegistered.contains(id); }
    QList<quint32> registeredIds() const { return FRegistered.keys(); }
    int copies() const { return FCopies; }
    QStringList pastes() const { return FPastes; }
    QList<PasteKeys> pasteKeys() const { return FPasteKeys; }
    qint64 waitedMs() const { return FWaitedMs; }
    // Program and arguments of an autostart entry.
    QStringList autostartCommand(const QString& name) const { return FAutostart.value(name); }
    QList<SessionAction> sessionActions() const { return FSessionActions; }
    QList<QUrl> openedUrls() const { return FOpened; }
    QStringList sounds() const { return FSounds; }

protected:
    void putSecretText(const QString& text) override;

private:
    void read() {
        if (OnRead)
            OnRead();
    }
    static quint32 chord(int modifiers, int key) { return quint32(modifiers) << 16 | quint32(key); }

    QMap<QString, quint32> FIds;
    QMap<quint32, quint32> FRegistered; // id -> chord
    QSet<quint32> FTaken;
    bool FRefuseIds = false;
    QString FClipboard;
    bool FOwnedByOther = false;
    bool FSecret = false;
    QString FTitle;
    QString FAppId;
    QByteArray FOwner = "other";
    bool FSelectionSecret = false;
    QList<PasteKeys> FPasteKeys;
    QString FSelection;
    bool FKeysWork = true;
    bool FCanPaste = true;
    bool FDirectSelection = false;
    DesktopGap FGap = DesktopGap::None;
    int FCopies = 0;
    QStringList FPastes;
    qint64 FWaitedMs = 0;
    QMap<QString, QStringList> FAutostart;
    QSet<QString> FSystemAutostart;
    QSet<QString> FHiddenAutostart; // system entries the user has hidden
    bool FAutostartReadOnly = false;
    QList<SessionAction> FSessionActions;
    QStringList FRunning;
    QList<QUrl> FOpened;
    QStringList FSounds;
    bool FTray = true;
    bool FNothingOpens = false;
};
