// The password prompt and the new-password dialog typed into with QTest: when OK may be
// pressed, the length limit, letter case, the one warning of a wrong password, Esc.

#include <gtest/gtest.h>

#include "session/UPasswordRules.h"
#include "session/fAskPassword.h"
#include "session/fSetPassword.h"
#include "tests/support/TestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Checks the password rules as plain functions, then the prompt and the new-password dialog by
// typing into them. AskPassword and EditPassword block until their dialog closes, so each dialog
// test first sets up a TModalWatcher, whose callback receives the open window, types, and must
// close it. What the callback sees is mostly kept in local variables and compared after the call
// returns, together with the warnings recorded by hooks.
TEST(PasswordRules, ComparisonIsExactAndOkNeedsText)
{
    struct TCase {
        QString typed, expected;
        bool equal;
    };
    const std::vector<TCase> cases = {
        {QStringLiteral("Secret"), QStringLiteral("Secret"), true},
        {QStringLiteral("secret"), QStringLiteral("Secret"), false},
        {QStringLiteral("Secret "), QStringLiteral("Secret"), false},
        {QStringLiteral("Secre"), QStringLiteral("Secret"), false},
        {QStringLiteral("Пароль"), QStringLiteral("Пароль"), true},
        {QStringLiteral("пароль"), QStringLiteral("Пароль"), false},
        {QString(), QString(), true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " / " + c.expected.toStdString());
        EXPECT_EQ(PasswordTextsEqual(c.typed, c.expected), c.equal);
    }
    EXPECT_FALSE(AskPasswordOkEnabled(QString()));
    // A single space counts as text; nothing is trimmed.
    EXPECT_TRUE(AskPasswordOkEnabled(QStringLiteral(" ")));
    // Two empty texts compare as equal in the table above, yet OK stays off: the new password must
    // match its confirmation and also hold some text.
    EXPECT_FALSE(SetPasswordOkEnabled(QString(), QString()));
    EXPECT_FALSE(SetPasswordOkEnabled(QStringLiteral("abc"), QStringLiteral("abC")));
    EXPECT_TRUE(SetPasswordOkEnabled(QStringLiteral("abc"), QStringLiteral("abc")));
}

class PasswordDialogs : public ::testing::Test {
protected:
    TTempRegistry registry;
    TUiHooksRecorder hooks;
};

TEST_F(PasswordDialogs, ThePromptAnswersForTheTypedPassword)
{
    struct TCase {
        const char *name;
        QString typed;
        // Either way the dialog gets closed, which the blocking call depends on.
        bool pressOk; // else Esc
        bool result;
        int warnings;
    };
    // The last case separates the answer from the text: even the right password gives false when
    // the prompt is left with Esc.
    const std::vector<TCase> cases = {
        {"right", QStringLiteral("Ключ42"), true, true, 0},
        {"wrong letter case", QStringLiteral("ключ42"), true, false, 1},
        {"wrong", QStringLiteral("Ключ4"), true, false, 1},
        {"Esc after typing the right one", QStringLiteral("Ключ42"), false, false, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so warnings of the case before must be dropped.
        hooks.Events.clear();
        // Each flag starts as the opposite of what is expected, so a callback that never ran or
        // stopped early makes the checks fail.
        bool okAtFirst = true, okAfterTyping = false, okAfterClearing = true, focused = false;
        QString caption, label, prompt;
        // Must exist before AskPassword is called, because that call does not return while the
        // prompt is open.
        TModalWatcher watcher([&](QWidget *modal) {
            auto *form = qobject_cast<TformAskPassword *>(modal);
            // Leaves only the callback, not the test; the starting values of the flags then report
            // the failure.
            ASSERT_TRUE(form);
            caption = form->windowTitle();
            prompt = form->labelInfo()->text();
            label = form->findChild<QLabel *>(QStringLiteral("Label1"))->text();
            focused = form->focusWidget() == form->editPassword();
            okAtFirst = form->btnOK()->isEnabled();
            QTest::keyClick(form->editPassword(), Qt::Key_Return); // nothing typed: Enter does nothing
            // One letter typed and deleted shows that OK is switched off again, not merely off at
            // the start.
            TypeText(form->editPassword(), QStringLiteral("x"));
            QTest::keyClick(form->editPassword(), Qt::Key_Backspace);
            okAfterClearing = form->btnOK()->isEnabled();
            TypeText(form->editPassword(), c.typed);
            okAfterTyping = form->btnOK()->isEnabled();
            if (c.typed == QStringLiteral("Ключ42") && c.pressOk)
                SaveScreenshot(form, QStringLiteral("password-prompt"));
            if (c.pressOk)
                ClickThroughWindow(form->btnOK());
            else
                KeyThroughWindow(form->editPassword(), Qt::Key_Escape);
        });
        EXPECT_EQ(AskPassword(QStringLiteral("Ключ42"), QStringLiteral("Тест защищен паролем. Введите пароль тестирования.")),
                  c.result);
        // A wrong password ends the prompt with false and one warning; it does not ask again.
        EXPECT_EQ(watcher.Seen(), 1) << "one prompt, never shown again";
        EXPECT_EQ(caption, QStringLiteral("Введите пароль"));
        EXPECT_EQ(label, QStringLiteral("Пароль"));
        EXPECT_EQ(prompt, QStringLiteral("Тест защищен паролем. Введите пароль тестирования."));
        EXPECT_TRUE(focused);
        EXPECT_FALSE(okAtFirst);
        EXPECT_FALSE(okAfterClearing);
        EXPECT_TRUE(okAfterTyping);
        // The count serves as a yes or no here: 0 expects an empty list, 1 expects exactly this
        // text.
        EXPECT_EQ(hooks.Texts(QStringLiteral("warning")),
                  c.warnings ? QStringList{QStringLiteral("Вы ввели неправильный пароль")} : QStringList{});
        EXPECT_EQ(hooks.Count(QStringLiteral("beep")), 0);
    }
}

TEST_F(PasswordDialogs, AnEmptyExpectedPasswordIsNeverMet)
{
    TModalWatcher watcher([](QWidget *modal) {
        auto *form = qobject_cast<TformAskPassword *>(modal);
        ASSERT_TRUE(form);
        // With nothing typed, Enter must not accept the dialog.
        QTest::keyClick(form->editPassword(), Qt::Key_Return);
        EXPECT_TRUE(form->isVisible()) << "OK cannot be reached empty";
        // Qt ignores click() on a disabled button, so this gets no further than Enter did.
        form->btnOK()->click();
        EXPECT_TRUE(form->isVisible());
        // Closes the prompt so that AskPassword can return.
        form->reject();
    });
    // Two empty texts are equal under PasswordTextsEqual, so this answer cannot rest on the
    // comparison alone.
    EXPECT_FALSE(AskPassword(QString(), QStringLiteral("Пароль")));
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);
}

TEST_F(PasswordDialogs, TheNewPasswordNeedsItsConfirmation)
{
    // Passed in as the current password and replaced only when the dialog is accepted.
    QString password = QStringLiteral("old");
    // Again the opposites of the expected values, in case the callback does not get through.
    bool okAtFirst = true, okPartial = true, okCaseDiffers = true, okSame = false, okNewCleared = true;
    QString shownNew, caption, newLabel, confirmLabel;
    int keptLength = 0;
    TModalWatcher watcher([&](QWidget *modal) {
        auto *form = qobject_cast<TformSetPassword *>(modal);
        ASSERT_TRUE(form);
        caption = form->windowTitle();
        newLabel = form->findChild<QLabel *>(QStringLiteral("labelNewPassword"))->text();
        confirmLabel = form->findChild<QLabel *>(QStringLiteral("labelConfirmPassword"))->text();
        shownNew = form->editNewPassword()->text();
        okAtFirst = form->btnOK()->isEnabled();
        // 70 characters typed, 60 kept.
        form->editNewPassword()->selectAll();
        // The old text is selected first, so typing replaces it and its three letters do not count
        // towards the limit.
        TypeText(form->editNewPassword(), QString(70, QLatin1Char('z')));
        keptLength = int(form->editNewPassword()->text().size());
        form->editNewPassword()->clear();
        TypeText(form->editNewPassword(), QStringLiteral("NewPass"));
        TypeText(form->editConfirmPassword(), QStringLiteral("NewPas"));
        okPartial = form->btnOK()->isEnabled();
        // Makes the confirmation NewPasS against NewPass: the same length, with only the case of
        // the last letter different.
        TypeText(form->editConfirmPassword(), QStringLiteral("S"));
        okCaseDiffers = form->btnOK()->isEnabled();
        QTest::keyClick(form->editConfirmPassword(), Qt::Key_Backspace);
        TypeText(form->editConfirmPassword(), QStringLiteral("s"));
        okSame = form->btnOK()->isEnabled();
        SaveScreenshot(form, QStringLiteral("password-new"));
        // Saved before clearing, so that the same password can be typed back and OK works for the
        // final click.
        const QString kept = form->editNewPassword()->text();
        form->editNewPassword()->clear();
        // The confirmation is untouched here, so OK must follow changes in the first field as
        // well.
        okNewCleared = form->btnOK()->isEnabled();
        TypeText(form->editNewPassword(), kept);
        ClickThroughWindow(form->btnOK());
    });
    EXPECT_TRUE(EditPassword(password));
    // The accepted text arrives in the caller's variable, without traces of the 70 letters typed
    // earlier.
    EXPECT_EQ(password, QStringLiteral("NewPass"));
    EXPECT_EQ(caption, QStringLiteral("Защита паролем"));
    EXPECT_EQ(newLabel, QStringLiteral("Введите пароль"));
    EXPECT_EQ(confirmLabel, QStringLiteral("Подтвердите пароль"));
    EXPECT_EQ(shownNew, QStringLiteral("old")) << "the current password is offered";
    EXPECT_FALSE(okAtFirst) << "the confirmation starts empty";
    EXPECT_EQ(keptLength, 60);
    EXPECT_FALSE(okPartial);
    EXPECT_FALSE(okCaseDiffers);
    EXPECT_TRUE(okSame);
    EXPECT_FALSE(okNewCleared);
}

TEST_F(PasswordDialogs, CancellingTheNewPasswordKeepsTheOldOne)
{
    QString password = QStringLiteral("old");
    TModalWatcher watcher([](QWidget *modal) {
        auto *form = qobject_cast<TformSetPassword *>(modal);
        ASSERT_TRUE(form);
        // The new-password field already holds old, so confirming it is enough to enable OK. Esc
        // is thus tried at a point where the dialog could have been accepted.
        TypeText(form->editConfirmPassword(), QStringLiteral("old"));
        EXPECT_TRUE(form->btnOK()->isEnabled());
        KeyThroughWindow(form->editConfirmPassword(), Qt::Key_Escape);
    });
    // False tells the caller that nothing was accepted, even though the fields matched.
    EXPECT_FALSE(EditPassword(password));
    EXPECT_EQ(password, QStringLiteral("old"));
}

} // namespace
