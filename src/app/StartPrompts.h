#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class DateTimeFormat;
class TDataTable;

// What the one-shot timer about 600 ms after the first show does, decided from the
// configuration; the window shows the dialogs in this order.
struct StartPrompts {
    // The backup reminder, with the whole days since the last backup, or -1 for none.
    // When it is shown nothing below happens: Cancel ends there, Continue opens the
    // backup dialog and ends after it.
    int backupDays = -1;
    // The donation prompt, once, for the Chinese interface with a real web site to
    // donate through; the caller sets property 3 once shown. It takes the place of the
    // hot-key conflict prompt on that start.
    bool donation = false;
    bool hotKeyConflicts = false;
    // Started by the autostart entry ("ss") with start-minimised on, in normal mode.
    bool hideToTray = false;
};

// `arguments` are the command line without the program name. A last-backup date that
// does not read skips the reminder rather than guessing a number of days.
StartPrompts PlanStartPrompts(TDataTable& config, const DateTimeFormat& format, const QDate& today,
                              const QStringList& arguments, bool webSiteKnown);

// The reminder's message: text 0/85, the days, text 0/86, joined by spaces.
QString BackupReminderText(const QString& before, int days, const QString& after);
