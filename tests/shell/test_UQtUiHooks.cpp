// The program's UI hooks: message boxes in plain text with the fixed captions and
// Russian buttons, the hourglass, the beep, progress forwarded to its sink.

#include <gtest/gtest.h>

#include "foundation/UiHooks.h"
#include "shell/UQtUiHooks.h"
#include "tests/support/TPlatformFakes.h"
#include "tests/support/TestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Tests call the program's plain functions and guard objects, such as ShowWarning or TWaitCursor,
// and check what the installed hooks object makes of them. A message box blocks its caller in a
// nested event loop, so AnswerNextBox has to be armed first: its timer fires inside that loop,
// copies the box into a TSeenBox and closes it, and then the blocked call returns and the copy is
// compared. The installed hooks and the cursor stack are shared by the whole process, so the tests
// also check that they come back to their starting state.
struct TSeenBox {
    QString Caption, Text;
    Qt::TextFormat Format = Qt::AutoText;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;
    QString Default;
};

// Looks at the box once it runs, then answers it with the button of that caption (or
// Esc when the caption is empty).
void AnswerNextBox(TSeenBox &seen, const QString &press)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &seen, press] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // No message box is up yet, or another kind of modal widget is: the timer keeps running
        // and looks again 5 ms later.
        if (!box)
            return;
        // Stopped before the box is answered, so one call answers one box. The timer owns the
        // running lambda, so it is freed with deleteLater and not deleted here.
        poll->stop();
        poll->deleteLater();
        seen.Caption = box->windowTitle();
        seen.Icon = box->icon();
        seen.Format = box->textFormat();
        // Qt gives the text label this object name; if it is not found, Text stays empty and the
        // comparison fails.
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            seen.Text = label->text();
        // Captions may carry a mnemonic mark: "&Да" is recorded as "Да".
        for (QAbstractButton *b : box->buttons())
            seen.Buttons.append(b->text().remove(QLatin1Char('&')));
        if (box->defaultButton())
            seen.Default = box->defaultButton()->text().remove(QLatin1Char('&'));
        for (QAbstractButton *b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == press) {
                b->click();
                return;
            }
        // Also reached when no button has the wanted caption, so a wrong caption fails a check and
        // does not leave the box waiting forever.
        box->reject();
    });
    poll->start();
}

class QtUiHooks : public ::testing::Test {
protected:
    TQtUiHooks hooks;
};

TEST_F(QtUiHooks, MarkupFromAFileIsShownAsItsCharacters)
{
    TSeenBox seen;
    AnswerNextBox(seen, QStringLiteral("OK"));
    ShowWarning(QStringLiteral("<b>x</b>\rвторая строка"));
    EXPECT_EQ(seen.Caption, QStringLiteral("Предупреждение"));
    EXPECT_EQ(seen.Icon, QMessageBox::Warning);
    // The text check below cannot prove this alone: a rich-text label returns its markup source
    // from text() too.
    EXPECT_EQ(seen.Format, Qt::PlainText);
    EXPECT_EQ(seen.Text, QStringLiteral("<b>x</b>\nвторая строка"));

    TSeenBox info;
    AnswerNextBox(info, QStringLiteral("OK"));
    ShowInformation(QStringLiteral("<a href='x'>ссылка</a>"));
    EXPECT_EQ(info.Caption, QStringLiteral("Информация"));
    EXPECT_EQ(info.Icon, QMessageBox::Information);
    EXPECT_EQ(info.Text, QStringLiteral("<a href='x'>ссылка</a>"));
}

TEST_F(QtUiHooks, QuestionsHaveRussianButtonsAndTheirDefault)
{
    // Without the translation there would be no button "Да" to press and the box would be
    // rejected, so the test stops here with the real reason.
    ASSERT_TRUE(QtTranslationLoaded()) << "Qt's Russian translation (qt6-translations-l10n)";
    TSeenBox seen;
    AnswerNextBox(seen, QStringLiteral("Да"));
    EXPECT_TRUE(AskYesNo(QStringLiteral("Продолжить?")));
    EXPECT_EQ(seen.Caption, QStringLiteral("Предупреждение"));
    EXPECT_EQ(seen.Icon, QMessageBox::Question);
    EXPECT_TRUE(seen.Buttons.contains(QStringLiteral("Да")));
    EXPECT_TRUE(seen.Buttons.contains(QStringLiteral("Нет")));
    EXPECT_EQ(seen.Buttons.size(), 2);
    EXPECT_EQ(seen.Default, QStringLiteral("Да"));

    TSeenBox second;
    AnswerNextBox(second, QStringLiteral("Нет"));
    EXPECT_FALSE(AskYesNoDefaultNo(QStringLiteral("Удалить?")));
    EXPECT_EQ(second.Default, QStringLiteral("Нет"));

    TSeenBox escaped;
    AnswerNextBox(escaped, QString());
    EXPECT_FALSE(AskYesNo(QStringLiteral("Закрыть?"))) << "Esc answers No";
}

TEST_F(QtUiHooks, TheBeepGoesToTheSoundOutput)
{
    TSoundRecorder sound;
    TSeenBox seen;
    AnswerNextBox(seen, QStringLiteral("OK"));
    ShowWarning(QStringLiteral("Внимание"), true);
    EXPECT_EQ(sound.Calls, QStringList{QStringLiteral("beep")});
}

TEST_F(QtUiHooks, TheHourglassNestsAndIsRestoredOnEveryWayOut)
{
    // The cursor must start out unset, or the null checks at the end would prove nothing.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        TWaitCursor outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // The exception unwinds inner, whose destructor has to take off one level of Qt's cursor
        // stack and leave the level of outer.
        try {
            TWaitCursor inner;
            throw std::runtime_error("failure inside");
        } catch (const std::runtime_error &) {
        }
        ASSERT_NE(QApplication::overrideCursor(), nullptr) << "the outer one still shows";
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    hooks.EndWaitCursor(); // an end without a begin changes nothing
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

class TProgressLog : public IProgressSink {
public:
    QStringList Calls;
    void ProgressBegin(const QString &caption, int maximum) override
    {
        Calls.append(QStringLiteral("begin %1 %2").arg(caption).arg(maximum));
    }
    void ProgressStep() override { Calls.append(QStringLiteral("step")); }
    void ProgressSetPosition(int position) override { Calls.append(QStringLiteral("position %1").arg(position)); }
    void ProgressEnd() override { Calls.append(QStringLiteral("end")); }
};

TEST_F(QtUiHooks, ProgressReachesTheSinkOnceItIsSet)
{
    {
        TProgressScope early(QStringLiteral("До главного окна"), 3);
        UiHooks().ProgressStep(); // nothing to show it yet: nothing happens
    }
    TProgressLog log;
    hooks.SetProgressSink(&log);
    {
        TProgressScope scope(QStringLiteral("Загрузка"), 2);
        UiHooks().ProgressStep();
        UiHooks().ProgressSetPosition(2);
    }
    // "end" comes from the destructor of scope, so the log is compared after the inner block has
    // closed.
    EXPECT_EQ(log.Calls, (QStringList{QStringLiteral("begin Загрузка 2"), QStringLiteral("step"),
                                      QStringLiteral("position 2"), QStringLiteral("end")}));
    // The log is a local and dies before the fixture's hooks, which would otherwise keep a
    // dangling pointer.
    hooks.SetProgressSink(nullptr);
}

TEST(QtUiHooksLifetime, TheHooksInstallThemselvesAndLeaveTheDefaultBehind)
{
    IUiHooks *before = &UiHooks();
    {
        TQtUiHooks hooks;
        EXPECT_EQ(&UiHooks(), &hooks);
    }
    EXPECT_EQ(&UiHooks(), before);
}

} // namespace
