#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class InterfaceTexts;
class QCheckBox;
class QLabel;
class QPushButton;

// How a caller lays out the confirmation dialog before showing it.
struct RemindConfirmLayout {
    int messageHeight = 80;
    bool checked = false;   // the do-not-remind box starts ticked
    bool checkShown = true; // the do-not-remind box is offered
    int alignment = 0;      // message: 0 left, 1 right, 2 centre
    bool cancelShown = true;

    // Locking a note for the first time: the box offered and clear.
    static RemindConfirmLayout LockExplanation() { return {80, false, true, 0, true}; }
    // The backup reminder after start: no box.
    static RemindConfirmLayout BackupReminder() { return {80, false, false, 0, true}; }
};

// Widths the buttons and the box need for their texts under the current font and skin.
struct RemindConfirmSizes {
    int continueWidth = 80;
    int cancelWidth = 60;
    int checkWidth = 193;
};

// Where AdjustLayout puts things, apart from any widget. Texts that fit the design
// widths keep the design places; longer ones widen their control towards the left and,
// when the box would run into the buttons, the dialog to the right.
struct RemindConfirmGeometry {
    int clientWidth = 393;
    int clientHeight = 0;
    int continueLeft = 0;
    int continueWidth = 80;
    int cancelLeft = 216;
    int cancelWidth = 60;
    int checkWidth = 193;
    Qt::Alignment messageAlignment;
};
RemindConfirmGeometry RemindConfirmGeometryFor(const RemindConfirmLayout& layout,
                                               const RemindConfirmSizes& sizes = RemindConfirmSizes());

// The small confirmation dialog: a message, Continue (the default, OK), Cancel and an
// optional do-not-remind box. Kept for the run; each caller lays it out again.
class TfrmRemindConfirm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 393;
    static constexpr int ButtonPanelHeight = 53;

    // Texts 12/1 (caption), 12/57, 12/7 and 12/58; `chinese` picks the interface font.
    TfrmRemindConfirm(const InterfaceTexts& texts, bool chinese, QWidget* parent = nullptr);

    void AdjustLayout(int messageHeight, bool checked, bool checkShown, int alignment, bool cancelShown);
    void AdjustLayout(const RemindConfirmLayout& layout);
    void setMessage(const QString& text);
    // Whether the do-not-remind box is shown and ticked.
    bool notRemind() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* FMessagePanel = nullptr;
    QLabel* FMessage = nullptr;
    QWidget* FButtonPanel = nullptr;
    QCheckBox* FNotRemind = nullptr;
    QPushButton* FCancel = nullptr;
    QPushButton* FContinue = nullptr;
};

struct RemindConfirmResult {
    bool accepted = false; // Continue
    bool notRemind = false;
};

// The dialog function's "RemindConfirm" kind, over the one dialog of the run: made on
// first use, laid out and shown modally on each.
class RemindConfirmDialog {
public:
    RemindConfirmDialog(const InterfaceTexts& texts, bool chinese, QWidget* parent = nullptr);
    ~RemindConfirmDialog();

    RemindConfirmResult ask(const RemindConfirmLayout& layout, const QString& message);
    // Null before the first ask.
    TfrmRemindConfirm* form() const { return FForm; }

private:
    const InterfaceTexts& FTexts;
    bool FChinese;
    QWidget* FParent;
    QPointer<TfrmRemindConfirm> FForm; // owned by the parent when there is one
};
