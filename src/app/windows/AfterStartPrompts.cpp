/*
 * Runs the one-shot prompts after the main window first shows. It follows the plan
 * PlanStartPrompts computes from the configuration, the start date, the arguments and whether the
 * server address is a public web address. A due backup reminder is shown alone and ends the run.
 * Otherwise the donation notice, the hot-key conflict report and hiding to the tray follow in that
 * order, each through a main-window hook when one is set.
 */
#include "app/windows/AfterStartPrompts.h"

#include "app/HelpPage.h"
#include "app/windows/TfrmMain.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "app/StartPrompts.h"
#include "config/Texts.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void ShowDonationPrompt(QWidget* parent, const QString& title) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("TfrmDonate"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("温馨提示"));
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QLabel(QStringLiteral("      ") + title +
                                QStringLiteral("是免费软件，如果对您有用，您可以捐助作者，谢谢支持！"),
                            dialog);
    text->setWordWrap(true);
    QFont font = text->font();
    font.setPointSize(10);
    text->setFont(font);
    layout->addWidget(text);
    auto* ok = new QPushButton(QStringLiteral("我知道了，不再显示"), dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    dialog->resize(360, 130);
    // open() shows the box window-modal and returns at once; WA_DeleteOnClose frees it when it
    // closes.
    dialog->open();
}

void AfterStartPrompts::run() {
    Configuration& config = W.session().config();
    const MainWindowHooks& hooks = W.hooks();
    const StartPrompts plan =
        PlanStartPrompts(config.Table(), config.ProgramFormat(), W.options().today, W.options().arguments,
                         IsPublicWebAddress(config.ServerAddress()));
    // A negative backupDays means no reminder is due.
    if (plan.backupDays >= 0) {
        const QString message = BackupReminderText(W.lang(Texts::BackupReminderStart), plan.backupDays,
                                                   W.lang(Texts::BackupReminderEnd));
        const bool goOn = hooks.remindBackup ? hooks.remindBackup(message)
                                             : W.prompter().question(W.lang(Texts::Question), message);
        // The window closes only when the user agreed, the openBackup hook exists and that hook
        // reports success.
        if (goOn && hooks.openBackup && hooks.openBackup())
            W.close();
        // Returning here skips the donation notice, the conflict report and hiding to the tray for
        // this start.
        return;
    }
    if (plan.donation) {
        // The flag is stored before the notice appears, so the notice counts as shown however it
        // is closed.
        config.SetAsBool(cpDonationShown, true);
        if (hooks.donationPrompt)
            hooks.donationPrompt();
        else
            ShowDonationPrompt(&W, W.session().applicationTitle());
    }
    // Without a hotKeyConflicts hook the conflicts are not reported here.
    if (plan.hotKeyConflicts && hooks.hotKeyConflicts)
        hooks.hotKeyConflicts();
    if (plan.hideToTray)
        W.HideMainForm();
}
