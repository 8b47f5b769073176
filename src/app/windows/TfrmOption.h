#pragma once

#include "config/TextId.h"

#include <QDialog>
#include <QList>
#include <functional>

class PasswordChanger;
class Prompter;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QTabWidget;
class Session;

// The settings dialog. Most controls write the configuration at once; the rest
// are taken on close, when the configuration is saved. There is no cancel. Two
// of its four tabs belong to a larger edition: they stay hidden, but their
// controls exist and store their values. The last tab is sync's (SyncPage).
class TfrmOption : public QDialog {
    Q_OBJECT
public:
    TfrmOption(Session& session, Prompter& prompter, QWidget* parent = nullptr);
    ~TfrmOption() override;

    // Applies the main window's transparency at once (on, alpha 101..255).
    std::function<void(bool on, int alpha)> OnTransparency;
    // The password change; unset leaves the button without effect.
    PasswordChanger* Passwords = nullptr;
    // The sound chooser of the reminders tab; unset opens TfrmTimerWave.
    std::function<void()> ChooseSound;

    // Autostart entry names: the English interface looks for both, the other for the plain one.
    static QString AutostartName(const QString& applicationTitle, bool english);
    // The entry the package installs for every user (cmake/Package.cmake), whatever
    // the title: it counts in both interfaces, and turning autostart off hides it.
    static QString PackagedAutostartName() { return QStringLiteral("jotfolio"); }

    void btnModifyPassClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGeneral(QWidget* tab);
    bool autostartOn();
    void buildText(QWidget* tab);
    void buildCapture(QWidget* tab);
    void buildTimers(QWidget* tab);
    QCheckBox* addHotKey(QWidget* tab, class QGridLayout* grid, int gridRow, int hotKeyRow,
                         const QString& caption, const QString& modifiers, const QString& editText);
    QComboBox* combo(QWidget* parent, const char* name, const QStringList& items);
    QLabel* label(QWidget* parent, const char* name, const QString& text);
    QString lang(TextId id, bool addColon = false) const;

    void fill();
    void chkAutoRunClick();
    void chkUseTransFormClick();
    void trbTransFormChange();
    void chkHotKeyClick(QCheckBox* box);
    void hotKeyPress(QLineEdit* edit, const QString& text);
    void chkAutoCloseMessageClick();
    void rgWindowPositionClick(int item);
    void refreshRemindVoice();
    void saveOnClose();

    Session& FSession;
    Prompter& FPrompter;
    bool FPending = false;
    bool FClosed = false;

    QTabWidget* FPages = nullptr;
    QCheckBox* FAutoRun = nullptr;
    QCheckBox* FAutoRunMinimize = nullptr;
    QCheckBox* FSaveLayout = nullptr;
    QCheckBox* FUseTrans = nullptr;
    QSlider* FTrans = nullptr;
    QCheckBox* FPromptConflict = nullptr;
    QComboBox* FInterDays = nullptr;
    QComboBox* FLanguage = nullptr;
    QList<QWidget*> FLanguageControls;
    QList<QCheckBox*> FHotKeyBoxes;
    QList<QLineEdit*> FHotKeyEdits;
    QLineEdit* FOldPass = nullptr;
    QLineEdit* FNewPass = nullptr;
    QLineEdit* FNewPass2 = nullptr;
    QList<QLabel*> FPassLabels;
    QLabel* FMsg = nullptr;
    QComboBox* FLockElapse = nullptr;
    QComboBox* FSnapDelay = nullptr;
    QLineEdit* FRemindVoice = nullptr;
    QComboBox* FFontSizeMessage = nullptr;
    QList<class QRadioButton*> FPositions;
    QCheckBox* FAutoCloseMessage = nullptr;
    QList<QWidget*> FAfterControls;
    QComboBox* FAfter = nullptr;
    class SyncPage* FSyncPage = nullptr;
};

// The settings item: shows the dialog and, when the interface language changed in
// it, asks whether to restart now. Yes runs `restart` (which resets the editor
// font and restarts); No puts the old language back.
void OpenSettings(Session& session, Prompter& prompter, const std::function<void(TfrmOption&)>& runDialog,
                  const std::function<void()>& restart);
