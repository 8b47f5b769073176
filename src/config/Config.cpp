/*
 * Opens, repairs, fills and upgrades the settings table kept as Config.db, with Config.fst as its
 * safety copy. readConfigFile sorts each file into missing, unreadable, damaged or whole.
 * OpenConfig uses that and the NotesKeyCheck callbacks to choose between the loaded file, the
 * copy, a fresh table carrying a surviving installation key, or no table at all. RepairConfigKey
 * writes a given key into whichever table is whole. When the folder holds notes, a key goes in
 * only if it opens them, and a damaged Config.db is copied aside before it is replaced.
 */
#include "config/Config.h"

#include "config/Language.h"
#include "crypto/BuiltinSettings.h"
#include "crypto/CrypUtils.h"
#include "store/TDataTable.h"
#include "util/FileUtils.h"
#include "util/FourDigitYear.h"
#include "util/StrUtils.h"

#include <QFile>
#include <QFileInfo>

namespace {

std::unique_ptr<TDataTable> newConfigTable() {
    return std::make_unique<TDataTable>(QString(), ByteSet());
}

// Module cells are read without checks everywhere, so a hand-edited file missing some
// gets them back empty.
void fillRows(TDataTable& table) {
    // Adds rows up to ConfigRowCount and pads each of those rows to ConfigCellCount cells; extra
    // rows and cells stay as they are.
    if (table.ItemCount() < ConfigRowCount)
        table.AddEmptyItem(ConfigRowCount - table.ItemCount());
    for (int r = 0; r < ConfigRowCount; ++r) {
        TRow* row = table.Items(r);
        while (row->ItemCount() < ConfigCellCount)
            row->AddItem(QString());
    }
}

// Whole means every known property is present; a null table is not whole.
bool whole(const TDataTable* table) {
    return table && table->PropCount() >= ConfigPropCount;
}

// A file as found on disk. Unreadable is kept apart from damaged: a file the system
// will not hand over (permissions, an I/O error) may be whole, and must not be
// replaced on a guess.
struct ConfigFile {
    enum State { Missing, Unreadable, Damaged, Whole } state = Missing;
    std::unique_ptr<TDataTable> table; // what could be parsed; null for garbage
    QString reason;
};

// A dangling symbolic link is not Missing: it fails the open below and reads as Unreadable, so it
// is never overwritten.
ConfigFile readConfigFile(const QString& path) {
    ConfigFile file;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return file;
    // Opening once first tells a refusal by the system apart from content that does not parse.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        file.state = ConfigFile::Unreadable;
        file.reason = probe.errorString();
        return file;
    }
    probe.close();
    auto table = newConfigTable();
    try {
        if (!table->Load(path)) {
            file.state = ConfigFile::Unreadable;
            file.reason = QStringLiteral("read error");
            return file;
        }
    } catch (const std::exception&) {
        // A parse that throws leaves no table, so no key can be taken from it.
        file.state = ConfigFile::Damaged;
        return file;
    }
    // A table that parsed but has too few properties is Damaged but kept, so its key and digest
    // can still be read.
    file.state = whole(table.get()) ? ConfigFile::Whole : ConfigFile::Damaged;
    file.table = std::move(table);
    return file;
}

// Exactly 8 characters, each a digit or an ASCII letter; for example "ab12CD34" passes and
// "ab12CD3é" fails.
bool looksLikeKey(const QString& key) {
    if (key.size() != 8)
        return false;
    for (const QChar c : key)
        if (!(c.isDigit() || (c.unicode() < 128 && c.isLetter())))
            return false;
    return true;
}

// Installation key and password digest a table still holds, whole or damaged.
struct KeyAndDigest {
    QString key;
    QString digest;
};

// The key is empty when the table is null, too short, or holds no plausible key. The digest is
// taken only together with a key, and only when it is exactly 40 characters long.
KeyAndDigest keyOf(const TDataTable* table) {
    KeyAndDigest found;
    if (!table || table->PropCount() <= cpInstallationKey)
        return found;
    const QString key = table->Props(cpInstallationKey)->Text();
    if (!looksLikeKey(key))
        return found;
    found.key = key;
    const QString digest = table->Props(cpPasswordDigest)->Text();
    if (digest.size() == 40)
        found.digest = digest;
    return found;
}

// Version 10 with the chosen language and otherwise empty cells, so UpgradeConfig run on it takes
// every step.
std::unique_ptr<TDataTable> freshTable(const QString& dbPath, bool chinese) {
    auto table = newConfigTable();
    table->SetFileName(dbPath);
    table->Init(ConfigRowCount, ConfigCellCount);
    table->SetPropCount(ConfigPropCount);
    table->Props(cpVersion)->SetValue(10);
    table->Props(cpLanguage)->SetValue(chinese ? LangChinese : LangEnglish);
    return table;
}

QString firstStartDigest(const QString& key) {
    return HashToHex(key + QString::fromUtf16(kFactoryPassword), 2);
}

} // namespace

// Copies to name.bad, or name.bad1, name.bad2 and so on to the first name not taken (dangling
// links count as taken); empty when the copy fails.
QString KeepDamagedFile(const QString& fileName) {
    QString target = fileName + QStringLiteral(".bad");
    for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = fileName + QStringLiteral(".bad%1").arg(n);
    return CopyFileAtomic(fileName, target) ? target : QString();
}

// Tries in order: a whole Config.db; an unreadable one, returned without a table; a whole
// Config.fst whose key fits; the first fitting key in the damaged Config.db, then in Config.fst;
// with notes but no fitting key, NoKey; with no notes, a fresh table.
ConfigOpenResult OpenConfig(const QString& dataFolder, bool chinese, const NotesKeyCheck& notes) {
    const QString dbPath = dataFolder + QStringLiteral("Config.db");
    const QString fstPath = dataFolder + QStringLiteral("Config.fst");
    ConfigOpenResult result;

    ConfigFile db = readConfigFile(dbPath);
    // A whole file from another installation (copied over by mistake) is as good as
    // damaged: its key would leave every note unreadable, and the tables that did
    // not open with it would be set aside as damaged.
    if (db.state == ConfigFile::Whole && notes.holdsNotes && notes.holdsNotes() && notes.keyOpensNotes &&
        !notes.keyOpensNotes(db.table->PropCount() > cpInstallationKey
                                   ? db.table->Props(cpInstallationKey)->Text()
                                   : QString())) {
        // From here on this is handled exactly like a damaged file: it is copied aside, and fits
        // refuses its key again because keyOpensNotes just refused it.
        db.state = ConfigFile::Damaged;
        result.wrongKey = true;
    }
    if (db.state == ConfigFile::Whole) {
        fillRows(*db.table);
        result.table = std::move(db.table);
        result.origin = ConfigOrigin::Loaded;
        return result;
    }
    if (db.state == ConfigFile::Unreadable) {
        result.origin = ConfigOrigin::Unreadable;
        result.reason = db.reason;
        return result;
    }

    // Damaged or missing. Every note table and body is keyed with the installation
    // key, so no key goes in that does not open them.
    const ConfigFile fst = readConfigFile(fstPath);
    // Without a holdsNotes callback the folder is taken to hold notes, which demands a key that
    // opens them.
    const bool holdsNotes = !notes.holdsNotes || notes.holdsNotes();
    // With notes present, a key fits only when keyOpensNotes is set and accepts it; with no notes,
    // any non-empty key fits.
    auto fits = [&](const QString& key) {
        return !key.isEmpty() && (!holdsNotes || (notes.keyOpensNotes && notes.keyOpensNotes(key)));
    };
    // The damaged file is kept before anything is written in its place.
    auto keep = [&] {
        // Nothing to keep for a missing file; a failed copy turns the result into Unreadable, and
        // the callers then return at once.
        if (db.state == ConfigFile::Missing)
            return true;
        result.keptAs = KeepDamagedFile(dbPath);
        if (!result.keptAs.isEmpty())
            return true;
        result.origin = ConfigOrigin::Unreadable;
        result.reason = QStringLiteral("it is damaged, and no copy of it could be kept in the same folder");
        return false;
    };
    const KeyAndDigest inDb = keyOf(db.table.get());
    const KeyAndDigest inFst = keyOf(fst.table.get());

    // The safety copy holds the first start's settings and key; the password digest
    // the damaged file still holds is newer than the copy's.
    if (fst.state == ConfigFile::Whole && fits(inFst.key)) {
        if (!keep())
            return result;
        // Read again because fst is const, so its parsed table cannot be moved out.
        auto table = readConfigFile(fstPath).table;
        if (!table) {
            result.origin = ConfigOrigin::Unreadable;
            result.reason = QStringLiteral("its safety copy Config.fst cannot be read");
            return result;
        }
        // A failed write is retried by the next save.
        if (!inDb.digest.isEmpty() && inDb.key == inFst.key) {
            // The damaged file's digest wins only when it belongs to the same key: with key K and
            // digest D2 in Config.db and K with D1 in Config.fst, the table gets D2 and is saved
            // as Config.db.
            table->Props(cpPasswordDigest)->SetText(inDb.digest);
            table->SaveAs(dbPath);
        } else {
            // Otherwise the copy's digest is used unchanged, and firstDigest tells the caller so.
            result.firstDigest = true;
            CopyFileAtomic(fstPath, dbPath);
        }
        table->SetFileName(dbPath);
        fillRows(*table);
        result.table = std::move(table);
        result.origin = ConfigOrigin::RestoredFromCopy;
        return result;
    }

    // Config.db is tried before Config.fst. The result gets a fresh table; the key and digest
    // found are only handed back in keptKey and keptDigest, and an empty digest sets firstDigest.
    for (const KeyAndDigest& found : {inDb, inFst}) {
        if (!fits(found.key))
            continue;
        if (!keep())
            return result;
        result.keptKey = found.key;
        result.keptDigest = found.digest;
        result.firstDigest = found.digest.isEmpty();
        result.origin = ConfigOrigin::Rebuilt;
        result.table = freshTable(dbPath, chinese);
        return result;
    }

    // Nothing is copied aside, written or returned: any new key would leave the notes unreadable.
    if (holdsNotes) {
        result.origin = ConfigOrigin::NoKey;
        return result;
    }
    // Nothing a new key could cost.
    if (!keep())
        return result;
    result.origin = db.state == ConfigFile::Missing ? ConfigOrigin::New : ConfigOrigin::Rebuilt;
    result.table = freshTable(dbPath, chinese);
    return result;
}

// Checks the key's form, then that it opens the notes, before touching any file. The digest is the
// one given, else the one Config.db and then Config.fst hold for this same key, else the
// first-start digest.
ConfigKeyRepair RepairConfigKey(const QString& dataFolder, const QString& key, const QString& digest,
                                const NotesKeyCheck& notes, bool chinese, const DateTimeFormat& format,
                                const QDate& today) {
    const QString dbPath = dataFolder + QStringLiteral("Config.db");
    const QString fstPath = dataFolder + QStringLiteral("Config.fst");
    ConfigKeyRepair repair;
    if (!looksLikeKey(key)) {
        repair.error = QStringLiteral("%1 is not an installation key (8 letters and digits)").arg(key);
        return repair;
    }
    if ((!notes.holdsNotes || notes.holdsNotes()) && !(notes.keyOpensNotes && notes.keyOpensNotes(key))) {
        repair.error = QStringLiteral("the key %1 does not open the notes in %2").arg(key, dataFolder);
        return repair;
    }
    ConfigFile db = readConfigFile(dbPath);
    // As in OpenConfig, an unreadable file is never replaced; a missing one is fine.
    if (db.state == ConfigFile::Unreadable) {
        repair.error = QStringLiteral("%1 cannot be read: %2").arg(dbPath, db.reason);
        return repair;
    }
    ConfigFile fst = readConfigFile(fstPath);

    QString chosen = digest;
    for (const KeyAndDigest& found : {keyOf(db.table.get()), keyOf(fst.table.get())})
        if (chosen.isEmpty() && found.key == key)
            chosen = found.digest;
    if (chosen.isEmpty()) {
        chosen = firstStartDigest(key);
        repair.firstDigest = true;
    }

    // Kept before Config.db is overwritten below; a failed copy stops before anything is written.
    if (db.state == ConfigFile::Damaged) {
        repair.keptAs = KeepDamagedFile(dbPath);
        if (repair.keptAs.isEmpty()) {
            repair.error = QStringLiteral("no copy of the damaged %1 could be kept").arg(dbPath);
            return repair;
        }
    }
    std::unique_ptr<TDataTable> table;
    if (db.state == ConfigFile::Whole)
        table = std::move(db.table);
    else if (fst.state == ConfigFile::Whole)
        table = readConfigFile(fstPath).table;

    // With neither file whole, WriteFirstStartValues fills first-start settings around the key and
    // digest and writes both Config.db and Config.fst.
    if (!table) {
        table = freshTable(dbPath, chinese);
        if (!WriteFirstStartValues(*table, dataFolder, format, today, key, chosen)) {
            repair.error = QStringLiteral("%1 could not be written: %2").arg(dbPath, table->SaveError());
            return repair;
        }
        repair.ok = true;
        return repair;
    }
    fillRows(*table);
    table->Props(cpInstallationKey)->SetText(key);
    table->Props(cpPasswordDigest)->SetText(chosen);
    if (!table->SaveAs(dbPath)) {
        repair.error = QStringLiteral("%1 could not be written: %2").arg(dbPath, table->SaveError());
        return repair;
    }
    // The copy is what the next repair starts from: it must hold this key too.
    if ((fst.state != ConfigFile::Whole || keyOf(fst.table.get()).key != key) &&
        !CopyFileAtomic(dbPath, fstPath)) {
        repair.error = QStringLiteral("%1 could not be written").arg(fstPath);
        return repair;
    }
    repair.ok = true;
    return repair;
}

// Only the separator's first character is used, and an empty one falls back to '/'.
DateTimeFormat FormatFromConfig(TDataTable& config) {
    const QString separator = config.Props(cpDateSeparator)->Text();
    // Older first starts kept a locale's two-digit year; dates written that way still read.
    return DateTimeFormat(WithFourDigitYear(config.Props(cpShortDateFormat)->Text()),
                          separator.isEmpty() ? QChar(QLatin1Char('/')) : separator.at(0));
}

// Sets the defaults of a first start, including a key from RandomText(8) when none is given and
// the digest derived from the key when no digest is given. It then saves Config.db and copies it
// to Config.fst; true only when both succeed.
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
        ->SetText(passwordDigest.isEmpty() ? firstStartDigest(config.Props(cpInstallationKey)->Text())
                                           : passwordDigest);
    config.Props(cpFirstStartDate)->SetText(format.formatDate(today));
    config.Props(cpLastStartDate)->SetText(config.Props(cpFirstStartDate)->Text());
    config.Props(cpDaysUsed)->SetValue(1);

    TRow* text = config.Items(mnText);
    // The language is read from the table itself, so it must be set before this call, as
    // freshTable does.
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
    // A save that throws counts as a failed save, and the copy is then not attempted.
    try {
        saved = config.SaveAs(dbPath);
    } catch (const std::exception&) {
        saved = false;
    }
    return saved && CopyFileAtomic(dbPath, dataFolder + QStringLiteral("Config.fst"));
}

// Each step runs when the stored version is below its number and then raises the version, so the
// steps chain: version 11 runs all three and ends at 16, version 13 runs only the last, and 16 or
// higher changes nothing.
void UpgradeConfig(TDataTable& config, const DateTimeFormat& format, const QDate& today) {
    // A version that is not a number is taken as the oldest, so every upgrade runs.
    try {
        // Called only to see whether reading throws.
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
