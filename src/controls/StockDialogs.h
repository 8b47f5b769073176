#pragma once

#include <QString>

class QWidget;

// The plain dialogs Qt already has, with the program's choices made once.

// A modal information box; an empty caption stands for the application name.
void ShowInfo(const QString& text, const QString& caption = QString());

// A folder chooser; the chosen folder, or empty. Qt's own dialog, because the desktop's
// portal dialog cannot be answered in tests and differs between desktops.
QString BrowseForFolder(QWidget* owner, const QString& title);
