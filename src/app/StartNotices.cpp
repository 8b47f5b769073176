/*
 * Remembers shown notices as space-separated names in one configuration property; firstTime
 * appends a new name, and shown splits the property to find one.
 */
#include "app/StartNotices.h"

#include "config/Config.h"
#include "config/Configuration.h"

#include <QStringList>

bool StartNotices::shown(const QString& name) const {
    return FConfig.Text(cpNoticesShown).split(u' ', Qt::SkipEmptyParts).contains(name);
}

bool StartNotices::firstTime(const QString& name) {
    if (name.isEmpty() || shown(name))
        return false;
    QStringList names = FConfig.Text(cpNoticesShown).split(u' ', Qt::SkipEmptyParts);
    names.append(name);
    FConfig.SetText(cpNoticesShown, names.join(u' '));
    return true;
}
