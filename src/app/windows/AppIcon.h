#pragma once

#include <QIcon>

// The program's icon (title bar, tray, About box), drawn rather than shipped as a
// picture so that it stays sharp at every size the desktop asks for.
QIcon AppIcon();
