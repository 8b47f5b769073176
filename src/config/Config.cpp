#include "config/Config.h"

#include "config/Language.h"
#include "crypto/BuiltinSettings.h"
#include "crypto/CrypUtils.h"
#include "store/DataTable.h"
#include "util/FileUtils.h"
#include "util/FourDigitYear.h"
#include "util/StrUtils.h"

#include <QFileInfo>

namespace {

std::unique_ptr<TDataTable> newConfigTable() {
    return std::make_unique<TDataTable>(QString(), ByteSet());
}

// Loads a configuration file; null when it cannot be read at all.
std::unique_ptr<TDataTable> loadConfigFile(const QString& path) {
    auto table = newConfigTable();
    try {
        table->Load(path);
    } catch (const std::exception&) {
        return nullptr;
    }
    return table;
}

// Module cells are read without checks everywhere, so a hand-edited file missing some
// gets them back empty.
void fillRows(TDataTable& table) {
    if (table.ItemCount() < ConfigRowCount)
        table.AddEmptyItem(ConfigRowCount - table.ItemCount());
    for (int r = 0; r < ConfigRowCount; ++r) {
        TRow* row = table.Items(r);
        while (row->ItemCount() < ConfigCellCount)
            row->AddItem(QString());
    }
}

bool whole(const TDataTable* table) {
    return table && table->PropCount() >= ConfigPropCount;
}

bool looksLikeKey(const QString& key) {
    if (key.size() != 8)
        return false;
    for (const QChar c : key)
        if (!(c.isDigit() || (c.unicode() < 128 && c.isLetter())))
            return false;
    return true;
}

// Installation key and password digest of a damaged table, when it still holds them.
void salvage(const TDataTable* table, QString& key, QString& digest) {
    if (!table || !key.isEmpty() || table->PropCount() <= cpInstallationKey)
        return;
    const QString candidate = table->Props(cpInstallationKey)->Text();
    if (!looksLikeKey(candidate))
        return;
    key = candidate;
    const QString storedDigest = table->Props(cpPasswordDigest)->Text();
    if (storedDigest.size() == 40)
        digest = storedDigest;
}

} // namespace

ConfigOpenResult OpenConfig(const QString& dataFolder, bool chinese) {
    const QString dbPath = dataFolder + QStringLiteral("Config.db");
    const QString fstPath = dataFolder + QStringLiteral("Config.fst");
    ConfigOpenResult result;

    const bool dbExists = QFileInfo::exists(dbPath);
    std::unique_ptr<TDataTable> db = dbExists ? loadConfigFile(dbPath) : nullptr;
    if (whole(db.get())) {
        fillRows(*db);
        result.table = std::move(db);
        result.origin = ConfigOrigin::Loaded;
        return result;
    }

    // Short, unreadable or missing: the safety copy keeps the installation key that
    // every note table is keyed with, so it comes first.
    std::unique_ptr<TDataTable> fst = QFileInfo::exists(fstPath) ? loadConfigFile(fstPath) : nullptr;
    if (whole(fst.get()) && CopyFileAtomic(fstPath, dbPath)) {
        auto again = loadConfigFile(dbPath);
        if (whole(again.get())) {
            fillRows(*again);
            result.table = std::move(again);
            result.origin = ConfigOrigin::RestoredFromCopy;
            return result;
        }
    }

    if (dbExists) {
        // Keep the damaged file for inspection and whatever it still knows.
        CopyFileAtomic(dbPath, dbPath + QStringLiteral(".bad"));
        salvage(db.get(), result.keptKey, result.keptDigest);
        salvage(fst.get(), result.keptKey, result.keptDigest);
        result.origin = ConfigOrigin::Rebuilt;
    } else {
        result.origin = ConfigOrigin::New;
    }

    auto table = newConfigTable();
    table->SetFileName(dbPath);
    table->Init(ConfigRowCount, ConfigCellCount);
    table->SetPropCount(ConfigPropCount);
    table->Props(cpVersion)->SetValue(10);
    table->Props(cpLanguage)->SetValue(chinese ? LangChinese : LangEnglish);
    result.table = std::move(table);
    return result;
}

DateTimeFormat FormatFromConfig(TDataTable& config) {
    const QString separator = config.Props(cpDateSeparator)->Text();
    // Older first starts kept a locale's two-digit year; dates written that way still read.
    return DateTimeFormat(WithFourDigitYear(config.Props(cpShortDateFormat)->Text()),
                          separator.isEmpty() ? QChar(QLatin1Char('/')) : separator.at(0));
}

bool WriteFirstStartValues(TDataTable& config, const QString& dataFolder, const DateTimeFormat& format,
                           const QDate& today, const QString& installationKey,
                           const QString& passwordDigest) {
    config.Props(cpShortDateFormat)->SetText(format.shortDateFormat());
    config.Props(cpDateSeparator)->SetText(QString(format.dateSeparator()));
    config.Props(cpTransparency)->SetAsBool(false);
    config.Props(cpAlpha)->SetValue(230);
    config.Props(cpRememberWindow)->SetAsBool(true);
    config.Props(cpLockDelay)->SetValue(2);
    config.Props(cpWindowLeft)->SetValue(-1);
    config.Props(cpWindowTop)->SetValue(-1);
    config.Props(cpReportHotKeyConflicts)->SetAsBool(true);
    config.Props(cpInstallationKey)->SetText(installationKey.isEmpty() ? RandomText(8) : installationKey);
    config.Props(cpPasswordDigest)
        ->SetText(
            passwordDigest.isEmpty()
                ? HashToHex(config.Props(cpInstallationKey)->Text() + QString::fromUtf16(kFactoryPassword), 2)
                : passwordDigest);
    config.Props(cpFirstStartDate)->SetText(format.formatDate(today));
    config.Props(cpLastStartDate)->SetText(config.Props(cpFirstStartDate)->Text());
    config.Props(cpDaysUsed)->SetValue(1);

    TRow* text = config.Items(mnText);
    const bool chineseFont = config.Props(cpLanguage)->Value() == LangChinese;
    text->Items(tcEditorFont)->SetText(chineseFont ? QStringLiteral("微软雅黑") : QStringLiteral("Tahoma"));
    text->Items(tcEditorFontSize)->SetValue(chineseFont ? 10 : 11);
    text->Items(tcWatchClipboard)->SetAsBool(false);
    text->Items(tcColumnWidths)->SetText(QStringLiteral("12.0"));
    text->Items(tcEditorLeft)->SetValue(-100);
    text->Items(tcEditorTop)->SetValue(-100);
    text->Items(tcCategoryWidth)->SetValue(150);

    const QString dbPath = dataFolder + QStringLiteral("Config.db");
    bool saved = false;
    try {
        saved = config.SaveAs(dbPath);
    } catch (const std::exception&) {
        saved = false;
    }
    return saved && CopyFileAtomic(dbPath, dataFolder + QStringLiteral("Config.fst"));
}

void UpgradeConfig(TDataTable& config, const DateTimeFormat& format, const QDate& today) {
    // A version that is not a number is taken as the oldest, so every upgrade runs.
    try {
        config.Props(cpVersion)->Value();
    } catch (const ConvertError&) {
        config.Props(cpVersion)->SetValue(0);
    }
    if (config.Props(cpVersion)->Value() < 12) {
        config.Props(cpUnused6)->SetValue(160);
        config.Props(cpDockHiddenHeight)->SetValue(130);
        config.Props(cpVersion)->SetValue(12);
    }
    if (config.Props(cpVersion)->Value() < 13) {
        for (const int retired : {cpRetired22, cpRetired23, cpRetired27, cpRetired52})
            config.Props(retired)->SetText(QString());
        config.Props(cpVersion)->SetValue(13);
    }
    if (config.Props(cpVersion)->Value() < 16) {
        config.Props(cpBackupInterval)->SetValue(15);
        config.Props(cpLastBackup)->SetText(format.formatDate(today));
        config.Props(cpVersion)->SetValue(16);
    }
}
