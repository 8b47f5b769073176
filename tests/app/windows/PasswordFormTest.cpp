/*
 * Tests for the password prompt. PasswordPrompt shows TfrmPassword again after each wrong entry
 * until the typed text matches the expected digest or the user cancels. It returns either the
 * plain text or the full digest. The User helper drives the modal window with a polling timer and
 * runs one scripted step each time the window appears. Other tests check that the wrong-password
 * notice hides on edit, and that keystroke mode turns key codes into characters.
 */
#include "app/windows/TfrmPassword.h"

#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "notes/Passwords.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kSalt = QStringLiteral("k3Y9pQ2z");

InterfaceTexts& englishTexts() {
    // The texts are loaded only once and shared; the EXPECT still reports a failed load on every
    // call.
    static InterfaceTexts texts;
    static const bool loaded = texts.Load(LangEnglish);
    EXPECT_TRUE(loaded);
    return texts;
}

// Plays the user: one step for each time the window shows.
struct User {
    // The steps are run in order, one for each showing of the window; any showing past the last
    // step cancels.
    QList<std::function<void(TfrmPassword&)>> steps;
    // Counts the showings handled so far; it also serves as the index of the next step.
    int shown = 0;
    QStringList editTexts; // every text the edit held
    bool noticeOnSecondShow = false;

    // The callback is handed to PasswordPrompt and receives the form. Because the dialog runs
    // modally, the test cannot act between showings, so a 5 ms timer does the work.
    std::function<void(TfrmPassword&)> attach() {
        return [this](TfrmPassword& form) {
            QObject::connect(form.edit(), &QLineEdit::textChanged,
                             [this](const QString& text) { editTexts.append(text); });
            auto* poll = new QTimer(&form);
            poll->setInterval(5);
            QObject::connect(poll, &QTimer::timeout, &form, [this, &form] {
                // The "handled" property stores the number of the showing already acted on, so
                // each showing triggers exactly one step even though the timer keeps firing.
                if (!form.isVisible() || form.property("handled").toInt() == shown + 1)
                    return;
                form.setProperty("handled", shown + 1);
                // When shown is 1, this is the second showing; that is when the wrong-password
                // notice should be visible.
                if (shown == 1)
                    noticeOnSecondShow = form.findChild<QLabel*>("lblMsg")->isVisible();
                const int step = shown++;
                if (step < steps.size())
                    steps[step](form);
                else
                    form.reject();
            });
            poll->start();
        };
    }
};

auto typeAndEnter(const QString& text) {
    return [text](TfrmPassword& form) {
        // Selecting all first makes the new typing replace whatever the edit already holds.
        form.edit()->selectAll();
        QTest::keyClicks(form.edit(), text);
        QTest::keyClick(form.edit(), Qt::Key_Return);
    };
}

PasswordRequest request(const QString& password, int count = 0, bool plain = true) {
    PasswordRequest r;
    r.caption = QStringLiteral("Enter the password");
    // The count is passed both to ComparedDigest and to the request, so a non-zero count compares
    // a shortened digest.
    r.expectedDigest = ComparedDigest(PasswordDigestOf(kSalt, password), count);
    r.prefix = kSalt;
    r.plain = plain;
    r.count = count;
    return r;
}

TEST(PasswordPrompt, WrongPasswordShowsTheNoticeUntilTheRightOne) {
    User user;
    user.steps = {typeAndEnter("wrong"), typeAndEnter("970153")};
    const PasswordResult result =
        PasswordPrompt(request("970153"), QString(), englishTexts(), nullptr, user.attach());
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.text.view().toString(), "970153");
    EXPECT_EQ(user.shown, 2);
    EXPECT_TRUE(user.noticeOnSecondShow);
    // Before the window went, the password was written over with random text.
    ASSERT_FALSE(user.editTexts.isEmpty());
    // The last text the edit held is 16 random letters and digits, not the password.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{16}$").match(user.editTexts.last()).hasMatch())
        << user.editTexts.last().toStdString();
}

TEST(PasswordPrompt, ResultFormsAndCancel) {
    struct Case {
        const char* name;
        PasswordRequest request;
        QList<std::function<void(TfrmPassword&)>> steps;
        bool cancelled;
        QString text;
        int shown;
    };
    const QString full = PasswordDigestOf(kSalt, "secret");
    PasswordRequest defaultPrefix = request("secret", 0, false);
    // With the prefix cleared, the second argument of PasswordPrompt (kSalt in the loop below) is
    // used instead, so the same full digest comes out.
    defaultPrefix.prefix.clear();
    // In the "short digest" case the comparison uses a shortened digest, yet the result is still
    // the whole digest. In the empty-password case no window is shown at all.
    const Case cases[] = {
        {"plain", request("secret"), {typeAndEnter("secret")}, false, "secret", 1},
        {"digest", request("secret", 0, false), {typeAndEnter("secret")}, false, full, 1},
        {"short digest, whole digest out",
         request("secret", 10, false),
         {typeAndEnter("secret")},
         false,
         full,
         1},
        {"empty prefix takes the installation key", defaultPrefix, {typeAndEnter("secret")}, false, full, 1},
        {"cancel", request("secret"), {[](TfrmPassword& f) { f.reject(); }}, true, QString(), 1},
        {"the Cancel button",
         request("secret"),
         {[](TfrmPassword& f) { QTest::mouseClick(f.findChild<QPushButton*>("btnCancel"), Qt::LeftButton); }},
         true,
         QString(),
         1},
        {"cancel after a wrong one", request("secret"), {typeAndEnter("nope")}, true, QString(), 2},
        {"empty password passes unseen", request(QString()), {}, false, QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        User user;
        user.steps = c.steps;
        const PasswordResult result =
            PasswordPrompt(c.request, kSalt, englishTexts(), nullptr, user.attach());
        EXPECT_EQ(result.cancelled, c.cancelled);
        EXPECT_EQ(result.text.view().toString(), c.text);
        EXPECT_EQ(user.shown, c.shown);
    }
}

TEST(PasswordPrompt, NoticeHidesWhenTheEditChanges) {
    TfrmPassword form(englishTexts());
    form.show();
    auto* notice = form.findChild<QLabel*>("lblMsg");
    EXPECT_FALSE(notice->isVisible());
    // The notice shows on demand, and any keystroke in the edit hides it again.
    form.showWrongPassword();
    EXPECT_TRUE(notice->isVisible());
    QTest::keyClick(form.edit(), Qt::Key_A);
    EXPECT_FALSE(notice->isVisible());
}

TEST(PasswordPrompt, KeystrokeMode) {
    TfrmPassword form(englishTexts());
    form.show();
    auto* ok = form.findChild<QPushButton*>("btnOk");
    auto* help = form.findChild<QLabel*>("lblHelp");
    EXPECT_TRUE(ok->isVisible());
    EXPECT_FALSE(help->isVisible());
    form.OnChar('A', false);
    EXPECT_EQ(form.edit()->text(), "") << "ignored in normal mode";

    auto* cancel = form.findChild<QPushButton*>("btnCancel");
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->text(), englishTexts().GetLangText(12, 7));
    // Mode 1 hides OK and Cancel and shows the help label; input then arrives only through OnChar.
    form.SetPasswordMode(1);
    EXPECT_FALSE(ok->isVisible());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_TRUE(help->isVisible());
    struct Key {
        int code;
        bool shift;
    };
    // Unshifted 65 gives 'a' and shifted 90 gives 'Z'. The codes from 186 to 221 give the
    // punctuation ";=-.[]". Then 'b' is typed and key code 8 erases it, which leaves nine
    // characters with the cursor at 9.
    const Key keys[] = {{65, false},  {90, true},   {186, false}, {187, false}, {189, false}, {190, false},
                        {219, false}, {221, false}, {'7', false}, {66, false},  {8, false}};
    for (const Key& key : keys)
        form.OnChar(key.code, key.shift);
    EXPECT_EQ(form.edit()->text(), "aZ;=-.[]7");
    EXPECT_EQ(form.edit()->cursorPosition(), 9);
    bool accepted = false;
    QObject::connect(&form, &QDialog::accepted, [&accepted] { accepted = true; });
    // Code 13 accepts the dialog, standing in for the hidden OK button.
    form.OnChar(13, false);
    EXPECT_TRUE(accepted);
}

} // namespace
