#pragma once

#include "config/TextId.h"
#include "messages/core/UpgradeJob.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

// The online update window: shows an UpgradeJob's progress, can be hidden while
// the job goes on, and cancelled with a confirmation. Shown again while working,
// it only shows itself; shown after a run has ended, it starts a new one.
class TfrmUpgrade : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUpgrade(UpgradeJob::Settings settings, QWidget* parent = nullptr);
    ~TfrmUpgrade() override;

    // Shows the window and, when no run is going on, starts one.
    void ShowUpgrade();
    // A run is going on (also while hidden).
    bool Working() const { return FJob && FJob->Working(); }
    UpgradeJob* Job() const { return FJob.get(); }

    // Yes/No question and information box; message boxes by default.
    std::function<bool(const QString& caption, const QString& text)> Ask;
    std::function<void(const QString& caption, const QString& text)> Inform;
    // The user wants the program restarted to install the update.
    std::function<void()> OnRestart;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void cancelClicked();
    void ended(const QString& message, bool restart);
    QString lang(TextId id) const;

    UpgradeJob::Settings FSettings;
    std::unique_ptr<UpgradeJob> FJob;
    QLabel* lblMsg;
    QLabel* lblFileName;
    QProgressBar* ggFile;
    QProgressBar* ggAll;
    QPushButton* btnCancel;
    QPushButton* btnHide;
};
