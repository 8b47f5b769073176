#pragma once

#include "app/MenuRules.h"

#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>

class MenuBinder;
class QMenu;
class QSystemTrayIcon;

// The tray icon and its menu (pmTray). The icon exists only when the desktop has a
// tray; without one the window keeps itself reachable (see CloseButtonAction).
class MainTray : public QObject {
    Q_OBJECT
public:
    // `available` is asked once; `state` and `text` each time the menu opens.
    MainTray(bool available, const QIcon& icon, std::function<MenuState()> state, LangLookup text,
             QObject* parent = nullptr);
    ~MainTray() override;

    bool available() const { return FAvailable; }
    // Shown in normal mode, hidden in docking mode.
    void setShown(bool on);
    bool shown() const;
    void setToolTip(const QString& text);
    QString toolTip() const { return FToolTip; }
    // Asked again each time the tooltip is about to show, so that it never shows a
    // state the idle refresh has not caught up with yet.
    void setToolTipSource(std::function<QString()> source) { FToolTipSource = std::move(source); }

    QMenu* menu() const { return FMenu.get(); }
    MenuBinder& items() const { return *FBinder; }
    // Re-evaluates the menu as its opening does (also for tests).
    void refreshMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void clicked();
    void itemTriggered(const QString& name);
    // Emitted after the menu was refreshed, for the captions that need more than the table.
    void menuRefreshed();

private:
    bool FAvailable;
    std::function<MenuState()> FState;
    LangLookup FText;
    std::unique_ptr<QMenu> FMenu;
    MenuBinder* FBinder = nullptr;
    QSystemTrayIcon* FIcon = nullptr;
    QString FToolTip;
    std::function<QString()> FToolTipSource;
};
