#pragma once

#include <QWidget>

class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;
class Session;
class SyncSettingsForm;

// The Sync tab of the settings: the widgets over SyncSettingsForm, which decides.
class SyncPage : public QWidget {
    Q_OBJECT
public:
    SyncPage(Session& session, Prompter& prompter, QWidget* parent = nullptr);
    ~SyncPage() override;

    SyncSettingsForm& form() { return *FForm; }
    // Takes the interval when the dialog closes with the field still being edited.
    void saveOnClose();

private:
    void refresh();
    void setUpClick();
    void forgetClick();

    Session& FSession;
    Prompter& FPrompter;
    SyncSettingsForm* FForm = nullptr;
    QLineEdit* FUrl = nullptr;
    QLineEdit* FUser = nullptr;
    QLineEdit* FPassword = nullptr;
    QLineEdit* FPassphrase = nullptr;
    QLineEdit* FInterval = nullptr;
    QLabel* FStatus = nullptr;
    QLabel* FLast = nullptr;
    QLabel* FError = nullptr;
    QPushButton* FSetUp = nullptr;
    QPushButton* FForget = nullptr;
    QPushButton* FTurnOn = nullptr;
    bool FBusyCursor = false;
};
