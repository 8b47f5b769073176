#pragma once

#include "app/InterfaceLock.h"

#include <QDialog>
#include <functional>

class InterfaceTexts;
class QLabel;
class QLineEdit;

// The window in which a user chooses their own password: a word on why, the new
// password twice, OK and Cancel. OK hands both to `accept`, which checks and keeps
// them; the window closes only when it agrees, else shows its message.
class TfrmChoosePassword : public QDialog {
    Q_OBJECT
public:
    // True when the password was taken; `message` (when set) says what is wrong.
    using Accept = std::function<bool(const SecretText& password, const SecretText& repeat, QString* message)>;

    TfrmChoosePassword(const InterfaceTexts& texts, Accept accept, QWidget* parent = nullptr);
    ~TfrmChoosePassword() override;

    QLineEdit* newEdit() const { return FNew; }
    QLineEdit* repeatEdit() const { return FRepeat; }
    QLabel* message() const { return FMsg; }
    // Takes the chosen password out of the window and writes random text over both edits.
    SecretText takePassword();

private:
    void tryAccept();
    void scrub();

    Accept FAccept;
    QLineEdit* FNew = nullptr;
    QLineEdit* FRepeat = nullptr;
    QLabel* FMsg = nullptr;
    QString FBlankNew;
    QString FBlankRepeat;
};

class FirstPassword;

// Shows the window for a first password: the choice is checked and its digest
// saved by `first`. `onCreated`, when set, sees the window before it shows.
PasswordResult ChooseFirstPassword(FirstPassword& first, const InterfaceTexts& texts, QWidget* parent = nullptr,
                                   const std::function<void(TfrmChoosePassword&)>& onCreated = nullptr);
