#pragma once

#include "platform/DesktopPlatform.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QWindow>
#include <functional>
#include <initializer_list>
#include <memory>

struct _XDisplay;

// Uses the X connection of the running QGuiApplication: grabs arrive through
// Qt's event dispatcher, so no second connection or thread is needed.
class X11Platform : public DesktopPlatform, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    X11Platform();
    ~X11Platform() override;

    quint32 hotKeyId(const QString& name) override;
    bool registerHotKey(quint32 id, int modifiers, int key) override;
    void unregisterHotKey(quint32 id) override;
    // Without an X connection (an offscreen run) there are no keys to take.
    bool hasGlobalHotKeys() override { return FDisplay != nullptr; }

    QString clipboardText() override;
    bool clipboardHasText() override;
    bool clipboardOwnedByOther() override;
    void setClipboardText(const QString& text) override;
    void clearClipboard() override;
    bool clipboardIsSecret() override;
    QString foregroundWindowTitle() override;
    QString foregroundAppId() override;
    QByteArray clipboardOwnerKey() override;

    bool simulateCopy() override;
    bool simulatePaste() override;
    bool sendPaste(PasteKeys keys) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    void putSecretText(const QString& text) override;

private:
    void takeClipboard(const std::function<void()>& claim);
    void refreshServerTime();

    struct Grab {
        quint32 id;
        unsigned keycode;
        unsigned modifiers; // Ctrl/Shift/Alt only
    };

    unsigned lockVariants(unsigned* masks) const;
    bool grabAll(unsigned keycode, unsigned modifiers);
    void ungrabAll(unsigned keycode, unsigned modifiers);
    bool keysHeld();
    bool sendControlChord(unsigned long keysym);
    bool sendChord(std::initializer_list<unsigned long> modifiers, unsigned long keysym);
    unsigned long foregroundWindow();
    QString findUp(unsigned long window, const std::function<QString(unsigned long)>& ask);
    unsigned long clipboardOwner();
    QString windowTitle(unsigned long window);

    _XDisplay* FDisplay = nullptr;
    unsigned long FRoot = 0;
    // The window Qt owns the clipboard with; learnt from our own writes.
    unsigned long FOwnClipboardWindow = 0;
    std::unique_ptr<QWindow> FTimeWindow;
    QList<Grab> FGrabs;
};
