/*
 * Drives the sync tab of the options dialog. TfrmOption builds a tab widget named pgOptions
 * holding a SyncPage named tabSync, and every field and button is reached by its object name. Each
 * test opens a fresh Session on FakePlatform in a temporary folder and closes it again in
 * TearDown. The setup test fills in the fields, clicks Set up against an address where nothing
 * listens, and turns the event loop until SyncSettingsForm reports the worker's result. The other
 * test checks that the tab current when the dialog is accepted is the one the next dialog opens
 * on.
 */
#include "app/windows/TfrmOption.h"

#include "FakePlatform.h"
#include "TestSupport.h"
#include "app/Session.h"
#include "app/SyncSettingsForm.h"
#include "app/windows/SyncPage.h"
#include "config/Texts.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct SyncPageTest : testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Session> session;
    // Handed to every TfrmOption the tests build, so any message the dialog raises is recorded
    // rather than shown.
    FakePrompter prompter;

    void SetUp() override {
        Session::Options options = Session::Options::inFolder(dir.path());
        options.platform = std::make_unique<FakePlatform>();
        session = std::make_unique<Session>(std::move(options));
        session->Open();
    }
    // Closing the session here lets it finish with its files while the temporary folder still
    // exists; dir is destroyed after TearDown.
    void TearDown() override { session->Close(); }

    template <typename T>
    T* child(QWidget& parent, const char* name) {
        // Looked up by object name anywhere below parent, so the lookup does not depend on how the
        // page nests its layouts.
        T* found = parent.findChild<T*>(QLatin1String(name));
        // A missing child is a non-fatal failure that names it; the null pointer is still
        // returned, so callers that dereference it first assert on it.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(SyncPageTest, TheSettingsHaveASyncTabWhoseSetupSaysWhyItFailedAndKeepsNoPassword) {
    TfrmOption dialog(*session, prompter);
    auto* pages = child<QTabWidget>(dialog, "pgOptions");
    auto* page = child<SyncPage>(dialog, "tabSync");
    ASSERT_TRUE(pages && page);
    const int index = pages->indexOf(page);
    EXPECT_TRUE(pages->isTabVisible(index));
    EXPECT_EQ(pages->tabText(index), session->texts().GetLangText(Texts::SyncTab));
    auto* password = child<QLineEdit>(*page, "edtSyncPassword");
    auto* passphrase = child<QLineEdit>(*page, "edtSyncPassphrase");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(passphrase->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLabel>(*page, "lblSyncStatus")->text(), session->texts().GetLangText(Texts::SyncNotSetUp));
    EXPECT_FALSE(child<QPushButton>(*page, "btnSyncForget")->isEnabled());

    // Port 1 on the loopback address has no listener, so the setup must end in a failure that can
    // be checked.
    child<QLineEdit>(*page, "edtSyncUrl")->setText("https://127.0.0.1:1/J/");
    password->setText("server secret");
    passphrase->setText("long passphrase");
    // The spy is attached before the click, so an emission made during the click itself is still
    // counted.
    QSignalSpy finished(&page->form(), &SyncSettingsForm::setupFinished);
    QTest::mouseClick(child<QPushButton>(*page, "btnSyncSetUp"), Qt::LeftButton);
    // The secrets left the fields at once; the result comes from the worker.
    EXPECT_TRUE(password->text().isEmpty());
    // Both secret fields are cleared as soon as the click is handled, before the worker has
    // answered.
    EXPECT_TRUE(passphrase->text().isEmpty());
    QDeadlineTimer deadline(10000);
    // The worker's result reaches the form as a queued signal, so events are processed in 10 ms
    // steps for at most 10 s.
    while (finished.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // On failure the message carries the form's error text, which shows why no setupFinished
    // arrived.
    ASSERT_EQ(finished.count(), 1) << page->form().view().error.toStdString();
    auto* error = child<QLabel>(*page, "lblSyncError");
    // Not set up (the account says why in one line), and nothing offered to forget.
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_FALSE(error->text().isEmpty());
    EXPECT_FALSE(error->text().contains('\n'));
    EXPECT_FALSE(session->sync().configured());
    EXPECT_FALSE(child<QPushButton>(*page, "btnSyncForget")->isEnabled());
}

TEST_F(SyncPageTest, TheSyncTabIsRememberedAsTheLastOneShown) {
    {
        TfrmOption dialog(*session, prompter);
        auto* pages = child<QTabWidget>(dialog, "pgOptions");
        pages->setCurrentWidget(child<SyncPage>(dialog, "tabSync"));
        // Accepting is what stores the tab; the enclosing scope destroys this dialog before the
        // second one is built.
        dialog.accept();
    }
    TfrmOption again(*session, prompter);
    EXPECT_EQ(child<QTabWidget>(again, "pgOptions")->currentWidget()->objectName(), "tabSync");
}

} // namespace
