#include "app/WindowLifecycle.h"

#include "app/Global.h"
#include "store/BuiltinSettings.h"
#include "store/DataTable.h"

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
    if (!config.Props(39)->Text().isEmpty())
        return;
    const QString version = programVersion.left(6).remove(QLatin1Char('.'));
    config.Props(39)->SetText(config.Props(1)->Text() + QLatin1Char('-') + version + QLatin1Char('-') +
                              today.toString(QStringLiteral("yyMMdd")));
}

void EnsureServerAddress(TDataTable& config) {
    if (!config.Props(17)->Text().isEmpty())
        return;
    config.Props(17)->SetText(QString::fromUtf16(kServerBaseAddress));
    config.Props(24)->SetText(config.Props(17)->Text());
}

WindowPlacement PlaceWindow(TDataTable& config, const QSize& screen) {
    auto centre = [&]() {
        config.Props(11)->SetValue((screen.width() - DefaultWindowWidth) / 2);
        config.Props(12)->SetValue((screen.height() - DefaultWindowHeight) / 2);
    };
    if (intProp(config, 11, -1) == -1 && intProp(config, 12, -1) == -1) {
        centre();
        config.Props(13)->SetValue(DefaultWindowWidth);
        config.Props(14)->SetValue(DefaultWindowHeight);
    }
    WindowPlacement placement;
    if (boolProp(config, 7, true)) {
        const int width = intProp(config, 13, DefaultWindowWidth);
        const int height = intProp(config, 14, DefaultWindowHeight);
        placement.maximised = intProp(config, 15, 0) == 2;
        if (placement.maximised) {
            config.Props(11)->SetValue((screen.width() - width) / 2);
            config.Props(12)->SetValue((screen.height() - height) / 2);
        }
        placement.geometry = QRect(config.Props(11)->Value(), config.Props(12)->Value(), width, height);
    } else {
        if (config.Props(11)->Value() == 0 && config.Props(12)->Value() == 0)
            centre();
        placement.geometry = QRect(config.Props(11)->Value(), config.Props(12)->Value(), DefaultWindowWidth,
                                   DefaultWindowHeight);
    }
    return placement;
}

void StoreWindow(TDataTable& config, const QRect& normal, bool maximised, int rememberedHeight,
                 int activePage) {
    config.Props(19)->SetValue(activePage);
    config.Props(15)->SetValue(maximised ? 2 : 0);
    config.Props(11)->SetValue(qMax(0, normal.left()));
    config.Props(12)->SetValue(qMax(0, normal.top()));
    if (maximised) {
        config.Props(13)->SetValue(DefaultWindowWidth);
        config.Props(14)->SetValue(DefaultWindowHeight);
    } else {
        config.Props(13)->SetValue(normal.width());
        config.Props(14)->SetValue(rememberedHeight);
    }
}

void CountStart(TDataTable& config, const DateTimeFormat& format, const QDate& today) {
    if (format.parseDate(config.Props(51)->Text(), today) != today) {
        config.Props(53)->SetValue(intProp(config, 53, 0) + 1);
        config.Props(51)->SetText(format.formatDate(today));
    }
    config.Props(54)->SetValue(intProp(config, 54, 0) + 1);
}

std::unique_ptr<TDataTable> LoadSearchTable(const QString& dataFolder, const QString& installationKey) {
    auto table = std::make_unique<TDataTable>(installationKey, ByteSet());
    try {
        table->Load(dataFolder + QStringLiteral("Search.dat"));
    } catch (const std::exception&) {
        table->Clear();
        table->SetFileName(dataFolder + QStringLiteral("Search.dat"));
    }
    if (table->ItemCount() == 0) {
        table->AddEmptyItem(15);
        table->SetDataChanged(true);
    }
    return table;
}
