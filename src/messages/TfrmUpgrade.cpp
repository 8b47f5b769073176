/*
 * A non-modal update dialog around UpgradeJob. ShowUpgrade starts a fresh job when none is
 * working, feeds the job's status into lblMsg, and queues its Ended signal to ended. The Cancel
 * button, Escape (reject) and a close from the window system all go through cancelClicked, which
 * hides the window when idle or asks before cancelling a running job. ended lets the job go and
 * then either hides with a message or turns the same window into the larger notice with a Close
 * button.
 */
#include "messages/TfrmUpgrade.h"

#include "config/Texts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr QSize QuerySize(327, 157);
constexpr QSize NoticeSize(420, 260);

} // namespace

TfrmUpgrade::TfrmUpgrade(UpgradeJob::Settings settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FSettings(std::move(settings)) {
    setObjectName(QStringLiteral("frmUpgrade"));
    setWindowTitle(lang(Texts::OnlineUpdate));
    // The dialog is non-modal, so the rest of the program stays usable while the query runs.
    setModal(false);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setWordWrap(true);
    txtNotice = new QPlainTextEdit(this);
    txtNotice->setObjectName(QStringLiteral("txtNotice"));
    txtNotice->setReadOnly(true);
    btnHide = new QPushButton(lang(Texts::Hide), this);
    btnHide->setObjectName(QStringLiteral("btnHide"));
    btnCancel = new QPushButton(lang(Texts::Cancel), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnHide, &QPushButton::clicked, this, &QWidget::hide);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmUpgrade::cancelClicked);
    showQuery();

    // No is the default button, so pressing Enter does not cancel the update.
    Ask = [this](const QString& caption, const QString& text) {
        return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    Inform = [this](const QString& caption, const QString& text) {
        // The box is parented to the parent widget because this window has just been hidden.
        QMessageBox::information(parentWidget(), caption, text);
    };
}

TfrmUpgrade::~TfrmUpgrade() = default;

QString TfrmUpgrade::lang(TextId id) const {
    // Without langText, every caption is empty.
    return FSettings.langText ? FSettings.langText(id) : QString();
}

// The small window of a running query.
void TfrmUpgrade::showQuery() {
    setFixedSize(QuerySize);
    lblMsg->setGeometry(16, 12, 295, 60);
    txtNotice->hide();
    txtNotice->clear();
    btnHide->show();
    btnHide->setGeometry(144, 118, 80, 25);
    btnCancel->setText(lang(Texts::Cancel));
    btnCancel->setGeometry(231, 118, 80, 25);
}

void TfrmUpgrade::ShowUpgrade() {
    // A running job is left alone; only a missing or ended job is replaced.
    if (!Working()) {
        showQuery();
        FJob = std::make_unique<UpgradeJob>(FSettings);
        connect(FJob.get(), &UpgradeJob::StatusChanged, lblMsg, &QLabel::setText);
        // The connection is queued, so ended runs after the job's signal has returned and may
        // dispose of the job.
        connect(FJob.get(), &UpgradeJob::Ended, this, &TfrmUpgrade::ended, Qt::QueuedConnection);
        FJob->Start();
    }
    // The window is centred only when it is not already shown, so a window the user has moved
    // stays where it is.
    if (!isVisible() && screen())
        move(screen()->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

void TfrmUpgrade::cancelClicked() {
    if (!Working()) {
        hide();
        return;
    }
    // Without Ask the job is cancelled at once; answering No keeps it running.
    if (Ask && !Ask(lang(Texts::Question), lang(Texts::AskCancelUpdate)))
        return;
    if (FJob)
        FJob->Cancel();
}

void TfrmUpgrade::closeEvent(QCloseEvent* event) {
    // The user's close is a cancel, with its question. The program quitting closes
    // every window (the main window has asked about the update already) and must
    // not be refused.
    if (!event->spontaneous()) {
        event->accept();
        return;
    }
    // The user's close is refused, and cancelClicked decides whether to hide.
    event->ignore();
    cancelClicked();
}

void TfrmUpgrade::reject() {
    // Escape takes the cancel path instead of QDialog's plain hide.
    cancelClicked();
}

void TfrmUpgrade::ended(const QString& message) {
    // The offer is read before the job is let go.
    const UpdateOffer offer = FJob ? FJob->Offer() : UpdateOffer();
    // The job has ended; let it go after its signal has returned.
    if (FJob)
        FJob.release()->deleteLater();
    if (!offer.isNewer()) {
        hide();
        if (!message.isEmpty() && Inform)
            Inform(QGuiApplication::applicationDisplayName(), message);
        return;
    }
    // The notice stays in the window, shown or hidden as the user left it.
    lblMsg->clear();
    txtNotice->setPlainText(NoticeText ? NoticeText(offer) : offer.version);
    setFixedSize(NoticeSize);
    lblMsg->setGeometry(16, 12, NoticeSize.width() - 32, 0);
    // With 420x260 the notice is 388x197, and the Close button sits at (324, 221).
    txtNotice->setGeometry(16, 12, NoticeSize.width() - 32, NoticeSize.height() - 63);
    txtNotice->show();
    btnHide->hide();
    // FJob is empty now, so Working() is false and this button simply hides the window.
    btnCancel->setText(lang(Texts::Close));
    btnCancel->setGeometry(NoticeSize.width() - 96, NoticeSize.height() - 39, 80, 25);
    if (OnOffer)
        OnOffer(offer);
}
