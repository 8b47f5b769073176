#pragma once

#include "crypto/SecretText.h"
#include "util/FileEnv.h"

#include <QDateTime>
#include <QString>
#include <utility>

// What the notes store needs from the application around it. The store never
// reaches for process-wide state itself, so it runs the same under the main
// window, under jotctl and in tests.
class NotesEnvironment {
public:
    virtual ~NotesEnvironment() = default;
    // The installation key (configuration property 32): keys the tables and every unlocked body.
    virtual QString installationKey() const = 0;
    // Interface text of the notes group (7/N): category names, default caption, placeholder.
    virtual QString langText(int number) const = 0;
    virtual QDateTime now() const = 0;
    // A time as the program writes it (configured short date, space, "hh:nn:ss").
    virtual QString dateTimeText(const QDateTime& time) const = 0;
    // What the store writes its tables and bodies through.
    virtual const FileEnv& files() const { return FileEnv::Default(); }
};

// The unlock key lives with the application's interface lock; the store only
// reads it and, when a locked note needs it, asks for the password.
class UnlockKeyProvider {
public:
    virtual ~UnlockKeyProvider() = default;
    // A copy of the key as held in memory (a protected string), wiped when the
    // caller drops it; empty while locked.
    virtual SecretText UnlockKey() const = 0;
    bool HasUnlockKey() const { return !UnlockKey().isEmpty(); }
    // Shows the password prompt; false when the user cancelled it.
    virtual bool RequestUnlockKey() = 0;
};

// A provider without a prompt: holds a key given up front (jotctl), or hands out
// `grant` when asked (tests). An empty grant plays a cancelled prompt.
class FixedUnlockKey : public UnlockKeyProvider {
public:
    explicit FixedUnlockKey(const QString& key = QString(), const QString& grant = QString())
        : FKey(key), FGrant(grant) {}

    SecretText UnlockKey() const override { return FKey.clone(); }
    bool RequestUnlockKey() override {
        ++FPrompts;
        if (FGrant.isEmpty())
            return false;
        FKey = FGrant.clone();
        return true;
    }
    void SetUnlockKey(SecretText key) { FKey = std::move(key); }
    void SetUnlockKey(const QString& key) { FKey = SecretText(key); }
    int prompts() const { return FPrompts; }

private:
    SecretText FKey;
    SecretText FGrant;
    int FPrompts = 0;
};

#include "util/DateTimeFormat.h"

#include <functional>

// A time text of a note: the date alone at exactly midnight, else date and time.
QString NoteTimeText(const DateTimeFormat& format, const QDateTime& time);

// The environment of a running program or tool: a fixed installation key, the
// program date format, the system clock and a text lookup (group 7).
class BasicNotesEnvironment : public NotesEnvironment {
public:
    BasicNotesEnvironment(QString installationKey, DateTimeFormat format, std::function<QString(int)> texts,
                          const FileEnv& files = FileEnv::Default())
        : FKey(std::move(installationKey)), FFormat(std::move(format)), FTexts(std::move(texts)),
          FFiles(&files) {}

    QString installationKey() const override { return FKey; }
    QString langText(int number) const override { return FTexts ? FTexts(number) : QString(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    QString dateTimeText(const QDateTime& time) const override { return NoteTimeText(FFormat, time); }
    const FileEnv& files() const override { return *FFiles; }

private:
    QString FKey;
    DateTimeFormat FFormat;
    std::function<QString(int)> FTexts;
    const FileEnv* FFiles;
};
