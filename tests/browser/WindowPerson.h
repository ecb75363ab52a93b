#pragma once

// A person in the test-taking window's classic page, acting with the mouse and the
// keyboard only, for the suites that take tests through the real window.

#include "session/UBrowser.h"
#include "session/UBrowserWidgets.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>

namespace quorvina::testkit {

// Calls open, which makes a popup menu show, and hands that menu to pick once it is up
// (pick clicks one of its items or closes it). False when no menu showed within a second.
inline bool WithNextPopupMenu(const std::function<void()> &open, const std::function<void(QMenu &)> &pick)
{
    bool picked = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || picked)
            return;
        picked = true;
        pick(*menu);
    });
    poll.start();
    open();
    for (int i = 0; i < 200 && !picked; ++i)
        QTest::qWait(5);
    return picked;
}

// What a person does in the window, with the mouse and the keyboard.
class TWindowPerson {
public:
    explicit TWindowPerson(TTestBrowserForm &form) : f_(form) {}

    TChoiceListWidget *List() const { return f_.AnswerList(); }
    int RowOf(const QString &caption) const
    {
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            if (List()->topLevelItem(i)->text(0) == caption)
                return i;
        ADD_FAILURE() << "no row " << caption.toStdString();
        return 0;
    }
    QPoint RowPoint(int row) const { return List()->visualItemRect(List()->topLevelItem(row)).center(); }
    void Click(const char *caption)
    {
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowPoint(RowOf(QString::fromUtf8(caption))));
    }
    void Choose(const QString &caption) { DoubleClick(RowOf(caption)); }
    void Choose(const char *caption) { Choose(QString::fromUtf8(caption)); }
    void DoubleClick(int row) { QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, RowPoint(row)); }
    void RightClick(int row, bool ctrl = false)
    {
        const Qt::KeyboardModifiers m = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        QTest::mousePress(List()->viewport(), Qt::RightButton, m, RowPoint(row));
        QTest::mouseRelease(List()->viewport(), Qt::RightButton, m, RowPoint(row));
    }
    // Clicks the item of the menu the button opens whose caption starts with prefix.
    void FromMenu(const char *button, const QString &prefix)
    {
        auto *b = f_.findChild<QToolButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(b);
        const bool picked = WithNextPopupMenu([b] { QTest::mouseClick(b, Qt::LeftButton); }, [&](QMenu &menu) {
            for (QAction *a : menu.actions())
                if (a->text().startsWith(prefix)) {
                    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(a).center());
                    return;
                }
            ADD_FAILURE() << "no item " << prefix.toStdString();
            menu.close();
        });
        QTest::qWait(10);
        EXPECT_TRUE(picked) << button;
    }
    void Order(std::initializer_list<const char *> captions)
    {
        int place = 1;
        for (const char *c : captions) {
            Click(c);
            FromMenu("tbsubmenuSequence", QString::number(place++));
        }
    }
    void Match(std::initializer_list<std::pair<const char *, int>> pairs)
    {
        for (const auto &[choice, target] : pairs) {
            Click(choice);
            FromMenu("tbsubmenuConformity", QString::number(target) + QStringLiteral(". "));
        }
    }
    // Each line typed into its row of the free-answer grid.
    void Type(std::initializer_list<const char *> lines)
    {
        auto *grid = f_.findChild<QTableWidget *>(QStringLiteral("gridFreeAnswer"));
        int row = 0;
        for (const char *line : lines) {
            QApplication::processEvents();
            const QRect cell = grid->visualItemRect(grid->item(row++, 0));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::keyClick(grid->viewport(), Qt::Key_F2);
            QLineEdit *editor = nullptr;
            for (QLineEdit *candidate : grid->viewport()->findChildren<QLineEdit *>())
                if (candidate->isVisible())
                    editor = candidate;
            ASSERT_TRUE(editor) << "no editor opened at " << cell.y() << " triggers " << int(grid->editTriggers());
            TypeText(editor, QString::fromUtf8(line));
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents();
        }
    }
    void Write(const char *essay)
    {
        auto *memo = f_.findChild<QPlainTextEdit *>(QStringLiteral("memoEssay"));
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        TypeText(memo, QString::fromUtf8(essay));
    }
    void Submit() { Key(Qt::Key_Return); }
    void Next() { Key(Qt::Key_Right); }
    void Key(Qt::Key key)
    {
        QTest::keyClick(List(), key, Qt::ControlModifier);
        QApplication::processEvents();
    }
    void Done() { QTest::mouseClick(f_.findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton); }

private:
    TTestBrowserForm &f_;
};

} // namespace quorvina::testkit
