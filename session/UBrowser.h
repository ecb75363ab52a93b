#pragma once
// The test-taking window TTestBrowserForm and its one entry RunTestSession.
//
// The window is the classic and the compact page of forms/TestBrowserForm.ui over the
// session engine (session/engine/UBrowserEngine.h): every click, key and edit goes to the
// engine's handler of the same name, under Guard (no exception leaves a slot), and the
// controls are then brought to the engine's state (Sync). Test texts (the test's name,
// the choices, the targets, the tips) are shown as plain text, never as markup.
//
// The window keeps its placement, the height of the question panel, the notification
// panel's state and its width ("NotificationAreaWidth", 121 by default) under the
// program's registry root.

#include "session/engine/UBrowserEngine.h"
#include "session/UUiTimer.h"
#include "shell/UFormPlacement.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TTestBrowserForm;
}
class QAction;
class QMenu;
class QToolButton;

namespace quorvina {

class TChoiceListWidget;
class TCompactView;
class TformTextView;

inline constexpr int kDefaultNotificationAreaWidth = 121;

class TTestBrowserForm final : public QDialog, public IBrowserWindow {
    Q_OBJECT
public:
    TTestBrowserForm(TTest &test, const TUser *user, const TSessionAccount &record, bool resume,
                     TAnswerAcceptedEvent onAnswerAccepted, QWidget *parent = nullptr);
    ~TTestBrowserForm() override;

    TTestBrowserEngine &Engine() { return *engine_; }
    // The set-up of the first showing, run now unless it ran already.
    void SetUpNow();
    // Brings the controls to the engine's state.
    void Sync();

    // The two text views docked into the classic page.
    TformTextView *QuestionTextView() const;
    TformTextView *ChoiceTextView() const;
    TChoiceListWidget *AnswerList() const;
    // The compact page's document.
    TCompactView *CompactView() const { return compactView_; }
    // The popup menu of the choice list (order and match menus), and the submenus.
    QMenu *pmAnswer() const { return pmAnswer_; }
    QMenu *SequenceMenu() const { return sequenceMenu_; }
    QMenu *ConformityMenu() const { return conformityMenu_; }
    QMenu *TipsMenu() const { return tipsMenu_; }
    // The window's action of an engine action (null for the two Tips submenus).
    QAction *ActionOf(TBrowserAction action) const { return actions_[size_t(action)]; }

    // IBrowserWindow
    void SetTimerActive(TBrowserTimer timer, bool active) override;
    void CloseWindow(bool completed) override;

    // Asks the engine whether the window may close (the confirmation of an
    // interruption), then stops the timers and keeps the placement.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    // Ctrl+Left, Ctrl+Right, Ctrl+Enter and Esc reach the engine before any control.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LocalizeCaptions();
    void SetUpActions();
    void Connect();
    // Runs an engine handler (nothing while another one runs or while syncing), then syncs.
    void Do(const std::function<void()> &handler);
    // Runs a timer's handler: under the guard of a handler when none runs; inside one
    // (a box of it is open) the engine only counts the tick.
    void Tick(const std::function<void()> &handler);
    void SyncLabels();
    // Hands a line still open in the free-answer grid's editor to its row.
    void CommitOpenEditor();
    void SyncRows();
    void SyncActions();
    void FillMenu(QMenu *menu, const std::vector<TBrowserMenuItem> &items, const std::function<void(int)> &onItem);
    void ShowAnswerPopup();
    void RestorePlacement();
    void SavePlacement();

    std::unique_ptr<Ui::TTestBrowserForm> ui_;
    std::unique_ptr<IBrowserServices> services_;
    std::unique_ptr<TTestBrowserEngine> engine_;
    TFormPlacement placement_;
    std::array<QAction *, kBrowserActionCount> actions_{};
    QPointer<TformTextView> questionView_;
    QPointer<TformTextView> choiceView_;
    TCompactView *compactView_ = nullptr;
    QMenu *pmAnswer_ = nullptr;
    QMenu *sequenceMenu_ = nullptr;
    QMenu *conformityMenu_ = nullptr;
    QMenu *tipsMenu_ = nullptr;
    QMenu *tipsMenu2_ = nullptr;
    std::unique_ptr<IUiTimer> questionTimer_;
    std::unique_ptr<IUiTimer> sessionTimer_;
    std::vector<TChoiceRow> shownRows_;
    qsizetype shownMessages_ = 0;
    std::uint64_t shownQuestion_ = 0;
    std::uint64_t shownChoice_ = 0;
    bool busy_ = false;
    bool syncing_ = false;
    bool placed_ = false;
    int notificationWidth_ = kDefaultNotificationAreaWidth;
    QAbstractItemView::EditTriggers gridEditTriggers_;
};

// Runs one session of the test for the person modally. The window works on a copy of the
// record and copies it back when it closes; True when the session was completed. A
// missing record or test gives False without a window.
bool RunTestSession(TSessionAccount *account, TTest *test, const TUser *user, bool resume,
                    TAnswerAcceptedEvent onAnswerAccepted);

} // namespace quorvina
