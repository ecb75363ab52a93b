// The session engine: moving between positions, the answer pending when a question is
// left, Submit, Done and closing, the keys the window sees first, the question timer
// (counted in ticks) and the session timer (the UTC wall clock: the deadline and the
// check for a clock turned back).

#include "session/engine/UBrowserEngine.h"

#include "foundation/NVClock.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UiHooks.h"
#include "platform/NVSound.h"
#include "testmodel/QVAnalyses.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVTest.h"

#include <algorithm>
#include <cmath>

namespace quorvina {

namespace {

const QString kMsgConfirmDefined = QStringLiteral("Ответ определен. Подтвердить?");
const QString kMsgConfirmChanged = QStringLiteral("Вы изменили ответ на текущий вопрос. Подтвердить изменения?");
const QString kMsgConfirmInterrupt = QStringLiteral("Вы действительно хотите прервать сеанс тестирования?");
const QString kMsgMustConfirm = QStringLiteral("Вы должны подтвердить ваш ответ");
const QString kMsgMustAnswer = QStringLiteral("Вы должны ответить на текущий вопрос теста");
const QString kMsgSessionFinished = QStringLiteral("Сеанс тестирования завершен");
const QString kMsgAllAnswered = QStringLiteral("Вы ответили на все вопросы теста.\rЗавершить сеанс тестирования?");
const QString kMsgAnswerAll = QStringLiteral("Вам необходимо ответить на все вопросы теста");
const QString kMsgFiveSeconds = QStringLiteral("Осталось 5 сек на ответ");
const QString kMsgQuestionTimeOut = QStringLiteral("Лимит времени, отведенного для ответа на вопрос, исчерпан.");
const QString kMsgDeadlineAllAnswered =
    QStringLiteral("Лимит времени, отведенного на проведения сеанса тестирования, исчерпан.\r"
                   "Вы успели ответить на все вопросы теста.\r"
                   "Сеанс тестирования успешно завершен.");
const QString kMsgDeadlineOpen =
    QStringLiteral("Лимит времени, отведенного на проведения сеанса тестирования, исчерпан.\r"
                   "Вы НЕ успели полностью ответить на все вопросы теста.\r"
                   "Сеанс тестирования будет принудительно прерван.");
const QString kMsgClockBack =
    QStringLiteral("Вы попытались незаконно продлить время прохождения теста, переведя системное время назад.\r"
                   "Немедленно обратитесь к ответственному за проведение тестирования и чистосердечно раскайтесь в "
                   "совершенном Вами противоестественном проступке.\r"
                   "Ни в коем случае не пытайтесь самостоятельно скрыть следы противоправного действия так как это "
                   "расценивается как отягчающие обстоятельства и приведет к усилению меры наказания.");

// One tick of the question timer.
constexpr double kTickSeconds = 0.2;

bool WithoutAnswerForm(std::uint8_t kind) { return kind >= 12 && kind <= 16; }

std::int32_t SecondsToTicks(double seconds) { return std::int32_t(std::lround(seconds / kTickSeconds)); }

} // namespace

// A step of the session: ticks that arrive while it runs (a box of it on the screen) do
// not start a time-out or the deadline inside it.
class TTestBrowserEngine::TStep {
public:
    explicit TStep(TTestBrowserEngine &e) : e_(e) { ++e_.stepDepth_; }
    ~TStep() { --e_.stepDepth_; }
    TStep(const TStep &) = delete;
    TStep &operator=(const TStep &) = delete;

private:
    TTestBrowserEngine &e_;
};

void TTestBrowserEngine::RunStep(const std::function<void()> &handler)
{
    TStep step(*this);
    handler();
}

std::int32_t TTestBrowserEngine::FirstOpenRecord() const
{
    if (!RuleBranching())
        return FirstUnansweredQuestion();
    // The path's questions only: a question the path never reached needs no answer.
    std::int32_t first = -1;
    for (const std::int32_t q : orderEntries_) {
        const TUserAnswer *r = Record(q);
        if (r && !r->IsChoosen && (first < 0 || q < first))
            first = q;
    }
    return first;
}

std::int32_t TTestBrowserEngine::QuestionTicks() const
{
    const TUserAnswer *r = CurrentRecord();
    return r ? SecondsToTicks(r->AnswerTime) : 0;
}

std::int32_t TTestBrowserEngine::RunSeconds() const
{
    if (!setUpDone_)
        return 0;
    const double seconds = (Clock().NowUtc().Value - runStartUtc_.Value) * 86400.0;
    return seconds > 0 ? std::int32_t(std::floor(seconds + 1e-6)) : 0;
}

void TTestBrowserEngine::UpdateSessionDuration()
{
    if (setUpDone_ && !keepDuration_)
        account_->SessionDuration = startDuration_ + RunSeconds();
}

// ---- the answer pending when a question is left

void TTestBrowserEngine::CommitCurrentAnswer()
{
    if (ClassicPage() && !answerDirty_)
        return;
    const TUserAnswer *r = CurrentRecord();
    if (!r)
        return;
    if (r->IsChoosen)
        ConfirmChangedAnswer();
    else
        ConfirmDefinedAnswer();
}

void TTestBrowserEngine::ConfirmChangedAnswer()
{
    if (!ClassicPage() || !AppSettings.Testing_Auto3)
        return;
    if (AppSettings.Testing_Confirm2 && !AskYesNo(kMsgConfirmChanged))
        return;
    AcceptAnswer();
}

void TTestBrowserEngine::ConfirmDefinedAnswer()
{
    if (ClassicPage()) {
        if (!AppSettings.Testing_Auto2)
            return;
        if (AppSettings.Testing_Confirm1 && !AskYesNo(kMsgConfirmDefined))
            return;
        AcceptAnswer();
    } else if (ValidateRichAnswer(false)) {
        AcceptAnswer();
    }
}

void TTestBrowserEngine::AcceptShownWithoutControls()
{
    const TQuestion *q = QuestionAt(position_);
    const TUserAnswer *r = CurrentRecord();
    if (!q || !r || !WithoutAnswerForm(q->Kind))
        return;
    // Accepted once per showing; under rule branching a question the path comes back to
    // is accepted again, so its rule decides once more where the path goes.
    const bool again = RuleBranching() && !acceptedSinceShown_;
    if (r->IsChoosen && !again) {
        answerDirty_ = false; // nothing on these pages can have changed
        return;
    }
    AcceptWithoutData();
}

// ---- moving

void TTestBrowserEngine::GoPrevQuestion()
{
    const std::int32_t count = QuestionCount();
    position_ = position_ > 0 ? position_ - 1 : std::max(count - 1, 0);
    Act(TBrowserAction::DefAnswer).Enabled = Compact();
    ShowQuestion(position_);
}

void TTestBrowserEngine::GoNextQuestion()
{
    // 1. no way back: the question is left only answered and accepted
    if (!Act(TBrowserAction::QuestionBack).Enabled) {
        if (ClassicPage() && answerDirty_) {
            ShowWarning(kMsgMustConfirm);
            return;
        }
        if (const TUserAnswer *r = CurrentRecord(); r && !r->IsChoosen) {
            ShowWarning(kMsgMustAnswer);
            return;
        }
    }
    // 2.
    if (RuleBranching()) {
        if (nextBranchIndex_ == -1)
            ShowInformation(kMsgSessionFinished);
        else
            position_ = nextBranchIndex_;
    } else if (position_ >= QuestionCount() - 1) {
        if (GetOption(QStringLiteral("BackActionDisabled")))
            ShowInformation(kMsgSessionFinished);
        else
            position_ = 0;
    } else {
        ++position_;
    }
    // 3.
    Act(TBrowserAction::DefAnswer).Enabled = Compact();
    ShowQuestion(position_);
}

void TTestBrowserEngine::actQuestionBackExecute()
{
    if (ended_ != TSessionEnd::Open || !Act(TBrowserAction::QuestionBack).Enabled)
        return;
    TStep step(*this);
    if (ClassicPage())
        CommitCurrentAnswer();
    GoPrevQuestion();
}

void TTestBrowserEngine::actQuestionForwardExecute()
{
    if (ended_ != TSessionEnd::Open || !Act(TBrowserAction::QuestionForward).Enabled)
        return;
    TStep step(*this);
    AcceptShownWithoutControls();
    if (ClassicPage())
        CommitCurrentAnswer();
    GoNextQuestion();
}

// ---- Submit, Done, Cancel

void TTestBrowserEngine::actDefAnswerExecute()
{
    if (ended_ != TSessionEnd::Open || !Act(TBrowserAction::DefAnswer).Enabled)
        return;
    TStep step(*this);
    // 1. - 2.
    if (Compact() && !ValidateRichAnswer(true))
        return;
    // A question without an answer form has nothing to read: submitted, it is answered.
    if (const TQuestion *q = QuestionAt(position_); q && WithoutAnswerForm(q->Kind))
        AcceptWithoutData();
    else
        AcceptAnswer();
    // 3.
    if (RuleBranching()) {
        if (nextBranchIndex_ == -1)
            CloseSession(true);
        else if (AppSettings.Testing_Auto1)
            GoNextQuestion();
        return;
    }
    // 4.
    if (resume_ || FirstUnansweredQuestion() >= 0) {
        if (AppSettings.Testing_Auto1)
            GoNextQuestion();
        return;
    }
    if (AdaptiveBranching()) {
        TPreliminaryEstimate &estimate = *test_.PreliminaryEstimate;
        if (estimate.Phase == 1) {
            StartMainPhase();
        } else {
            estimate.Phase = 1;
            CloseSession(true);
        }
        return;
    }
    if (AskYesNo(kMsgAllAnswered))
        CloseSession(true);
}

void TTestBrowserEngine::btnOKClick()
{
    if (ended_ != TSessionEnd::Open)
        return;
    TStep step(*this);
    if (!timeOver_) {
        AcceptShownWithoutControls();
        CommitCurrentAnswer();
        const std::int32_t open = FirstOpenRecord();
        if (open >= 0) {
            ShowWarning(kMsgAnswerAll);
            const std::int32_t p = PositionOfRecord(open);
            if (p >= 0)
                GoToQuestion(p);
            return;
        }
    }
    CloseSession(true);
}

void TTestBrowserEngine::btnCancelClick()
{
    if (ended_ != TSessionEnd::Open)
        return;
    TStep step(*this);
    CloseSession(false);
}

bool TTestBrowserEngine::FormCloseQuery(bool completed)
{
    if (ended_ != TSessionEnd::Open)
        return true;
    SetTimerActive(TBrowserTimer::Question, false);
    SetTimerActive(TBrowserTimer::Session, false);
    if (!completed && AppSettings.Testing_Confirm3 && !timeOver_) {
        TStep step(*this);
        if (!AskYesNo(kMsgConfirmInterrupt)) {
            SetTimerActive(TBrowserTimer::Question, true);
            SetTimerActive(TBrowserTimer::Session, true);
            return false;
        }
    }
    listReady_ = false;
    ended_ = completed ? TSessionEnd::Completed : TSessionEnd::Interrupted;
    return true;
}

void TTestBrowserEngine::CloseSession(bool completed)
{
    if (ended_ != TSessionEnd::Open || !FormCloseQuery(completed))
        return;
    if (window_)
        window_->CloseWindow(completed);
}

bool TTestBrowserEngine::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (ended_ != TSessionEnd::Open)
        return false;
    if (key == Qt::Key_Escape) {
        CloseRequested();
        return true;
    }
    if (!(modifiers & Qt::ControlModifier))
        return false;
    auto run = [this](TBrowserAction action, void (TTestBrowserEngine::*handler)()) {
        if (!Act(action).Enabled)
            return false;
        (this->*handler)();
        return true;
    };
    switch (key) {
    case Qt::Key_Left:
        return run(TBrowserAction::QuestionBack, &TTestBrowserEngine::actQuestionBackExecute);
    case Qt::Key_Right:
        return run(TBrowserAction::QuestionForward, &TTestBrowserEngine::actQuestionForwardExecute);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return run(TBrowserAction::DefAnswer, &TTestBrowserEngine::actDefAnswerExecute);
    default:
        return false;
    }
}

// ---- the question timer: 200 ms ticks

void TTestBrowserEngine::QuestionTimerTimer()
{
    if (ended_ != TSessionEnd::Open)
        return;
    TUserAnswer *r = CurrentRecord();
    // 1.
    if (!r || r->IsTimeOut)
        return;
    const bool limited = r->TimeLimit > -1.0;
    const std::int32_t limitTicks = limited ? SecondsToTicks(r->TimeLimit) : 0;
    std::int32_t ticks = SecondsToTicks(r->AnswerTime);
    // 2. (5 s left: 25 ticks)
    if (limited && limitTicks - ticks <= SecondsToTicks(5.0) && !fiveSecondWarned_) {
        Sound().Beep();
        AddMessage(kMsgFiveSeconds);
        fiveSecondWarned_ = true;
    }
    // 3. the time-out comes at the tick that finds the limit less one tick elapsed
    if (limited && ticks >= limitTicks - 1) {
        if (stepDepth_ == 0) {
            QuestionTimeOut();
            return;
        }
        // A box is open: the time-out waits for a tick after it has closed.
    } else {
        ++ticks;
        r->AnswerTime = ticks * kTickSeconds;
        if (limited && r->TimeLeft > 0)
            r->TimeLeft = std::max(limitTicks - ticks, 0) * kTickSeconds;
    }
    // 4.
    UpdateQuestionTime();
}

void TTestBrowserEngine::QuestionTimeOut()
{
    TUserAnswer *r = CurrentRecord();
    if (!r || ended_ != TSessionEnd::Open)
        return;
    TStep step(*this);
    Sound().Beep();
    Sound().Beep();
    r->IsTimeOut = true;
    AddMessage(kMsgQuestionTimeOut);
    labels_.QuestionLeft = kTimeIsUp;
    AcceptShownWithoutControls();
    CommitCurrentAnswer();
    // Nobody stays on a question whose time is up: unanswered, it counts as answered
    // with nothing given.
    if (!r->IsChoosen)
        AcceptWithoutData();
    answerDirty_ = false;
    choicePanelEnabled_ = false;
    Act(TBrowserAction::DefAnswer).Enabled = false;
    if (Compact())
        compact_->SetAnswerEnabled(false);
    ShowWarning(kMsgQuestionTimeOut);
    if (ended_ == TSessionEnd::Open)
        GoNextQuestion();
}

// ---- the session timer: 500 ms, the UTC wall clock

void TTestBrowserEngine::TestTimerTimer()
{
    if (ended_ != TSessionEnd::Open)
        return;
    const TDateTime now = Clock().NowUtc();
    // 1. the deadline (waits while a box of another step is open)
    if (now.Value >= deadline_.Value) {
        if (stepDepth_ > 0)
            return;
        TStep step(*this);
        SetTimerActive(TBrowserTimer::Question, false);
        SetTimerActive(TBrowserTimer::Session, false);
        Sound().Beep();
        AcceptShownWithoutControls();
        CommitCurrentAnswer();
        timeOver_ = true;
        if (FirstOpenRecord() < 0) {
            ShowWarning(kMsgDeadlineAllAnswered);
            btnOKClick();
        } else {
            Sound().Beep();
            ShowWarning(kMsgDeadlineOpen);
            CloseSession(false);
        }
        return;
    }
    // 2.
    UpdateSessionTime();
    if (now.Value >= lastTick_.Value) {
        lastTick_ = now;
        return;
    }
    // The clock was turned back: warned on every tick until it has passed the last
    // reading again (never inside another box).
    if (stepDepth_ > 0)
        return;
    TStep step(*this);
    SetTimerActive(TBrowserTimer::Session, false);
    Sound().Beep();
    Sound().Beep();
    ShowWarning(kMsgClockBack);
    Sound().Beep();
    Sound().Beep();
    if (ended_ == TSessionEnd::Open)
        SetTimerActive(TBrowserTimer::Session, true);
}

} // namespace quorvina
