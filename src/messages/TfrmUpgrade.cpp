#include "messages/TfrmUpgrade.h"

#include "config/Texts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

TfrmUpgrade::TfrmUpgrade(UpgradeJob::Settings settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FSettings(std::move(settings)) {
    setObjectName(QStringLiteral("frmUpgrade"));
    setWindowTitle(lang(Texts::OnlineUpdate));
    setFixedSize(327, 157);
    setModal(false);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setGeometry(16, 12, 295, 18);
    lblFileName = new QLabel(this);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    lblFileName->setGeometry(16, 36, 295, 18);
    ggFile = new QProgressBar(this);
    ggFile->setObjectName(QStringLiteral("ggFile"));
    ggFile->setGeometry(16, 60, 295, 16);
    ggAll = new QProgressBar(this);
    ggAll->setObjectName(QStringLiteral("ggAll"));
    ggAll->setGeometry(16, 84, 295, 16);
    for (QProgressBar* g : {ggFile, ggAll}) {
        g->setRange(0, 100);
        g->setValue(0);
        g->setTextVisible(false);
    }
    for (QLabel* l : {lblMsg, lblFileName})
        l->setTextFormat(Qt::PlainText);
    btnHide = new QPushButton(lang(Texts::Hide), this);
    btnHide->setObjectName(QStringLiteral("btnHide"));
    btnHide->setGeometry(144, 118, 80, 25);
    btnCancel = new QPushButton(lang(Texts::Cancel), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(231, 118, 80, 25);
    connect(btnHide, &QPushButton::clicked, this, &QWidget::hide);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmUpgrade::cancelClicked);

    Ask = [this](const QString& caption, const QString& text) {
        return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    Inform = [this](const QString& caption, const QString& text) {
        QMessageBox::information(parentWidget(), caption, text);
    };
}

TfrmUpgrade::~TfrmUpgrade() = default;

QString TfrmUpgrade::lang(TextId id) const {
    return FSettings.langText ? FSettings.langText(id) : QString();
}

void TfrmUpgrade::ShowUpgrade() {
    if (!Working()) {
        FJob = std::make_unique<UpgradeJob>(FSettings);
        connect(FJob.get(), &UpgradeJob::StatusChanged, lblMsg, &QLabel::setText);
        connect(FJob.get(), &UpgradeJob::FileChanged, lblFileName, &QLabel::setText);
        connect(FJob.get(), &UpgradeJob::GaugesChanged, this, [this](int file, int all) {
            ggFile->setValue(file);
            ggAll->setValue(all);
        });
        connect(FJob.get(), &UpgradeJob::Ended, this, &TfrmUpgrade::ended, Qt::QueuedConnection);
        FJob->Start();
    }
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
    event->ignore();
    cancelClicked();
}

void TfrmUpgrade::reject() {
    cancelClicked();
}

void TfrmUpgrade::ended(const QString& message, bool restart) {
    hide();
    // The job has ended; let it go after its signal has returned.
    if (FJob)
        FJob.release()->deleteLater();
    if (restart) {
        if (Ask && Ask(lang(Texts::Question), lang(Texts::AskRestartToInstallUpdate)) && OnRestart)
            OnRestart();
        return;
    }
    if (!message.isEmpty() && Inform)
        Inform(QGuiApplication::applicationDisplayName(), message);
}
