#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class InterfaceTexts;

// What the password prompt needs to check a password against an archive: the
// archive keeps only the first and last 10 characters of the digest of its key
// field followed by the password.
struct ArchivePasswordPrompt {
    QString caption;  // language text 0/83
    QString prefix;   // the archive's key field
    QString expected; // the archive's check field (20 characters)
    int count = 10;   // characters compared at each end
};
// Shows the prompt until a password matches or the user cancels; on a match
// puts the full digest in `digest` and returns true.
using ArchivePasswordAsk = std::function<bool(const ArchivePasswordPrompt& prompt, QString* digest)>;

// The restore of a backup, up to the hand-off to the companion program; the
// caller closes the main window when it returns HandedOff.
struct RestoreSteps {
    std::function<bool(const QString& caption, const QString& text)> question; // Yes/No, No the default
    std::function<void(const QString& text)> information;
    std::function<bool()> editorWaitingForExternal; // unset: no editor waits
    ArchivePasswordAsk askPassword;                 // unset: protected archives are not restored
    std::function<bool(const QStringList& row, QString* error)> handOff;
    // Sync set up and on for this data folder; unset: no sync.
    std::function<bool()> syncOn;
    // Leaves sync off (true) until the user turns it on, or back on (false).
    std::function<bool(bool off, QString* error)> setSyncOff;
};

enum class RestoreOutcome {
    Declined, // the user said no or cancelled the password: nothing happened
    Refused,  // told the user why not; nothing happened
    HandedOff,
};

// Asks, refuses while a note is edited in another program, reads the archive's
// trailer (and catalogue, so that a damaged archive is refused before the
// program closes), asks for the password of a protected archive; with sync on,
// says what the next round will do and offers to leave sync off; then hands
// the restore row to the companion.
RestoreOutcome StartRestore(const QString& archive, const QString& dataFolder, const InterfaceTexts& texts,
                            const RestoreSteps& steps);
