#pragma once
// The test-taking session without its window: everything TTestBrowserForm knows and
// decides, so a whole session can be taken by code.
//
// The engine holds the session (the working copy of the session record, the question
// order, the presentation and choice orders, the Previous restrictions, the opened tips,
// the adaptive phase) and a model of the classic page's controls: the rows of the choice
// list with their marks and the selected row, the free-answer grid, the essay memo, the
// comment edit, the notification lines, the labels and the actions with their visibility,
// enabled and checked states. The window shows that model and hands every click, key and
// edit to the engine's handler of the same name; tests call those handlers directly.
//
// Index mappings. A session holds one answer record per entry of its question order
// (RealUsedQuestions; empty: every question in test order). Position p (what the person
// sees as "Вопрос №p+1") presents record PresentedIndex(p), which belongs to question
// OrderedQuestionIndex(PresentedIndex(p)). Under rule branching positions are question
// indices: position p shows question p with record p, one record per test question,
// whatever order of visits the question order records.
//
// Everything outside the session comes in through interfaces (UBrowserServices.h); the
// clock, the random source, the message boxes and the sound are the program-wide ones.
// No handler lets an exception out when called through Guard: the message is shown and
// the session on disk stays as the last accepted answer left it.

#include "foundation/UCommonValues.h"
#include "session/engine/UBrowserServices.h"
#include "testmodel/QVSessions.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quorvina {

class TAnswer;
class TPredeterminedAnalyse;
class TQuestion;
class TTest;
class TUser;

// Called after every accepted answer with the running session record.
using TAnswerAcceptedEvent = std::function<void(TSessionAccount &account)>;

// ---- texts of the window
inline const QString kBrowserCaption = QStringLiteral("Сеанс тестирования");
inline const QString kMarkChosen = QStringLiteral("Выбран");
inline const QString kMsgGoToQuestion = QStringLiteral("Переход к вопросу №%1");
inline const QString kMsgAnswerAccepted = QStringLiteral("Ответ принят");
inline const QString kMsgAnswerChanged = QStringLiteral("Ответ изменен, подтвердите");
inline const QString kMsgAnswerGiven = QStringLiteral("Ответ указан, подтвердите");
inline const QString kMsgQuestionNumber = QStringLiteral("Вопрос №%1");
inline const QString kMsgState = QStringLiteral("Состояние: ");
inline const QString kMsgEarned = QStringLiteral("Заработано: ");
inline const QString kMsgMaximum = QStringLiteral("Макс.возможно: ");
inline const QString kQuestionNoFormat = QStringLiteral("Вопрос №%1 из %2");
inline const QString kNotLimited = QStringLiteral("не ограничено");
inline const QString kTimeIsUp = QStringLiteral("время вышло");
inline const QString kQuestionIntroTitle = QStringLiteral("Вступление к вопросу");
inline const QString kFeedbackCaption = QStringLiteral("Обратная связь");
inline const QString kImageCaption = QStringLiteral("Изображение");
inline const QString kTipCostUnit = QStringLiteral("баллов");
inline constexpr int kBrowserHelpContext = 1410;
// Rows of the free-answer grid for several lines (kinds 9 and 10).
inline constexpr int kFreeAnswerLines = 50;

// The mark pictures of the choice list (the images of the actions that set them).
enum class TRowImage : std::int8_t { None = -1, KeyOne, KeyMany, KeyConformity, PlusChoice, MinusChoice };

// One row of the classic choice list.
struct TChoiceRow {
    QString Caption;                 // the choice's text (plain), or the peer's line
    QString Mark;                    // the second column: "Выбран", a place, target numbers
    TRowImage Image = TRowImage::None;
    const TAnswer *Answer = nullptr; // choice rows: the choice
    std::int32_t UserID = -1;        // peer rows: the peer's number

    friend bool operator==(const TChoiceRow &, const TChoiceRow &) = default;
};

// The answer panel of the classic page.
enum class TAnswerPanel : std::uint8_t { Choice, FreeGrid, Essay, Drawing };

// The actions of the window whose state the engine decides.
enum class TBrowserAction : std::uint8_t {
    QuestionBack,
    QuestionForward,
    DefAnswer,
    AnswerRefuse,
    KeyOne,
    KeyMany,
    KeySequence,
    AnswerUp,
    AnswerDown,
    KeyConformity,
    PlusChoice,
    MinusChoice,
    ShowQuestionImage,
    ShowQuestionAudio,
    ShowQuestionVideo,
    ShowQuestionOLEDocument,
    ShowAnswerImage,
    ShowAnswerAudio,
    ShowAnswerVideo,
    ShowAnswerOLEDocument,
    WWW,
    EMail,
    Developer,
    TipsMenu,  // tbsubmenuTips (classic)
    TipsMenu2, // tbsubmenuTips2 (compact)
    Count
};
inline constexpr int kBrowserActionCount = int(TBrowserAction::Count);

struct TActionState {
    bool Visible = true;
    bool Enabled = true;
    bool Checked = false;
    QString Hint;

    friend bool operator==(const TActionState &, const TActionState &) = default;
};

// An item of the order, match and Tips menus.
struct TBrowserMenuItem {
    QString Caption; // plain text
    int Tag = 0;
    bool Checked = false;
    bool Enabled = true;

    friend bool operator==(const TBrowserMenuItem &, const TBrowserMenuItem &) = default;
};

// The labels both pages show (the window puts each into its page's label).
struct TBrowserLabels {
    QString QuestionNo;      // labelQuestionNo
    QString AssessmentName;  // labelAssessmentName (the test's name, plain)
    QString SessionBegin;    // SessionBeginST / labelSessionTimeStarted
    QString SessionElapsed;  // TestFromStartST / labelSessionTimeElapsed
    QString SessionLeft;     // TestForEndST / labelSessionTimeLeft
    QString QuestionElapsed; // QuestionFromStartST / labelQuestionTimeElapsed
    QString QuestionLeft;    // QuestionForEndST / labelQuestionTimeLeft

    friend bool operator==(const TBrowserLabels &, const TBrowserLabels &) = default;
};

// The text through the agent's codec: what a Windows-1251 file can hold of it (a
// character it cannot hold becomes "?"). Everything typed is stored so.
QString StoredText(const QString &typed);

class TTestBrowserEngine {
public:
    // A session of the test for the person, working on a copy of the record.
    TTestBrowserEngine(TTest &test, const TUser *user, const TSessionAccount &record, bool resume,
                       TAnswerAcceptedEvent onAnswerAccepted = {});
    ~TTestBrowserEngine();
    TTestBrowserEngine(const TTestBrowserEngine &) = delete;
    TTestBrowserEngine &operator=(const TTestBrowserEngine &) = delete;

    // Outside parts (not owned; each may be null: nothing is shown, no timer runs, the
    // classic page is used, no peers).
    void SetServices(IBrowserServices *services) { services_ = services; }
    void SetWindow(IBrowserWindow *window) { window_ = window; }
    void SetCompactPage(ICompactPage *page) { compact_ = page; }
    void SetPeerSource(IPeerSource *source) { peers_ = source; }

    // The page a session of this test shows: the global TestSessionView when
    // edu_SystemSettingsScope is not 0, else the test's own (0 classic, 1 compact).
    static std::uint8_t SessionViewOf(const TTest &test);
    // 0 classic, 1 compact; set before SetUp. A compact view without a compact page
    // shows the classic page.
    std::uint8_t View() const { return view_; }
    void SetView(std::uint8_t view) { view_ = view; }
    bool Compact() const { return view_ == 1 && compact_; }

    // ---- set-up (the window's first showing) and the end of the run

    void SetUp();
    // The end of RunTestSession: the expert list is refreshed, the working record copied
    // into the caller's and, unless a completed session was resumed, its SessionDuration
    // set to the duration the run started with plus the whole seconds of this run (the
    // same figure every per-answer callback's copy carries, so a killed program loses at
    // most the time since the last accepted answer).
    void FinishRun(TSessionAccount &callerRecord);

    // Runs a handler: an exception is caught and its message shown as a warning. False
    // when one was caught.
    static bool Guard(const std::function<void()> &handler);

    // ---- testing options

    // False for every name when the test is not a knowledge test (kinds 3 and 4); else
    // the global "edu_" + name when edu_SystemSettingsScope is 1, the test's field
    // otherwise. A name outside the options gives False.
    bool GetOption(const QString &name) const;
    // The same source rule for the text options, without the test-kind restriction.
    QString GetOptionText(const QString &name) const;
    // The score system in force: the program-wide one when edu_SystemSettingsScope is 1.
    const TPredeterminedAnalyse &ScoreSystemInForce() const;

    // ---- index mappings

    bool RuleBranching() const;     // BranchingOn with BranchingKind 0
    bool AdaptiveBranching() const; // BranchingOn with BranchingKind 1
    std::int32_t QuestionCount() const;
    std::int32_t OrderedQuestionIndex(std::int32_t p) const;
    std::int32_t PresentedIndex(std::int32_t p) const;
    // The test's question shown at position p, and its index; the question of record k.
    std::int32_t QuestionIndexAt(std::int32_t p) const;
    TQuestion *QuestionAt(std::int32_t p) const;
    std::int32_t RecordQuestionIndex(std::int32_t k) const;
    TQuestion *RecordQuestion(std::int32_t k) const;
    // Answer record k (null outside the records).
    TUserAnswer *Record(std::int32_t k) const;
    // The record shown at the current position.
    TUserAnswer *CurrentRecord() const { return Record(PresentedIndex(position_)); }
    std::int32_t ChoiceOrderIndex(std::int32_t row) const;
    std::int32_t ChoiceRowIndex(std::int32_t choice) const;
    // Previous may be used at position p.
    bool IsBackAllowedAt(std::int32_t p) const;
    // The lowest record not answered, -1 when all are.
    std::int32_t FirstUnansweredQuestion() const;
    // The records Done and the deadline look at: under rule branching only those of the
    // questions of the path; the lowest of them not answered (-1: none).
    std::int32_t FirstOpenRecord() const;
    // The position that presents record k (-1 when none does).
    std::int32_t PositionOfRecord(std::int32_t k) const;

    // ---- presentation

    void ShowQuestion(std::int32_t p);
    void GoToQuestion(std::int32_t p);
    void RestoreUserAnswer(std::int32_t k);
    void AddMessage(const QString &text);
    // Visibility and enabled state of the answer actions (run after every change).
    void AnswersActionListUpdate();
    void UpdateQuestionTime();
    void UpdateSessionTime();

    // Classic handlers (each does nothing on the compact page, and a mark handler
    // nothing without a selected row).
    void AnswerListSelectItem(std::int32_t row);
    void actKeyOneExecute();
    void actKeyManyExecute();
    void actAnswerUpExecute();
    void actAnswerDownExecute();
    std::vector<TBrowserMenuItem> MakeSequenceVariants() const;
    void SetKeySequence(std::int32_t place); // 1-based
    std::vector<TBrowserMenuItem> MakeConformityVariants() const;
    void SetKeyConformity(std::int32_t target); // the item's tag
    // The popup menu of the choice list: the order menu (kind 6), the match menu
    // (kind 7), else none.
    std::vector<TBrowserMenuItem> pmAnswerPopup() const;
    bool HasAnswerPopup() const { return answerPopup_; }
    void actPlusChoiceExecute(bool negative);
    // The right mouse button (with Ctrl: a negative mark for a peer).
    void AnswerListRightClick(bool ctrl);
    void AnswerListDblClick();
    // A key in the choice list (Insert acts as the right button).
    void AnswerListKeyDown(int key, bool ctrl);
    bool AnswerListDrags() const { return answerListDrags_; }
    // Row source dropped on row target (ordering questions).
    void AnswerListEndDrag(std::int32_t source, std::int32_t target);
    // An edit of the free-answer grid's row, the essay memo and the comment edit.
    void gridFreeAnswerEdited(std::int32_t row, const QString &text);
    void memoEssayChange(const QString &text);
    void editUserCommentsChange(const QString &text);

    void actShowQuestionImageExecute();
    void actShowQuestionAudioExecute();
    void actShowQuestionVideoExecute();
    void actShowAnswerImageExecute();
    void actShowAnswerAudioExecute();
    void actShowAnswerVideoExecute();
    void actWWWExecute();
    void actEMailExecute();
    void actDeveloperExecute();
    void btnHelpClick();

    // Tips of the question shown; ShowTip(tag) opens one.
    std::vector<TBrowserMenuItem> BuildTipsMenu() const;
    void ShowTip(std::int32_t tip);
    // The cost caption of a tip: its Name, " (", cost x factor "0.00", " баллов)".
    QString TipCaption(std::int32_t tip) const;

    // ---- acceptance

    // The answer shown was given or changed (refuse: the "I Don't Know" action did it).
    void AnswerChange(bool fromRefuse = false);
    // "I Don't Know" toggled to the checked state given.
    void actAnswerRefuseExecute(bool checked);
    void StoreUserAnswer(std::int32_t k);
    void MarkAnswered();
    // Accepts the answer of the current position. On the compact page an incomplete
    // answer is refused with the page's message, and nothing is stored.
    void AcceptAnswer();
    // Whether the answer shown may be accepted: always on the classic page and with
    // "I Don't Know" checked; otherwise the compact page's check (its message shown
    // when showMessages).
    bool ValidateRichAnswer(bool showMessages);
    // Accepts the record shown as answered with no data (what the window has no control
    // for: kinds 12 to 16, or a question whose time ran out): nothing is read from the
    // controls; scoring, branching and the callback run as for any acceptance.
    void AcceptWithoutData();
    void StartMainPhase();
    void CollectExpertAnswers();

    // ---- navigation, timers and finishing (UBrowserNavigation.cpp)
    //
    // Every handler here runs as one step: a tick that arrives while a step shows a box
    // (or an information window, the representation view) only counts time; a time-out
    // or the deadline it finds waits for the next tick after the box has closed, so no
    // navigation or acceptance ever runs inside another.

    // The answer pending when the question is left: accepted or left as the settings say.
    void CommitCurrentAnswer();
    void ConfirmDefinedAnswer();
    void ConfirmChangedAnswer();
    void GoPrevQuestion();
    void GoNextQuestion();
    void actQuestionBackExecute(); // Previous
    void actQuestionForwardExecute(); // Next
    void actDefAnswerExecute(); // Submit
    void btnOKClick(); // Done (also actMainDone)
    void btnCancelClick(); // Cancel: closes as interrupted
    void actMainCancelExecute() { btnCancelClick(); }
    // Esc and the window's close button: closes as interrupted, after the confirmation.
    void CloseRequested() { CloseSession(false); }
    // Whether the window may close with the result given: both timers stop; the
    // confirmation of an interruption is asked when the settings want it (No restarts
    // both timers and keeps the window). True ends the session.
    bool FormCloseQuery(bool completed);
    // A key the window sees before its controls (Qt key and modifiers); True when used.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);

    void QuestionTimerTimer();
    void QuestionTimeOut();
    void TestTimerTimer();

    // How the session ended so far.
    enum class TSessionEnd : std::uint8_t { Open, Completed, Interrupted };
    TSessionEnd Ended() const { return ended_; }
    // A step runs (a box it opened may be on the screen).
    bool InStep() const { return stepDepth_ > 0; }
    // Runs a handler of the window as one step (the window runs every handler so).
    void RunStep(const std::function<void()> &handler);
    // The question ticks counted for the current record.
    std::int32_t QuestionTicks() const;
    // The seconds of this run by the UTC wall clock (whole seconds, never negative).
    std::int32_t RunSeconds() const;

    // ---- session state

    TTest &Test() const { return test_; }
    const TUser *User() const { return user_; }
    TSessionAccount &Account() { return *account_; }
    const TSessionAccount &Account() const { return *account_; }
    bool Resume() const { return resume_; }
    const QString &QuestionOrder() const { return questionOrder_; }
    std::int32_t OrderCount() const { return orderCount_; }
    const std::vector<std::int32_t> &PresentationOrder() const { return presentationOrder_; }
    const std::vector<std::int32_t> &ChoiceOrder() const { return choiceOrder_; }
    const std::vector<std::int32_t> &BackRestrictions() const { return backRestrictions_; }
    const QStringList &OpenedTips() const { return openedTips_; }
    double TipFactor() const { return tipFactor_; }
    bool OptionsApply() const { return optionsApply_; }
    std::int32_t Position() const { return position_; }
    void SetPosition(std::int32_t p) { position_ = p; }
    std::int32_t NextBranchIndex() const { return nextBranchIndex_; }
    void SetNextBranchIndex(std::int32_t index) { nextBranchIndex_ = index; }
    TDateTime Deadline() const { return deadline_; }
    TDateTime LastTick() const { return lastTick_; }
    void SetLastTick(TDateTime tick) { lastTick_ = tick; }
    bool TimeOver() const { return timeOver_; }
    void SetTimeOver(bool over) { timeOver_ = over; }
    bool AnswerDirty() const { return answerDirty_; }
    bool ReactToEdits() const { return reactToEdits_; }
    bool ConfirmNoticeGiven() const { return confirmNoticeGiven_; }
    bool FiveSecondWarned() const { return fiveSecondWarned_; }
    void SetFiveSecondWarned(bool warned) { fiveSecondWarned_ = warned; }
    bool ListReady() const { return listReady_; }
    bool SelectionReady() const { return selectionReady_; }
    const TNVCollection<TDuplexInteger> &MatchPairs() const { return *matchPairs_; }
    // The persons a sociometric question lists, kept for the whole session.
    const std::vector<TChoiceRow> &PeerRows() const { return peerRows_; }
    bool SetUpDone() const { return setUpDone_; }
    // Whether each timer should run.
    bool TimerActive(TBrowserTimer timer) const { return timers_[size_t(timer)]; }
    void SetTimerActive(TBrowserTimer timer, bool active);

    // ---- the classic page as the window shows it

    const std::vector<TChoiceRow> &Rows() const { return rows_; }
    std::int32_t SelectedRow() const { return selectedRow_; }
    TAnswerPanel Panel() const { return panel_; }
    bool ChoicePanelEnabled() const { return choicePanelEnabled_; }
    const QStringList &GridCells() const { return gridCells_; }
    const QString &EssayText() const { return essayText_; }
    const QString &UserComments() const { return userComments_; }
    // The notification lines of the page in use, oldest first.
    const QStringList &Messages() const { return messages_; }
    const TBrowserLabels &Labels() const { return labels_; }
    const TActionState &Action(TBrowserAction action) const { return actions_[size_t(action)]; }
    // The question text view shows QuestionTextItem(); its serial grows with every
    // question shown. The choice text view shows ChoiceTextItem() (null: nothing) when
    // its serial changes.
    const TQuestion *QuestionTextItem() const { return questionTextItem_; }
    std::uint64_t QuestionSerial() const { return questionSerial_; }
    const TAnswer *ChoiceTextItem() const { return choiceTextItem_; }
    std::uint64_t ChoiceTextSerial() const { return choiceTextSerial_; }
    // The test file the media names, tips and feedback belong to.
    QString OwnerFile() const;

private:
    TActionState &Act(TBrowserAction action) { return actions_[size_t(action)]; }
    void NewRecords();
    void BuildQuestionOrder();
    void BuildBackRestrictions();
    void LoadPeers();
    void SetQuestionOrder(const QString &order);
    std::vector<std::int32_t> RandomPermutation(std::int32_t n) const;
    void RebuildChoiceRows(const TQuestion &q, const TUserAnswer &r);
    void ClearMarks();
    void SetRowMark(std::int32_t row, TRowImage image, const QString &mark);
    void RenumberRows();
    void MoveRow(std::int32_t from, std::int32_t to, bool insert);
    void SelectRow(std::int32_t row);
    void RightButton(bool ctrl, bool peerBranch);
    void RefreshTypedControls(const TQuestion &q, const TUserAnswer &r);
    void SetChoiceMedia(const TAnswer *answer);
    void AcceptAnswerImpl(bool fromControls);
    void ShowAnswerResult(const TQuestion &q, const TUserAnswer &r, std::uint8_t state, double maximum,
                          double points);
    void Branch(std::int32_t answered, std::uint8_t state);
    QString MatchTargetsText(std::int32_t choice) const;
    QString TargetCaption(const TQuestion &q, std::int32_t target) const;
    void MediaAction(const TNVRepresentationItem *item, std::uint8_t medium);
    bool ClassicPage() const { return !Compact(); }
    // Kinds 12 to 16 have no answer to give: the shown record is accepted as answered
    // with nothing stored when it is left (unless it was accepted since it was shown).
    void AcceptShownWithoutControls();
    void CloseSession(bool completed);
    void UpdateSessionDuration();
    class TStep;

    TTest &test_;
    const TUser *user_ = nullptr;
    std::unique_ptr<TSessionAccount> account_;
    bool resume_ = false;
    TAnswerAcceptedEvent onAnswerAccepted_;
    IBrowserServices *services_ = nullptr;
    IBrowserWindow *window_ = nullptr;
    ICompactPage *compact_ = nullptr;
    IPeerSource *peers_ = nullptr;
    std::uint8_t view_ = 1;

    QString questionOrder_;
    std::int32_t orderCount_ = 0;
    std::vector<std::int32_t> orderEntries_; // questionOrder_ as numbers (-1: not a number)
    std::vector<std::int32_t> presentationOrder_;
    std::vector<std::int32_t> choiceOrder_;
    std::vector<std::int32_t> backRestrictions_;
    QStringList openedTips_;
    double tipFactor_ = 0;
    bool optionsApply_ = false;
    std::int32_t position_ = 0;
    std::int32_t nextBranchIndex_ = 0;
    TDateTime deadline_;
    TDateTime lastTick_;
    bool timeOver_ = false;
    bool answerDirty_ = false;
    bool reactToEdits_ = true;
    bool confirmNoticeGiven_ = false;
    bool fiveSecondWarned_ = false;
    bool listReady_ = false;
    bool selectionReady_ = false;
    std::unique_ptr<TNVCollection<TDuplexInteger>> matchPairs_;
    std::vector<TChoiceRow> peerRows_;
    bool setUpDone_ = false;
    std::array<bool, 2> timers_{};
    TDateTime runStartUtc_;           // this run's start by the UTC wall clock
    std::int32_t startDuration_ = 0;  // SessionDuration when the run started
    bool keepDuration_ = false;       // a completed session resumed: its duration stays
    bool acceptedSinceShown_ = false;
    int stepDepth_ = 0;
    TSessionEnd ended_ = TSessionEnd::Open;
    std::vector<std::int32_t> expertCandidates_; // records of essays and drawings
    int expertCandidatesCount_ = -1;            // the record count they were found for
    std::vector<std::int32_t> expertIds_;       // the list last written

    std::vector<TChoiceRow> rows_;
    std::int32_t selectedRow_ = -1;
    TAnswerPanel panel_ = TAnswerPanel::Choice;
    bool choicePanelEnabled_ = true;
    QStringList gridCells_;
    QString essayText_;
    QString userComments_;
    QStringList messages_;
    TBrowserLabels labels_;
    std::array<TActionState, kBrowserActionCount> actions_;
    bool answerPopup_ = false;
    bool answerListDrags_ = false;
    const TQuestion *questionTextItem_ = nullptr;
    std::uint64_t questionSerial_ = 0;
    const TAnswer *choiceTextItem_ = nullptr;
    std::uint64_t choiceTextSerial_ = 0;
};

// The test's answer at option position c of a question's option list (null when the entry
// names none); both pages resolve their choices through it.
const TAnswer *ChoiceAt(const TTest &test, const QStringList &options, std::int32_t c);

} // namespace quorvina
