#pragma once

#include "app/MenuRules.h"

#include <QHash>
#include <QList>
#include <QObject>

class QAction;
class QActionGroup;
class QMenu;

// A QMenu built from a menu table (MainMenuItems, TrayMenuItems): one QAction per item,
// named after it, submenus as QMenus of the same name, radio items grouped per
// submenu. apply() takes a fresh evaluation of the same table each time the menu opens.
class MenuBinder : public QObject {
    Q_OBJECT
public:
    MenuBinder(QMenu* menu, const QList<MenuItemView>& items, QObject* parent = nullptr);

    // `items` must come from the same table as the constructor's.
    void apply(const QList<MenuItemView>& items);

    QAction* action(const QString& name) const { return FByName.value(name); }
    QMenu* menu() const { return FMenu; }

signals:
    // An item was chosen; for a check item its new check state is already set.
    void triggered(const QString& name);

private:
    QMenu* FMenu;
    QList<QAction*> FActions; // parallel to the table, separators included
    QHash<QString, QAction*> FByName;
};
