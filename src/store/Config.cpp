/*
 * Keeps the process-wide configuration and search tables, each owned by a function-local static
 * that the setters replace. OpenConfig loads Config.db, falls back to the Config.fst copy, and
 * otherwise builds an empty table, keeping a .bad copy and any installation key it can still read.
 * WriteFirstStartValues fills a fresh table, saves it and refreshes Config.fst; UpgradeConfig
 * lifts an older table by version steps held in Props(0).
 */
#include "store/Config.h"

#include "store/AtomicFile.h"
#include "store/BuiltinSettings.h"
#include "store/CrypUtils.h"
#include "store/DataTable.h"
#include "store/Language.h"
#include "store/StrUtils.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The table is created empty on first call and stays null until SetConfigTable fills it.
std::unique_ptr<TDataTable>& configTable() {
    static std::unique_ptr<TDataTable> table;
    return table;
}

std::unique_ptr<TDataTable>& searchTable() {
    static std::unique_ptr<TDataTable> table;
    return table;
}

std::unique_ptr<TDataTable> newConfigTable() {
    return std::make_unique<TDataTable>(QString(), ByteSet());
}

// Loads a configuration file; null when it cannot be read at all.
std::unique_ptr<TDataTable> loadConfigFile(const QString& path) {
    // A throwing Load gives null, so an unreadable file is handled like a missing one.
    auto table = newConfigTable();
    try {
        table->Load(path);
    } catch (const std::exception&) {
        return nullptr;
    }
    return table;
}

bool whole(const TDataTable* table) {
    // Null-safe: a table with fewer properties than ConfigPropCount counts as short.
    return table && table->PropCount() >= ConfigPropCount;
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool copyFile(const QString& from, const QString& to) {
    QFile f(from);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // readAll can return partial data without failing, so the device error is checked before the
    // copy is written atomically.
    return f.error() == QFileDevice::NoError && WriteFileAtomic(to, bytes);
}

// Exactly eight ASCII letters or digits: "a1B2c3D4" passes; "abc" or a word with "é" fails.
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
    // Does nothing once a key is held, so the first call wins; Props(32) only exists when more
    // than 32 properties were read.
    if (!table || !key.isEmpty() || table->PropCount() <= 32)
        return;
    const QString candidate = table->Props(32)->Text();
    if (!looksLikeKey(candidate))
        return;
    key = candidate;
    const QString storedDigest = table->Props(31)->Text();
    // The digest is kept only with a key and only when 40 characters long.
    if (storedDigest.size() == 40)
        digest = storedDigest;
}

} // namespace

TDataTable* ConfigTable() {
    return configTable().get();
}

void SetConfigTable(std::unique_ptr<TDataTable> table) {
    configTable() = std::move(table);
}

// Empty when no table has been set.
QString InstallationKey() {
    return ConfigTable() ? ConfigTable()->Props(32)->Text() : QString();
}

QString PasswordDigest() {
    return ConfigTable() ? ConfigTable()->Props(31)->Text() : QString();
}

TDataTable* SearchTable() {
    return searchTable().get();
}

void SetSearchTable(std::unique_ptr<TDataTable> table) {
    searchTable() = std::move(table);
}

DateTimeFormat& ProgramFormat() {
    static DateTimeFormat format;
    return format;
}

ConfigOpenResult OpenConfig(const QString& dataFolder, bool chinese) {
    const QString dbPath = dataFolder + QStringLiteral("Config.db");
    const QString fstPath = dataFolder + QStringLiteral("Config.fst");
    ConfigOpenResult result;

    const bool dbExists = QFileInfo::exists(dbPath);
    std::unique_ptr<TDataTable> db = dbExists ? loadConfigFile(dbPath) : nullptr;
    // A whole Config.db is used as it is, and Config.fst is not read.
    if (whole(db.get())) {
        result.table = std::move(db);
        result.origin = ConfigOrigin::Loaded;
        return result;
    }

    // Short, unreadable or missing: the safety copy keeps the installation key that
    // every note table is keyed with, so it comes first.
    std::unique_ptr<TDataTable> fst = QFileInfo::exists(fstPath) ? loadConfigFile(fstPath) : nullptr;
    // The copy is loaded again from Config.db, so the table returned is the one read from that
    // path.
    if (whole(fst.get()) && copyFile(fstPath, dbPath)) {
        auto again = loadConfigFile(dbPath);
        if (whole(again.get())) {
            result.table = std::move(again);
            result.origin = ConfigOrigin::RestoredFromCopy;
            return result;
        }
    }

    if (dbExists) {
        // Keep the damaged file for inspection and whatever it still knows.
        const QByteArray damaged = readBytes(dbPath);
        WriteFileAtomic(dbPath + QStringLiteral(".bad"), damaged);
        // Config.db is salvaged before Config.fst, so a key from the damaged main file wins.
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
    // Version 10 is below every step in UpgradeConfig, so a rebuilt table later runs through 12,
    // 13 and 16.
    table->Props(0)->SetValue(10);
    table->Props(1)->SetValue(chinese ? LangChinese : LangEnglish);
    result.table = std::move(table);
    return result;
}

DateTimeFormat FormatFromConfig(TDataTable& config) {
    // An empty separator falls back to '/'; only the first character of a longer one is used.
    const QString separator = config.Props(46)->Text();
    return DateTimeFormat(config.Props(45)->Text(),
                          separator.isEmpty() ? QChar(QLatin1Char('/')) : separator.at(0));
}

bool WriteFirstStartValues(TDataTable& config, const QString& dataFolder, const DateTimeFormat& format,
                           const QDate& today, const QString& installationKey,
                           const QString& passwordDigest) {
    config.Props(45)->SetText(format.shortDateFormat());
    config.Props(46)->SetText(QString(format.dateSeparator()));
    config.Props(8)->SetAsBool(false);
    config.Props(9)->SetValue(230);
    config.Props(7)->SetAsBool(true);
    config.Props(25)->SetValue(2);
    config.Props(11)->SetValue(-1);
    config.Props(12)->SetValue(-1);
    config.Props(4)->SetAsBool(true);
    // A salvaged key and digest are reused; otherwise a new random 8-character key is made and the
    // digest is the hash of that key joined with the factory password.
    config.Props(32)->SetText(installationKey.isEmpty() ? RandomText(8) : installationKey);
    config.Props(31)->SetText(
        passwordDigest.isEmpty()
            ? HashToHex(config.Props(32)->Text() + QString::fromUtf16(kFactoryPassword), 2)
            : passwordDigest);
    config.Props(50)->SetText(format.formatDate(today));
    config.Props(51)->SetText(config.Props(50)->Text());
    config.Props(53)->SetValue(1);

    TRow* text = config.Items(mnText);
    // Props(1) is the language OpenConfig set, choosing font and size.
    const bool chineseFont = config.Props(1)->Value() == LangChinese;
    text->Items(10)->SetText(chineseFont ? QStringLiteral("微软雅黑") : QStringLiteral("Tahoma"));
    text->Items(11)->SetValue(chineseFont ? 10 : 11);
    text->Items(2)->SetAsBool(false);
    text->Items(8)->SetText(QStringLiteral("12.0"));
    text->Items(15)->SetValue(-100);
    text->Items(16)->SetValue(-100);
    text->Items(6)->SetValue(150);

    const QString dbPath = dataFolder + QStringLiteral("Config.db");
    bool saved = false;
    try {
        // A throwing save counts as failure; true needs both the save and the refresh of
        // Config.fst.
        saved = config.SaveAs(dbPath);
    } catch (const std::exception&) {
        saved = false;
    }
    return saved && copyFile(dbPath, dataFolder + QStringLiteral("Config.fst"));
}

void UpgradeConfig(TDataTable& config, const DateTimeFormat& format, const QDate& today) {
    // A version that is not a number is taken as the oldest, so every upgrade runs.
    try {
        config.Props(0)->Value();
    } catch (const ConvertError&) {
        config.Props(0)->SetValue(0);
    }
    // Each step raises the version past itself, so a table at 13 runs only the last step and one
    // at 10 runs all three.
    if (config.Props(0)->Value() < 12) {
        config.Props(6)->SetValue(160);
        config.Props(5)->SetValue(130);
        config.Props(0)->SetValue(12);
    }
    if (config.Props(0)->Value() < 13) {
        for (const int retired : {22, 23, 27, 52})
            config.Props(retired)->SetText(QString());
        config.Props(0)->SetValue(13);
    }
    if (config.Props(0)->Value() < 16) {
        config.Props(16)->SetValue(15);
        config.Props(21)->SetText(format.formatDate(today));
        config.Props(0)->SetValue(16);
    }
}
