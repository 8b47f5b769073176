#pragma once

#include "config/TextId.h"
#include "messages/core/UpgradeJob.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The online update window: shows an UpgradeJob's query, can be hidden while it
// goes on, and cancelled with a confirmation. When the server offers a newer
// version the window stays with the notice (the version, the server's changes and
// how to get it); other results close it with a message. Shown again while
// working, it only shows itself; shown after a run has ended, it starts a new one.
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
    // The notice of a newer version, worded by the owner (UpdateNoticeText).
    std::function<QString(const UpdateOffer& offer)> NoticeText;
    // Told of every offer, for the message line.
    std::function<void(const UpdateOffer& offer)> OnOffer;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void cancelClicked();
    void ended(const QString& message);
    void showQuery();
    QString lang(TextId id) const;

    UpgradeJob::Settings FSettings;
    std::unique_ptr<UpgradeJob> FJob;
    QLabel* lblMsg;
    QPlainTextEdit* txtNotice;
    QPushButton* btnCancel;
    QPushButton* btnHide;
};
