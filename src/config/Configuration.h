#pragma once

#include "config/Config.h"
#include "config/Language.h"
#include "util/DateTimeFormat.h"

#include <QString>
#include <memory>

class TDataTable;

// The configuration of one run: the table "Config.db" and the program date format
// taken from it. Owned by the session; windows get it by reference. The table stays
// the place where settings live: the named accessors below are views of its cells,
// and any other cell is read and written through Table().
//
// The integer and boolean views never raise: a cell that is not a number (a
// hand-edited file) reads as the fallback, which is written back so that the table
// stays readable.
class Configuration {
public:
    // Null: an empty table of the configuration's shape, kept in memory only.
    explicit Configuration(std::unique_ptr<TDataTable> table = nullptr,
                           DateTimeFormat format = DateTimeFormat());
    ~Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    TDataTable& Table() { return *FTable; }
    const TDataTable& Table() const { return *FTable; }
    const DateTimeFormat& ProgramFormat() const { return FFormat; }
    void SetProgramFormat(const DateTimeFormat& format) { FFormat = format; }

    // Properties by number.
    QString Text(int property) const;
    void SetText(int property, const QString& text);
    int Value(int property, int fallback = 0);
    void SetValue(int property, int value);
    bool AsBool(int property, bool fallback = false);
    void SetAsBool(int property, bool on);
    // Cells of a module's row.
    QString ModuleText(int module, int cell) const;
    int ModuleValue(int module, int cell, int fallback = 0);
    bool ModuleBool(int module, int cell, bool fallback = false);
    void SetModuleBool(int module, int cell, bool on);

    // LangChinese or LangEnglish.
    int Language() { return Value(cpLanguage, LangEnglish); }
    void SetLanguage(int id) { SetValue(cpLanguage, id); }
    QString SkinName() const { return Text(cpSkinName); }
    void SetSkinName(const QString& name) { SetText(cpSkinName, name); }
    QString InstallationKey() const { return Text(cpInstallationKey); }
    QString PasswordDigest() const { return Text(cpPasswordDigest); }
    void SetPasswordDigest(const QString& digest) { SetText(cpPasswordDigest, digest); }
    QString ServerAddress() const { return Text(cpServerAddress); }
    bool RememberWindow() { return AsBool(cpRememberWindow, true); }
    int BackupInterval() { return Value(cpBackupInterval, 15); }
    int LockDelay() { return Value(cpLockDelay, 2); }
    bool ReportHotKeyConflicts() { return AsBool(cpReportHotKeyConflicts, true); }
    bool StartMinimised() { return AsBool(cpStartMinimised); }
    bool DockingMode() { return AsBool(cpDockingMode); }
    bool AlwaysOnTop() { return AsBool(cpAlwaysOnTop); }
    bool WatchClipboard() { return ModuleBool(mnText, tcWatchClipboard); }
    void SetWatchClipboard(bool on) { SetModuleBool(mnText, tcWatchClipboard, on); }
    bool CaptureSecrets() { return AsBool(cpCaptureSecrets); }
    QString PasteKeys() const { return Text(cpPasteKeys); }
    void SetPasteKeys(const QString& keys) { SetText(cpPasteKeys, keys); }

    // Localised web address: property 17, "/index.php?hl=", property 1, "&nm=", `pageName`.
    QString MakeWebLink(const QString& pageName) const;

    // Writes "Config.db" when it changed. False with `error` set when it could not.
    bool Save(QString* error = nullptr);

private:
    std::unique_ptr<TDataTable> FTable;
    DateTimeFormat FFormat;
};
