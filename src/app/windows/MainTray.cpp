/*
 * Builds the tray menu from TrayMenuItems through a MenuBinder, and a QSystemTrayIcon that shares
 * that menu only when a tray is available. Each time the menu is about to open, it is re-evaluated
 * from the state and text callbacks, and then menuRefreshed is emitted. The tooltip is cached in
 * FToolTip and, when the icon gets a tooltip event, fetched again from the tooltip source.
 */
#include "app/windows/MainTray.h"

#include "app/windows/MenuBinder.h"

#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>

MainTray::MainTray(bool available, const QIcon& icon, std::function<MenuState()> state, LangLookup text,
                   QObject* parent)
    : QObject(parent), FAvailable(available), FState(std::move(state)), FText(std::move(text)),
      FMenu(std::make_unique<QMenu>()) {
    FMenu->setObjectName(QStringLiteral("pmTray"));
    FBinder = new MenuBinder(FMenu.get(), TrayMenuItems(FState(), FText), this);
    connect(FBinder, &MenuBinder::triggered, this, &MainTray::itemTriggered);
    connect(FMenu.get(), &QMenu::aboutToShow, this, &MainTray::refreshMenu);
    // Without a tray the menu and binder still exist, so items() and menu() stay usable, and every
    // icon call below does nothing.
    if (!FAvailable)
        return;
    FIcon = new QSystemTrayIcon(icon, this);
    FIcon->setContextMenu(FMenu.get());
    // The X11 tray widget hands its tooltip event to the icon before it shows its text.
    FIcon->installEventFilter(this);
    connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Context-menu and middle-click activations are ignored.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit clicked();
    });
}

MainTray::~MainTray() {
    // The icon goes before the menu it points at.
    delete FIcon;
    FIcon = nullptr;
}

void MainTray::setShown(bool on) {
    if (FIcon)
        FIcon->setVisible(on);
}

bool MainTray::shown() const {
    return FIcon && FIcon->isVisible();
}

void MainTray::setToolTip(const QString& text) {
    // Setting the same text again is skipped, and the text is kept even without an icon.
    if (text == FToolTip)
        return;
    FToolTip = text;
    if (FIcon)
        FIcon->setToolTip(text);
}

bool MainTray::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FIcon && event->type() == QEvent::ToolTip && FToolTipSource)
        setToolTip(FToolTipSource());
    return QObject::eventFilter(watched, event);
}

void MainTray::refreshMenu() {
    FBinder->apply(TrayMenuItems(FState(), FText));
    emit menuRefreshed();
}
