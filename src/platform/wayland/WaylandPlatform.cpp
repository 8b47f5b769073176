/*
 * Implements the desktop-platform interface for a native Wayland client. Clipboard calls check
 * dataControl() each time: when WaylandDesktop can watch the selection they go through its own
 * compositor connection, and otherwise through Qt's clipboard. Hot keys map names to small numeric
 * ids and are bound by name on the GlobalShortcuts portal. Copy and paste keystrokes go to
 * WaylandDesktop's virtual keyboard. The active application id comes from WaylandToplevels, which
 * opens a second connection to the same display.
 */
#include "platform/wayland/WaylandPlatform.h"

#include "platform/wayland/PortalShortcuts.h"
#include "platform/wayland/WaylandDesktop.h"
#include "platform/wayland/WaylandToplevels.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

// The MIME type that marks secret contents; writeClipboard sets its data to "secret", and the
// *IsSecret checks read it back.
const QByteArray kSecretHint = "x-kde-passwordManagerHint";

// Tells from the type list alone, with no transfer, whether some type carries text: any text/plain
// variant, with or without a charset, or one of the X11-style names.
bool hasTextType(const QList<QByteArray>& types) {
    for (const QByteArray& type : types)
        if (type.startsWith("text/plain") || type == "UTF8_STRING" || type == "TEXT" || type == "STRING")
            return true;
    return false;
}

} // namespace

// A null argument gets a default instance, so FDesktop and FPortal are never null afterwards, and
// the other members dereference them without checks.
WaylandPlatform::WaylandPlatform(std::unique_ptr<WaylandDesktop> desktop, std::unique_ptr<PortalShortcuts> portal)
    : FDesktop(std::move(desktop)), FPortal(std::move(portal)) {
    if (!FDesktop)
        FDesktop = std::make_unique<WaylandDesktop>();
    if (!FPortal)
        FPortal = std::make_unique<PortalShortcuts>();
    connect(FPortal.get(), &PortalShortcuts::activated, this, [this](const QString& name) {
        // FIds.value gives 0 for an unknown name, and hotKeyId never hands out 0, so an activation
        // for a name this object did not register is dropped.
        if (const quint32 id = FIds.value(name))
            emit hotKeyPressed(id);
    });
    connect(FPortal.get(), &PortalShortcuts::boundShortcuts, this, [this](const QMap<QString, QString>& triggers) {
        // Only names registered here are reported, each with its id. For example, registered names
        // "a" (id 1) and "b" (id 2) with triggers {a: "CTRL+X"} give bound {1: "CTRL+X"} and
        // missing [2].
        QMap<quint32, QString> bound;
        QList<quint32> missing;
        for (const QString& name : std::as_const(FRegistered)) {
            const quint32 id = FIds.value(name);
            if (triggers.contains(name))
                bound.insert(id, triggers.value(name));
            else
                missing.append(id);
        }
        emit hotKeysBound(bound, missing);
    });
    // The keyboard is made at construction, so clients have taken up the seat's new keyboard
    // before the first paste chord arrives.
    if (canSimulatePaste())
        FDesktop->prepareKeyboard();
    // Built only when our own connection succeeded; otherwise FToplevels stays null and
    // foregroundAppId returns empty.
    if (FDesktop->connected())
        FToplevels = std::make_unique<WaylandToplevels>(FDesktop->displayName());
    // Exactly one source feeds clipboardChanged. Data-control's signal never fires for our own
    // writes, which is why writeClipboard and clearClipboard emit it themselves. Primary-selection
    // changes are not forwarded by either path.
    if (dataControl()) {
        connect(FDesktop.get(), &WaylandDesktop::selectionChanged, this, [this](WaylandDesktop::Selection which) {
            if (which == WaylandDesktop::Clipboard)
                emit clipboardChanged();
        });
    } else if (qGuiApp) {
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                emit clipboardChanged();
        });
    }
}

WaylandPlatform::~WaylandPlatform() = default;

bool WaylandPlatform::dataControl() const {
    return FDesktop->canWatch();
}

// Ids are handed out as 1, 2, 3 in first-seen order and are never reused. For example, the first
// new name gets FIds.size() 0 + 1 = 1, and asking for it again returns 1. An empty name gives 0,
// meaning no key.
quint32 WaylandPlatform::hotKeyId(const QString& name) {
    if (name.isEmpty())
        return 0;
    auto it = FIds.constFind(name);
    if (it != FIds.constEnd())
        return *it;
    const quint32 id = quint32(FIds.size() + 1);
    FIds.insert(name, id);
    return id;
}

bool WaylandPlatform::registerHotKey(quint32 id, int modifiers, int key) {
    // A reverse lookup that yields an empty name for an id not handed out by hotKeyId, which makes
    // registration fail.
    const QString name = FIds.key(id);
    const QString trigger = PortalTrigger(modifiers, key);
    // Without the portal a Wayland client cannot have keys for the whole desktop;
    // the desktop-shortcut commands stand in.
    if (name.isEmpty() || trigger.isEmpty() || !FPortal->available())
        return false;
    // The description must be set before registering to reach the portal; a later
    // setHotKeyDescription call does not rebind.
    if (!FPortal->bind(name, trigger, FDescriptions.value(id)))
        return false;
    // Added once only, so re-registering with a new trigger keeps the name's place in the
    // boundShortcuts report.
    if (!FRegistered.contains(name))
        FRegistered.append(name);
    return true;
}

void WaylandPlatform::setHotKeyDescription(quint32 id, const QString& text) {
    FDescriptions.insert(id, text);
}

void WaylandPlatform::unregisterHotKey(quint32 id) {
    const QString name = FIds.key(id);
    if (!name.isEmpty()) {
        FPortal->unbind(name);
        FRegistered.removeAll(name);
    }
}

QString WaylandPlatform::clipboardText() {
    if (dataControl())
        return FDesktop->readText(WaylandDesktop::Clipboard);
    const QMimeData* data = qGuiApp ? QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) : nullptr;
    return data && data->hasText() ? data->text() : QString();
}

bool WaylandPlatform::clipboardHasText() {
    if (dataControl()) {
        // When another client holds the clipboard, the offered type list answers without a
        // transfer. When it is ours or unknown, offeredTypes is empty, so the text is read
        // instead.
        if (FDesktop->ownedByOther(WaylandDesktop::Clipboard))
            return hasTextType(FDesktop->offeredTypes(WaylandDesktop::Clipboard));
        return !FDesktop->readText(WaylandDesktop::Clipboard).isEmpty();
    }
    const QMimeData* data = qGuiApp ? QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) : nullptr;
    return data && data->hasText();
}

bool WaylandPlatform::clipboardOwnedByOther() {
    if (dataControl())
        return FDesktop->ownedByOther(WaylandDesktop::Clipboard);
    // Under Qt, the clipboard counts as owned by another client only when we do not own it and it
    // holds text.
    return qGuiApp && !QGuiApplication::clipboard()->ownsClipboard() && clipboardHasText();
}

void WaylandPlatform::setClipboardText(const QString& text) {
    writeClipboard(text, false);
}

void WaylandPlatform::putSecretText(const QString& text) {
    writeClipboard(text, true);
}

void WaylandPlatform::writeClipboard(const QString& text, bool secret) {
    if (dataControl()) {
        const QByteArray utf8 = text.toUtf8();
        // Every text name gets the same UTF-8 bytes, except STRING, which gets Latin-1, so
        // characters outside Latin-1 do not survive in that type.
        WaylandDesktop::Contents contents{{"text/plain;charset=utf-8", utf8},
                                          {"text/plain", utf8},
                                          {"UTF8_STRING", utf8},
                                          {"TEXT", utf8},
                                          {"STRING", text.toLatin1()}};
        // As password managers mark theirs: clipboard tools leave it out of their history.
        if (secret)
            contents.append(qMakePair(QByteArray("x-kde-passwordManagerHint"), QByteArray("secret")));
        FDesktop->write(WaylandDesktop::Clipboard, contents);
        // The compositor's echo is not announced; our own change is, here and now.
        emit clipboardChanged();
        return;
    }
    if (qGuiApp)
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void WaylandPlatform::clearClipboard() {
    if (dataControl()) {
        // Empty contents clear the selection; the change is then announced here, as with writes.
        FDesktop->write(WaylandDesktop::Clipboard, {});
        emit clipboardChanged();
        return;
    }
    if (qGuiApp)
        QGuiApplication::clipboard()->setMimeData(new QMimeData, QClipboard::Clipboard);
}

bool WaylandPlatform::clipboardIsSecret() {
    // Only another client's offer is checked. The type list is consulted first, so no transfer is
    // made when the hint is absent. trimmed() tolerates a trailing newline after "secret".
    if (!dataControl() || !FDesktop->ownedByOther(WaylandDesktop::Clipboard) ||
        !FDesktop->offeredTypes(WaylandDesktop::Clipboard).contains(kSecretHint))
        return false;
    return FDesktop->read(WaylandDesktop::Clipboard, kSecretHint).trimmed() == "secret";
}

bool WaylandPlatform::selectionIsSecret() {
    // Unlike the clipboard check, this also needs the compositor's primary-selection support,
    // through readsSelectionDirectly.
    if (!readsSelectionDirectly() || !FDesktop->ownedByOther(WaylandDesktop::Primary) ||
        !FDesktop->offeredTypes(WaylandDesktop::Primary).contains(kSecretHint))
        return false;
    return FDesktop->read(WaylandDesktop::Primary, kSecretHint).trimmed() == "secret";
}

QByteArray WaylandPlatform::clipboardOwnerKey() {
    // Data-control does not name the owner; the types it offers are what tells one
    // program's copies from another's.
    if (!dataControl() || !FDesktop->ownedByOther(WaylandDesktop::Clipboard))
        return {};
    // For example, an owner offering text/plain and UTF8_STRING gives "text/plain\nUTF8_STRING".
    // The key is empty when we hold the clipboard or there is no data-control.
    return FDesktop->offeredTypes(WaylandDesktop::Clipboard).join('\n');
}

bool WaylandPlatform::simulateCopy() {
    return FDesktop->sendControlChord(XKB_KEY_c);
}

bool WaylandPlatform::simulatePaste() {
    return FDesktop->sendControlChord(XKB_KEY_v);
}

bool WaylandPlatform::sendPaste(PasteKeys keys) {
    switch (keys) {
    case PasteKeys::CtrlV:
        return FDesktop->sendChord(XKB_KEY_v, true, false);
    case PasteKeys::CtrlShiftV:
        return FDesktop->sendChord(XKB_KEY_v, true, true); // the key of v, with Shift held
    case PasteKeys::ShiftInsert:
        return FDesktop->sendChord(XKB_KEY_Insert, false, true);
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

bool WaylandPlatform::hasGlobalHotKeys() {
    return FPortal->available();
}

bool WaylandPlatform::canSimulatePaste() {
    // Both the virtual-keyboard manager and a seat must be advertised; prepareKeyboard and the
    // chords depend on both.
    return FDesktop->globals().virtualKeyboard && FDesktop->globals().seat;
}

bool WaylandPlatform::readsSelectionDirectly() {
    return dataControl() && FDesktop->globals().primarySelection();
}

QString WaylandPlatform::selectionText() {
    return readsSelectionDirectly() ? FDesktop->readText(WaylandDesktop::Primary) : QString();
}

QString WaylandPlatform::foregroundAppId() {
    return FToplevels ? FToplevels->activeAppId() : QString();
}

Platform::DesktopGap WaylandPlatform::desktopGap() {
    // Decided from the advertised globals together with the desktop name in XDG_CURRENT_DESKTOP.
    return DecideDesktopGap(FDesktop->globals(), qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}
