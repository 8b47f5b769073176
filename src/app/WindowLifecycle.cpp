/*
 * Reads, repairs and writes the main window's settings in the configuration table: first-start
 * values for the installation id and server address, the opening geometry, the geometry kept at
 * close, the start counters and the search history table. intProp and boolProp read a property,
 * and when its value cannot be converted they write the fallback back, so the next read succeeds.
 * Every function works only on the table it is given.
 */
#include "app/WindowLifecycle.h"

#include "app/Global.h"
#include "config/Config.h"
#include "crypto/BuiltinSettings.h"
#include "store/TDataTable.h"

namespace {

int intProp(TDataTable& config, int index, int fallback) {
    try {
        return config.Props(index)->Value();
    } catch (const ConvertError&) {
        config.Props(index)->SetValue(fallback);
        return fallback;
    }
}

bool boolProp(TDataTable& config, int index, bool fallback) {
    try {
        return config.Props(index)->AsBool();
    } catch (const ConvertError&) {
        config.Props(index)->SetAsBool(fallback);
        return fallback;
    }
}

} // namespace

void EnsureInstallationId(TDataTable& config, const QDate& today, const QString& programVersion) {
    if (!config.Props(cpInstallationId)->Text().isEmpty())
        return;
    const QString version = programVersion.left(6).remove(QLatin1Char('.'));
    config.Props(cpInstallationId)
        ->SetText(config.Props(cpLanguage)->Text() + QLatin1Char('-') + version + QLatin1Char('-') +
                  today.toString(QStringLiteral("yyMMdd")));
}

void EnsureServerAddress(TDataTable& config) {
    if (!config.Props(cpServerAddress)->Text().isEmpty())
        return;
    // The update server is set from the server address only here, when that address was empty.
    config.Props(cpServerAddress)->SetText(QString::fromUtf16(kServerBaseAddress));
    config.Props(cpUpdateServer)->SetText(config.Props(cpServerAddress)->Text());
}

WindowPlacement PlaceWindow(TDataTable& config, const QSize& screen) {
    // Both are read (and repaired) up front: an unreadable one counts as "not placed".
    int left = intProp(config, cpWindowLeft, -1);
    int top = intProp(config, cpWindowTop, -1);
    auto centre = [&](int width, int height) {
        left = (screen.width() - width) / 2;
        top = (screen.height() - height) / 2;
        config.Props(cpWindowLeft)->SetValue(left);
        config.Props(cpWindowTop)->SetValue(top);
    };
    // -1 for both marks a first start or two unreadable values. The window is then centred at the
    // default size: on a 1920-wide screen, a width of 800 gives left (1920 - 800) / 2 = 560.
    if (left == -1 && top == -1) {
        centre(DefaultWindowWidth, DefaultWindowHeight);
        config.Props(cpWindowWidth)->SetValue(DefaultWindowWidth);
        config.Props(cpWindowHeight)->SetValue(DefaultWindowHeight);
    }
    WindowPlacement placement;
    if (boolProp(config, cpRememberWindow, true)) {
        const int width = intProp(config, cpWindowWidth, DefaultWindowWidth);
        const int height = intProp(config, cpWindowHeight, DefaultWindowHeight);
        // State 2 is what StoreWindow writes for a maximised window. Its normal geometry is
        // centred again with the remembered size.
        placement.maximised = intProp(config, cpWindowState, 0) == 2;
        if (placement.maximised)
            centre(width, height);
        placement.geometry = QRect(left, top, width, height);
    } else {
        // Without remembering, only a 0,0 position is centred again, and the size is always the
        // default.
        if (left == 0 && top == 0)
            centre(DefaultWindowWidth, DefaultWindowHeight);
        placement.geometry = QRect(left, top, DefaultWindowWidth, DefaultWindowHeight);
    }
    return placement;
}

void StoreWindow(TDataTable& config, const QRect& normal, bool maximised, int rememberedHeight,
                 int activePage) {
    config.Props(cpActivePage)->SetValue(activePage);
    config.Props(cpWindowState)->SetValue(maximised ? 2 : 0);
    // Negative positions are stored as 0, so the -1 first-start mark is never written back here.
    config.Props(cpWindowLeft)->SetValue(qMax(0, normal.left()));
    config.Props(cpWindowTop)->SetValue(qMax(0, normal.top()));
    if (maximised) {
        // While maximised, the default size is stored in place of the normal geometry's size.
        config.Props(cpWindowWidth)->SetValue(DefaultWindowWidth);
        config.Props(cpWindowHeight)->SetValue(DefaultWindowHeight);
    } else {
        config.Props(cpWindowWidth)->SetValue(normal.width());
        config.Props(cpWindowHeight)->SetValue(rememberedHeight);
    }
}

void CountStart(TDataTable& config, const DateTimeFormat& format, const QDate& today) {
    // Days used grows only when the stored date does not parse to today, so several starts on one
    // day count as one day.
    if (format.parseDate(config.Props(cpLastStartDate)->Text(), today) != today) {
        config.Props(cpDaysUsed)->SetValue(intProp(config, cpDaysUsed, 0) + 1);
        config.Props(cpLastStartDate)->SetText(format.formatDate(today));
    }
    config.Props(cpStartCount)->SetValue(intProp(config, cpStartCount, 0) + 1);
}

std::unique_ptr<TDataTable> LoadSearchTable(const QString& dataFolder, const QString& installationKey) {
    auto table = std::make_unique<TDataTable>(installationKey, ByteSet());
    bool readable = false;
    // Any exception while loading counts the same as an unreadable file.
    try {
        readable = table->Load(dataFolder + QStringLiteral("Search.dat"));
    } catch (const std::exception&) {
    }
    if (!readable) {
        // A history that is there but cannot be read is never saved over.
        table->Clear();
        table->SetFileName(QString());
    }
    if (table->ItemCount() == 0) {
        // A new or emptied history gets 15 blank rows and is marked as changed.
        table->AddEmptyItem(15);
        table->SetDataChanged(true);
    }
    return table;
}
