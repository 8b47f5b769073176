/*
 * Turns a menu table into live QActions once, then restyles them by position on each apply(). The
 * constructor walks the table in order. An item becomes a submenu if some other item names it as
 * parent. Otherwise it becomes a separator or a plain action that emits triggered with its name.
 * apply() later sets visibility, caption, enabled and check state by index.
 */
#include "app/windows/MenuBinder.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

MenuBinder::MenuBinder(QMenu* menu, const QList<MenuItemView>& items, QObject* parent)
    : QObject(parent), FMenu(menu) {
    QHash<QString, QMenu*> submenus;
    QHash<QString, QActionGroup*> groups;
    auto isParent = [&](const QString& name) {
        for (const MenuItemView& other : items)
            if (other.parent == name)
                return true;
        return false;
    };
    for (const MenuItemView& item : items) {
        // A parent must come earlier in the table, because an unknown parent name falls back to
        // the top menu.
        QMenu* owner = item.parent.isEmpty() ? menu : submenus.value(item.parent, menu);
        QAction* action = nullptr;
        if (item.separator) {
            action = owner->addSeparator();
        } else if (isParent(item.name)) {
            QMenu* sub = owner->addMenu(item.caption);
            sub->setObjectName(item.name);
            submenus.insert(item.name, sub);
            action = sub->menuAction();
        } else {
            action = owner->addAction(item.caption);
            action->setCheckable(item.checkable || item.radio);
            if (item.radio) {
                // There is one exclusive group per parent name, so radio items of one submenu
                // exclude each other, and top-level radio items share the group under the empty
                // name.
                QActionGroup*& group = groups[item.parent];
                if (!group)
                    group = new QActionGroup(this);
                group->addAction(action);
            }
            const QString name = item.name;
            connect(action, &QAction::triggered, this, [this, name] { emit triggered(name); });
        }
        if (!item.separator) {
            action->setObjectName(item.name);
            action->setData(item.tag);
            FByName.insert(item.name, action);
        }
        // Separators are stored here too, so index i still matches table row i in apply().
        FActions.append(action);
    }
    apply(items);
}

void MenuBinder::apply(const QList<MenuItemView>& items) {
    // A shorter or longer list is applied only as far as both lengths reach.
    for (qsizetype i = 0; i < items.size() && i < FActions.size(); ++i) {
        const MenuItemView& item = items[i];
        QAction* action = FActions[i];
        action->setVisible(item.visible);
        if (item.separator)
            continue;
        action->setText(item.caption);
        action->setEnabled(item.enabled);
        if (action->isCheckable())
            action->setChecked(item.checked);
    }
}
