#pragma once

#include "app/Global.h"
#include "util/DateTimeFormat.h"

#include <QDate>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

class TDataTable;

// The main window's bookkeeping in the configuration, apart from any widget.

// Property 39 when empty: language, "-", version digits, "-", yyMMdd.
void EnsureInstallationId(TDataTable& config, const QDate& today,
                          const QString& programVersion = ProgramVersion);
// Properties 17 and 24 when 17 is empty: the built-in server address.
void EnsureServerAddress(TDataTable& config);

struct WindowPlacement {
    QRect geometry;
    bool maximised = false;
};
// Where the window opens, from properties 7 and 11 to 15 (updating them on a first start
// or when a maximised window is centred again).
WindowPlacement PlaceWindow(TDataTable& config, const QSize& screen);

// Properties 11 to 15 and 19 from the window as it is now. `normal` is the window's
// geometry when not maximised; `rememberedHeight` its height before any docking collapse.
void StoreWindow(TDataTable& config, const QRect& normal, bool maximised, int rememberedHeight,
                 int activePage);

// Property 53 (days used) and 51 (last day) when the program was not yet started today,
// and property 54 (starts) always.
void CountStart(TDataTable& config, const DateTimeFormat& format, const QDate& today);

// The search history, keyed with the installation key; 15 empty rows when new or empty.
// One that cannot be read is kept in memory only.
std::unique_ptr<TDataTable> LoadSearchTable(const QString& dataFolder, const QString& installationKey);
