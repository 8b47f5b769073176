#pragma once

#include "config/TextId.h"
#include "notes/BodyRekey.h"

#include <QString>
#include <functional>

class Configuration;
class InterfaceLock;
class InterfaceTexts;
class NotesStore;
class Prompter;

// The password change of the settings: checks the three entries, moves every
// locked body to the new key and only then keeps the new digest. All or nothing:
// when a body cannot be written or swapped, or the configuration cannot be saved,
// every body and the digest stay as they were. Bodies that do not read under the
// old password are left alone and named to the user. Ends locked either way.
class PasswordChanger {
public:
    enum Field { NoField = -1, OldField = 0, NewField = 1, RepeatField = 2 };

    PasswordChanger(Configuration& config, const InterfaceTexts& texts, InterfaceLock& lock,
                    NotesStore& store, Prompter& prompter, QString applicationTitle);

    // True when the password changed. On a refused entry `focus` names the edit
    // to focus; `labels` are the captions of the three edits' labels.
    bool Change(const SecretText& oldPassword, const SecretText& newPassword, const SecretText& repeat,
                const QStringList& labels, Field* focus = nullptr);

    // Closes the note editor before the bodies move.
    std::function<void()> CloseSubForms;
    // The main window's Save.
    std::function<bool()> Save;
    // Shows or hides the "working" notice and the busy cursor.
    std::function<void(bool busy)> Busy;
    // The file operations of the body swap (tests make them fail); through the store's files.
    BodyRekey::Ops Ops;

private:
    QString lang(TextId id) const;
    void inform(const QString& text);
    void fail(const QString& error);

    Configuration& FConfig;
    const InterfaceTexts& FTexts;
    InterfaceLock& FLock;
    NotesStore& FStore;
    Prompter& FPrompter;
    QString FTitle;
};
