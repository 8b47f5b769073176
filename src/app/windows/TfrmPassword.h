#pragma once

#include "app/InterfaceLock.h"

#include <QDialog>

class InterfaceTexts;
class QLabel;
class QLineEdit;
class QPushButton;

// The password window: one edit, a wrong-password notice, OK and Cancel. Made for each
// prompt and destroyed after it; PasswordPrompt drives it.
class TfrmPassword : public QDialog {
    Q_OBJECT
public:
    TfrmPassword(const InterfaceTexts& texts, QWidget* parent = nullptr);
    ~TfrmPassword() override;

    // 0 normal; any other value keystroke mode (no OK button, keys come through OnChar).
    void SetPasswordMode(int mode);
    int PasswordMode() const { return FMode; }
    // A key forwarded by the main window in keystroke mode, as a virtual-key code.
    void OnChar(int code, bool shiftHeld);

    QLineEdit* edit() const { return FEdit; }
    void showWrongPassword();
    // Writes random text over the edit, so the password leaves nothing behind.
    void scrub();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* FEdit = nullptr;
    QLabel* FMsg = nullptr;
    QLabel* FHelp = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FCancel = nullptr;
    int FMode = 0;
};

// The dialog function's password kind. The window shows only when the edit's
// empty text does not already give the expected digest, and again after each
// wrong password until it is right or cancelled. `installationKey` stands in for
// an empty prefix. `onCreated`, when set, sees the window before it first shows
// (tests answer it from there).
PasswordResult PasswordPrompt(const PasswordRequest& request, const QString& installationKey,
                              const InterfaceTexts& texts, QWidget* parent = nullptr,
                              const std::function<void(TfrmPassword&)>& onCreated = nullptr);
