// The session engine: options, index mappings, set-up and the end of the run.
// Presentation and the classic marks are in UBrowserPresentation.cpp, acceptance and
// branching in UBrowserAcceptance.cpp.

#include "session/engine/UBrowserEngine.h"

#include "foundation/NVClock.h"
#include "foundation/NVCodec.h"
#include "foundation/NVRandom.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UiHooks.h"
#include "testmodel/QVAnalyses.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVScoreSystem.h"
#include "testmodel/QVTest.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>

namespace quorvina {

namespace {

// ---- the testing options: the test's field and the global setting of each name

struct TBoolOption {
    // The two places one option can live, as pointers to members; GetOption applies one of them to
    // the test or to AppSettings once it knows which source counts.
    bool TTest::*TestField;
    bool TAppSettings::*Setting;
};
// The same pairing for options whose value is text, such as messages and sound file names.
struct TTextOption {
    QString TTest::*TestField;
    QString TAppSettings::*Setting;
};

// The table behind GetOption, keyed by the option's bare name. A new on/off option needs an entry
// here, otherwise GetOption answers false for its name.
const QHash<QString, TBoolOption> &BoolOptions()
{
    // A function-local static is built at the first call and shared afterwards, so the QString
    // keys are not constructed at program start and the returned reference stays valid.
    static const QHash<QString, TBoolOption> options = {
        {QStringLiteral("AnswerRefusalEnabled"), {&TTest::AnswerRefusalEnabled, &TAppSettings::edu_AnswerRefusalEnabled}},
        {QStringLiteral("TipsEnabled"), {&TTest::TipsEnabled, &TAppSettings::edu_TipsEnabled}},
        {QStringLiteral("ShowQuestionAnswerResult"),
         {&TTest::ShowQuestionAnswerResult, &TAppSettings::edu_ShowQuestionAnswerResult}},
        {QStringLiteral("ShowAnswerCorrectionInfo"),
         {&TTest::ShowAnswerCorrectionInfo, &TAppSettings::edu_ShowAnswerCorrectionInfo}},
        {QStringLiteral("ShowGettingPointsInfo"), {&TTest::ShowGettingPointsInfo, &TAppSettings::edu_ShowGettingPointsInfo}},
        {QStringLiteral("ShowMaxAvailablePointsInfo"),
         {&TTest::ShowMaxAvailablePointsInfo, &TAppSettings::edu_ShowMaxAvailablePointsInfo}},
        {QStringLiteral("ShowRightAnswerMessage"), {&TTest::ShowRightAnswerMessage, &TAppSettings::edu_ShowRightAnswerMessage}},
        {QStringLiteral("ShowWrongAnswerMessage"), {&TTest::ShowWrongAnswerMessage, &TAppSettings::edu_ShowWrongAnswerMessage}},
        {QStringLiteral("PlayRightAnswerSound"), {&TTest::PlayRightAnswerSound, &TAppSettings::edu_PlayRightAnswerSound}},
        {QStringLiteral("PlayWrongAnswerSound"), {&TTest::PlayWrongAnswerSound, &TAppSettings::edu_PlayWrongAnswerSound}},
        {QStringLiteral("LetFeedBack"), {&TTest::LetFeedBack, &TAppSettings::edu_LetFeedBack}},
        {QStringLiteral("BackActionDisabled"), {&TTest::BackActionDisabled, &TAppSettings::edu_BackActionDisabled}},
    };
    return options;
}

// The table behind GetOptionText; a name absent from it yields an empty text.
const QHash<QString, TTextOption> &TextOptions()
{
    static const QHash<QString, TTextOption> options = {
        {QStringLiteral("RightAnswerMessage"), {&TTest::RightAnswerMessage, &TAppSettings::edu_RightAnswerMessage}},
        {QStringLiteral("WrongAnswerMessage"), {&TTest::WrongAnswerMessage, &TAppSettings::edu_WrongAnswerMessage}},
        {QStringLiteral("RightAnswerSoundFileName"),
         {&TTest::RightAnswerSoundFileName, &TAppSettings::edu_RightAnswerSoundFileName}},
        {QStringLiteral("WrongAnswerSoundFileName"),
         {&TTest::WrongAnswerSoundFileName, &TAppSettings::edu_WrongAnswerSoundFileName}},
    };
    return options;
}

// Not owned here. The engine's constructor copies the pointer, so whoever registers a source keeps
// it alive for as long as an engine may ask it for peers.
IPeerSource *g_peerSource = nullptr;

} // namespace

QString StoredText(const QString &typed) { return FromCp1251(ToCp1251(typed)); }

IPeerSource *SessionPeerSource() { return g_peerSource; }
// Takes effect for engines constructed afterwards; one that exists already keeps the pointer it
// copied, unless SetPeerSource is called on it.
void SetSessionPeerSource(IPeerSource *source) { g_peerSource = source; }

// ---------------------------------------------------------------------------------------

TTestBrowserEngine::TTestBrowserEngine(TTest &test, const TUser *user, const TSessionAccount &record, bool resume,
                                       TAnswerAcceptedEvent onAnswerAccepted)
    : test_(test), user_(user), account_(std::make_unique<TSessionAccount>()), resume_(resume),
      onAnswerAccepted_(std::move(onAnswerAccepted)), peers_(SessionPeerSource()),
      matchPairs_(std::make_unique<TNVCollection<TDuplexInteger>>())
{
    // The engine works on its own copy, so the caller's record stays as it was until FinishRun
    // assigns the result back.
    account_->Assign(&record);
    view_ = SessionViewOf(test);
    labels_.AssessmentName = test.TestName;
    // The hints the developer's addresses extend.
    Act(TBrowserAction::WWW).Hint = QStringLiteral("Интернет-сайт разработчика теста");
    // These base hints must be in place before SetUp, which appends the developer's address or
    // name to them in parentheses.
    Act(TBrowserAction::EMail).Hint = QStringLiteral("Письмо разработчику теста");
    Act(TBrowserAction::Developer).Hint = QStringLiteral("О разработчике теста");
}

TTestBrowserEngine::~TTestBrowserEngine() = default;

std::uint8_t TTestBrowserEngine::SessionViewOf(const TTest &test)
{
    // Any scope other than 0 selects the global view here, whereas GetOption and GetOptionText
    // turn to the global settings for scope 1 alone.
    const std::int32_t view = AppSettings.edu_SystemSettingsScope != 0 ? AppSettings.TestSessionView : test.TestSessionView;
    // Values other than 1 fall back to 0, the classic page, so an odd number in a test file or
    // setting cannot select an unknown view.
    return view == 1 ? 1 : 0;
}

bool TTestBrowserEngine::Guard(const std::function<void()> &handler)
{
    // Nothing is rolled back when the handler throws: what it changed in the engine before the
    // exception stays changed, and the caller learns of it through the false result.
    try {
        handler();
        return true;
    } catch (const ENVError &e) {
        ShowWarning(e.Message());
    } catch (const std::exception &e) {
        // what() returns bytes, which are read as UTF-8 here; ENVError is handled apart because it
        // hands over its message through Message().
        ShowWarning(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowWarning(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}

// ---- options

bool TTestBrowserEngine::GetOption(const QString &name) const
{
    // optionsApply_ starts as false and is set by SetUp, so each option reads as off until set-up
    // has reached that step.
    if (!optionsApply_)
        return false;
    const auto it = BoolOptions().constFind(name);
    if (it == BoolOptions().constEnd())
        return false;
    return AppSettings.edu_SystemSettingsScope == 1 ? AppSettings.*(it->Setting) : test_.*(it->TestField);
}

QString TTestBrowserEngine::GetOptionText(const QString &name) const
{
    // There is no optionsApply_ check here, so a text is returned whatever the kind of test;
    // callers decide by the on/off options whether to use it.
    const auto it = TextOptions().constFind(name);
    if (it == TextOptions().constEnd())
        return QString();
    return AppSettings.edu_SystemSettingsScope == 1 ? AppSettings.*(it->Setting) : test_.*(it->TestField);
}

const TPredeterminedAnalyse &TTestBrowserEngine::ScoreSystemInForce() const
{
    return EffectiveScoreSystem(test_.ScoreSystem.get());
}

// ---- index mappings

bool TTestBrowserEngine::RuleBranching() const { return test_.BranchingOn && test_.BranchingKind == 0; }
bool TTestBrowserEngine::AdaptiveBranching() const { return test_.BranchingOn && test_.BranchingKind == 1; }

std::int32_t TTestBrowserEngine::QuestionCount() const
{
    // Under rule branching the order is a log of visits and may repeat or omit questions, so its
    // length says nothing about how many there are. An empty order stands for the whole test.
    if (RuleBranching() || orderCount_ == 0)
        return test_.Questions->Count();
    return orderCount_;
}

std::int32_t TTestBrowserEngine::OrderedQuestionIndex(std::int32_t p) const
{
    // A position beyond the entries maps to itself, which makes an empty order mean test order. An
    // entry that was not a number comes back as -1, so callers must check the range.
    if (p >= 0 && p < std::int32_t(orderEntries_.size()))
        return orderEntries_[size_t(p)];
    return p;
}

std::int32_t TTestBrowserEngine::PresentedIndex(std::int32_t p) const
{
    if (RuleBranching())
        return p;
    // Until BuildQuestionOrder has run the vector is empty and positions equal record numbers.
    // SetUp creates or completes the records in that state.
    if (p >= 0 && p < std::int32_t(presentationOrder_.size()))
        return presentationOrder_[size_t(p)];
    return p;
}

std::int32_t TTestBrowserEngine::RecordQuestionIndex(std::int32_t k) const
{
    // With rule branching record k belongs to question k; going through the order would wrongly
    // read the visit log as a mapping.
    return RuleBranching() ? k : OrderedQuestionIndex(k);
}

// Two steps, position to record and record to question. With presentationOrder_ {2, 0, 1} and
// orderEntries_ {5, 2, 7}, position 0 shows record 2, which belongs to question 7.
std::int32_t TTestBrowserEngine::QuestionIndexAt(std::int32_t p) const { return RecordQuestionIndex(PresentedIndex(p)); }

TQuestion *TTestBrowserEngine::RecordQuestion(std::int32_t k) const
{
    const std::int32_t q = RecordQuestionIndex(k);
    // The range check also catches the -1 of an unreadable order entry and an order that names a
    // question the test does not have; callers get null and must test for it.
    return q >= 0 && q < test_.Questions->Count() ? test_.Questions->Items(q) : nullptr;
}

TQuestion *TTestBrowserEngine::QuestionAt(std::int32_t p) const { return RecordQuestion(PresentedIndex(p)); }

TUserAnswer *TTestBrowserEngine::Record(std::int32_t k) const
{
    return k >= 0 && k < account_->UserAnswers->Count() ? account_->UserAnswers->Items(k) : nullptr;
}

std::int32_t TTestBrowserEngine::ChoiceOrderIndex(std::int32_t row) const
{
    // Row on the screen to choice index, the inverse of ChoiceRowIndex; a row outside the stored
    // order maps to itself.
    if (row >= 0 && row < std::int32_t(choiceOrder_.size()))
        return choiceOrder_[size_t(row)];
    return row;
}

std::int32_t TTestBrowserEngine::ChoiceRowIndex(std::int32_t choice) const
{
    if (choiceOrder_.empty() || choice < 0 || choice >= std::int32_t(rows_.size()))
        return choice;
    // With choiceOrder_ {2, 0, 1}, choice 0 is found at offset 1 and so stands in row 1. A choice
    // the order lacks is returned unchanged.
    const auto it = std::find(choiceOrder_.begin(), choiceOrder_.end(), choice);
    return it == choiceOrder_.end() ? choice : std::int32_t(it - choiceOrder_.begin());
}

bool TTestBrowserEngine::IsBackAllowedAt(std::int32_t p) const
{
    if (!GetOption(QStringLiteral("BackActionDisabled")))
        return true;
    // With the option on, an empty list blocks going back from all positions, while a filled list
    // blocks just the positions it names. With {2} in the list, position 2 is blocked and position
    // 3 is free.
    if (backRestrictions_.empty())
        return false;
    return std::find(backRestrictions_.begin(), backRestrictions_.end(), p) == backRestrictions_.end();
}

// The result is a record number, not a position; with shuffled questions it has to go through
// PositionOfRecord before it can be shown.
std::int32_t TTestBrowserEngine::FirstUnansweredQuestion() const
{
    for (std::int32_t k = 0; k < account_->UserAnswers->Count(); ++k)
        if (!account_->UserAnswers->Items(k)->IsChoosen)
            return k;
    return -1;
}

// Inverts PresentedIndex by trying each position, so it follows whichever mapping is in force,
// rule branching included.
std::int32_t TTestBrowserEngine::PositionOfRecord(std::int32_t k) const
{
    for (std::int32_t p = 0; p < QuestionCount(); ++p)
        if (PresentedIndex(p) == k)
            return p;
    return -1;
}

QString TTestBrowserEngine::OwnerFile() const
{
    return account_->TestFileName.isEmpty() ? test_.FileName : account_->TestFileName;
}

void TTestBrowserEngine::SetTimerActive(TBrowserTimer timer, bool active)
{
    // Only a repeated stop is dropped. A start is passed on to the window even when the flag is
    // already set.
    if (!active && !timers_[size_t(timer)])
        return; // stopped already
    // The flag is kept even without a window, so code that runs a session with no window can still
    // ask TimerActive.
    timers_[size_t(timer)] = active;
    if (window_)
        window_->SetTimerActive(timer, active);
}

// ---- set-up

void TTestBrowserEngine::SetQuestionOrder(const QString &order)
{
    // The order is held as text, as numbers and as a count, and its text also in the session
    // record. Changing it anywhere but here would let these drift apart.
    questionOrder_ = order;
    account_->RealUsedQuestions = order;
    const QStringList words = IndexListWords(order);
    orderEntries_.clear();
    orderEntries_.reserve(size_t(words.size()));
    // A word that is no number still takes its place as -1. Skipping it would shift later entries
    // and tie their records to the wrong questions.
    for (const QString &word : words)
        orderEntries_.push_back(IndexWordNumber(word).value_or(-1));
    orderCount_ = std::int32_t(words.size());
}

// One new record per position (the records of a fresh session and of the main phase).
void TTestBrowserEngine::NewRecords()
{
    // The question order must be set before this runs, since both the number of records and the
    // question of each are derived from it.
    account_->UserAnswers->Clear();
    // No record count equals -1, so the essay and drawing records noted for the old set cannot be
    // taken as current when the new set happens to have the same size.
    expertCandidatesCount_ = -1;
    const std::int32_t count = QuestionCount();
    for (std::int32_t k = 0; k < count; ++k) {
        TUserAnswer *r = account_->UserAnswers->Add();
        const TQuestion *q = RecordQuestion(k);
        // -1 stands for no limit; UpdateQuestionTime recognises it in TimeLeft and shows the "not
        // limited" text.
        const double limit = q && q->HasTimeLimit ? double(q->TimeLimit) : -1.0;
        r->TimeLimit = limit;
        r->TimeLeft = limit;
        r->QuestionType = q ? q->Kind : 0;
    }
}

std::vector<std::int32_t> TTestBrowserEngine::RandomPermutation(std::int32_t n) const
{
    // Values drawn one by one, each kept when new, as every shuffle of the agent draws. A
    // source that keeps repeating itself cannot hold the window: after many times the
    // draws a uniform source needs, the values not drawn follow in order.
    std::vector<std::int32_t> order;
    order.reserve(size_t(std::max(n, 0)));
    std::vector<bool> taken(size_t(std::max(n, 0)), false);
    // The allowance grows with n: for n = 10 it is 64 * 10 + 1000 = 1640 draws. The 64-bit
    // arithmetic keeps the product from overflowing for large n.
    const std::int64_t bound = 64 * std::int64_t(n) + 1000;
    for (std::int64_t draws = 0; std::int32_t(order.size()) < n && draws < bound; ++draws) {
        const std::int32_t r = RandomSource().RandomInt(n);
        // The range test comes before the lookup, so a source that returns a number outside 0 to
        // n-1 costs a draw but cannot index past the vector.
        if (r >= 0 && r < n && !taken[size_t(r)]) {
            taken[size_t(r)] = true;
            order.push_back(r);
        }
    }
    // After a normal run this adds nothing. After an exhausted bound it completes the list, so the
    // result holds each of 0 to n-1 exactly once.
    for (std::int32_t v = 0; v < n; ++v)
        if (!taken[size_t(v)])
            order.push_back(v);
    return order;
}

void TTestBrowserEngine::BuildQuestionOrder()
{
    presentationOrder_.clear();
    const std::int32_t count = QuestionCount();
    // Leaving the vector empty makes PresentedIndex return the position itself, which is what rule
    // branching needs.
    if (RuleBranching() || count == 0)
        return;
    // A resumed session is not shuffled again: position p shows record p, in the stored question
    // order.
    if (!test_.ShuffleQuestions || resume_) {
        presentationOrder_.resize(size_t(count));
        for (std::int32_t p = 0; p < count; ++p)
            presentationOrder_[size_t(p)] = p;
        return;
    }
    presentationOrder_ = RandomPermutation(count);
}

void TTestBrowserEngine::BuildBackRestrictions()
{
    backRestrictions_.clear();
    // With shuffling the list stays empty, and since the option is on, IsBackAllowedAt then
    // refuses all positions: numbers written for the fixed order would hit other questions.
    if (!GetOption(QStringLiteral("BackActionDisabled")) || test_.ShuffleQuestions)
        return;
    // The list counts questions from 1 and positions count from 0, so an entry 3 is stored as 2.
    // Words that are no numbers are skipped.
    for (const QString &word : IndexListWords(test_.BackDisabledList))
        if (const auto n = IndexWordNumber(word))
            backRestrictions_.push_back(*n - 1);
}

void TTestBrowserEngine::LoadPeers()
{
    peerRows_.clear();
    if (!peers_)
        return;
    const std::vector<TPeerRecord> people = peers_->Peers();
    for (const TPeerRecord &person : people) {
        // People not in use and the person taking the test are left out; nobody rates themselves.
        if (!person.IsUsing || person.PID == account_->PID)
            continue;
        TChoiceRow row;
        // "1. Иванов Пётр Сергеевич, 1990 г.р.": the names that are there, one blank apart.
        QStringList names;
        for (const QString &name : {person.LastName, person.FirstName, person.MiddleName})
            if (!TrimBlanks(name).isEmpty())
                names.append(TrimBlanks(name));
        // The number comes from the rows kept so far, so skipped people leave no gaps: if the
        // second of three is skipped, the third is shown as number 2.
        row.Caption = QString::number(peerRows_.size() + 1) + QStringLiteral(". ") + names.join(QLatin1Char(' '));
        if (person.Birthday.IsValid())
            row.Caption += QStringLiteral(", ") + QString::number(person.Birthday.Date().year()) + QStringLiteral(" г.р.");
        row.UserID = person.UserID;
        peerRows_.push_back(row);
    }
}

void TTestBrowserEngine::SetUp()
{
    if (setUpDone_)
        return;
    // Set before the work begins, so a second call returns at once, even one made while the first
    // is still running or after it has thrown.
    setUpDone_ = true;
    // Local time, used for the stored start and the label. Durations and the deadline are reckoned
    // from a separate UTC reading further down.
    const TDateTime now = Clock().Now();

    // 1. the page
    if (view_ == 1 && !compact_)
        view_ = 0;
    Act(TBrowserAction::DefAnswer).Enabled = Compact();
    if (ClassicPage())
        AddMessage(QString());

    // 2. the question order
    if (resume_)
        SetQuestionOrder(account_->RealUsedQuestions);
    else {
        QString order;
        // The test picks the questions of a fresh session and returns them through order; a
        // resumed one must reuse its stored order, or its records would belong to other questions.
        test_.SelectQuestions(QString(), 0.0, order);
        SetQuestionOrder(order);
    }

    // 4. (before the tips: the tip factor is a knowledge-test matter)
    optionsApply_ = test_.TestKind == 3 || test_.TestKind == 4;

    // 3. tips
    if (optionsApply_) {
        // For other kinds of test the factor stays 0.
        tipFactor_ = ScoreSystemInForce().pa_TipUsingPoints;
        if (resume_) {
            for (std::int32_t k = 0; k < account_->UserAnswers->Count(); ++k) {
                // Tips are noted under the test's question index, not the record number. Tip 1
                // opened in record 0 becomes "5+1" when that record belongs to question 5, so the
                // order has to be set by now.
                const std::int32_t q = RecordQuestionIndex(k);
                for (const QString &tip : IndexListWords(account_->UserAnswers->Items(k)->UsedTips))
                    openedTips_.append(QString::number(q) + QLatin1Char('+') + TrimBlanks(tip));
            }
        }
    }

    // 5. - 7. actions and labels
    Act(TBrowserAction::AnswerRefuse).Visible = GetOption(QStringLiteral("AnswerRefusalEnabled"));
    Act(TBrowserAction::TipsMenu).Visible = GetOption(QStringLiteral("TipsEnabled"));
    Act(TBrowserAction::TipsMenu2).Visible = GetOption(QStringLiteral("TipsEnabled"));
    Act(TBrowserAction::QuestionBack).Enabled = !test_.BranchingOn && !GetOption(QStringLiteral("BackActionDisabled"));
    labels_.AssessmentName = test_.TestName;
    {
        // The developer links.
        const TDeveloper *dev = test_.Developer.get();
        // A hint may have two parts split by a bar, and both get the value: "A|B" with x becomes
        // "A (x)|B (x)", while plain "A" becomes "A (x)". An empty value leaves the hint alone,
        // and an empty hint becomes the value.
        auto extend = [](TActionState &action, const QString &value) {
            if (value.isEmpty())
                return;
            const qsizetype bar = action.Hint.indexOf(QLatin1Char('|'));
            if (action.Hint.isEmpty())
                action.Hint = value;
            else if (bar < 0)
                action.Hint = action.Hint + QStringLiteral(" (") + value + QLatin1Char(')');
            else
                action.Hint = action.Hint.left(bar) + QStringLiteral(" (") + value + QStringLiteral(")|")
                              + action.Hint.mid(bar + 1) + QStringLiteral(" (") + value + QLatin1Char(')');
        };
        Act(TBrowserAction::WWW).Enabled = dev && !dev->WWW.isEmpty();
        Act(TBrowserAction::EMail).Enabled = dev && !dev->EMail.isEmpty();
        Act(TBrowserAction::Developer).Enabled = dev != nullptr;
        if (dev) {
            extend(Act(TBrowserAction::WWW), dev->WWW);
            extend(Act(TBrowserAction::EMail), dev->EMail);
            extend(Act(TBrowserAction::Developer), dev->Name);
        }
    }
    Act(TBrowserAction::PlusChoice).Visible = false;
    Act(TBrowserAction::MinusChoice).Visible = false;

    // 8. the peers of a sociometric test, kept for the session
    if (test_.TestKind == 6) {
        LoadPeers();
        // The choice list gets a copy, so marks set in rows_ leave the blank peerRows_ intact for
        // the next question.
        rows_ = peerRows_;
        choiceOrder_.resize(peerRows_.size());
        for (size_t i = 0; i < choiceOrder_.size(); ++i)
            choiceOrder_[i] = std::int32_t(i);
    }

    // 9. - 10. the records
    position_ = 0;
    if (resume_) {
        // A record the stored session lacks is made, so every position has one.
        while (account_->UserAnswers->Count() < QuestionCount()) {
            TUserAnswer *r = account_->UserAnswers->Add();
            // The new record is the last one, hence Count() - 1. Without a question behind it the
            // record keeps its default type.
            if (const TQuestion *q = RecordQuestion(account_->UserAnswers->Count() - 1))
                r->QuestionType = q->Kind;
        }
        for (std::int32_t k = 0; k < QuestionCount(); ++k) {
            TUserAnswer *r = account_->UserAnswers->Items(k);
            const TQuestion *q = RecordQuestion(k);
            if (q && q->HasTimeLimit) {
                r->TimeLimit = q->TimeLimit;
                // The time already spent counts against the limit: with a limit of 60 seconds and
                // 45 used before, 15 remain.
                r->TimeLeft = q->TimeLimit - r->AnswerTime;
            } else {
                r->TimeLimit = -1.0;
                r->TimeLeft = -1.0;
            }
        }
    } else {
        NewRecords();
    }

    // 11.
    BuildQuestionOrder();
    // Both orders must exist before the first question is chosen, because PositionOfRecord
    // searches the presentation order.
    BuildBackRestrictions();

    // 12. the first question
    if (resume_ && RuleBranching()) {
        // The question of the last visit comes again; its rule decides what follows.
        std::int32_t last = orderEntries_.empty() ? 0 : orderEntries_.back();
        // Covers an unreadable last entry, stored as -1, and an index past the end of the test;
        // both start at question 0.
        if (last < 0 || last >= QuestionCount())
            last = 0;
        // Set before GoToQuestion so that the branch target and the question shown agree from the
        // start.
        nextBranchIndex_ = last;
        GoToQuestion(last);
    } else if (resume_) {
        const std::int32_t first = FirstUnansweredQuestion();
        // The lowest open record is turned into the position that shows it. If all are answered,
        // or no position presents it, the first question is shown instead.
        const std::int32_t p = first >= 0 ? PositionOfRecord(first) : -1;
        if (p >= 0)
            GoToQuestion(p);
        else
            ShowQuestion(0);
    } else {
        ShowQuestion(0);
    }

    // 13. this run's clock (spans of it by the UTC wall clock: daylight saving moves none)
    timeOver_ = false;
    // Read after the first question has been shown, so the time spent preparing it is not charged
    // to this run.
    const TDateTime nowUtc = Clock().NowUtc();
    runStartUtc_ = nowUtc;
    // The base for the duration of the whole session, since the record's own figure is brought up
    // to date during the run.
    startDuration_ = account_->SessionDuration;
    keepDuration_ = resume_ && account_->SessionCompleteness >= 100;
    account_->SessionStarted = now;
    labels_.SessionBegin = now.Time().toString(QStringLiteral("HH:mm:ss"));

    // 14. the deadline
    if (test_.HasTimeLimit) {
        // The limit is stored as a time of day and turned into a fraction of a day: 00:45:00 is
        // 2,700,000 ms, or 0.03125 days.
        double days = double(test_.TimeLimit.MillisecondOfDay()) / 86400000.0;
        // An unfinished session gets just what is left of its limit: with 45 minutes allowed and
        // 900 seconds used, the deadline is 30 minutes away. A completed one starts with the full
        // limit again.
        if (resume_ && account_->SessionCompleteness != 100)
            days -= double(account_->SessionDuration) / 86400.0;
        deadline_ = TDateTime(nowUtc.Value + days);
    } else {
        // This text also serves as a flag: UpdateSessionTime compares the label with it and then
        // leaves the label alone, so it must be set before that call.
        labels_.SessionLeft = kNotLimited;
        const QDateTime later = nowUtc.ToQDateTime().addMonths(12);
        // Without a limit the deadline still gets a real value about a year ahead; 365 days are
        // added directly if the calendar date cannot be formed.
        deadline_ = later.isValid() ? TDateTime::FromQDateTime(later) : TDateTime(nowUtc.Value + 365.0);
    }

    // 15. the timers
    UpdateSessionTime();
    SetTimerActive(TBrowserTimer::Question, true);
    // Ticks are measured from here, so this has to be set before the first one is handled.
    lastTick_ = nowUtc;
    SetTimerActive(TBrowserTimer::Session, true);
    AnswersActionListUpdate();
}

void TTestBrowserEngine::FinishRun(TSessionAccount &callerRecord)
{
    // The expert list and the duration are written to the working record first; done after the
    // copy, they would be missing from the caller's record.
    CollectExpertAnswers();
    UpdateSessionDuration();
    callerRecord.Assign(account_.get());
}

void TTestBrowserEngine::UpdateQuestionTime()
{
    // Without a record at the current position the labels keep their previous text.
    const TUserAnswer *r = CurrentRecord();
    if (!r)
        return;
    labels_.QuestionElapsed = SecondsToText(std::int32_t(r->AnswerTime));
    // The order of the tests matters: no limit is checked first, then the time-out flag, and only
    // then is a remaining time shown, cut off at zero.
    if (r->TimeLeft <= -1.0)
        labels_.QuestionLeft = kNotLimited;
    else if (r->IsTimeOut)
        labels_.QuestionLeft = kTimeIsUp;
    else
        labels_.QuestionLeft = SecondsToText(std::int32_t(std::max(r->TimeLeft, 0.0)));
}

void TTestBrowserEngine::UpdateSessionTime()
{
    const TDateTime now = Clock().NowUtc();
    const double elapsed = (now.Value - runStartUtc_.Value) * 86400.0;
    // The display counts the second in progress, so 0.0 shows as 1 and 59.4 as 60. The 1e-6 makes
    // up for rounding in day fractions: 4.9999995 counts as 5, not 4. A clock set back gives 0
    // before the 1 is added.
    labels_.SessionElapsed = SecondsToText(std::int32_t(std::floor(std::max(elapsed, 0.0) + 1e-6)) + 1);
    if (labels_.SessionLeft != kNotLimited) {
        const double left = (deadline_.Value - now.Value) * 86400.0;
        // Remaining time is rounded down without the extra second, so the label reaches zero
        // during the last second and stays there once the deadline has passed.
        labels_.SessionLeft = SecondsToText(std::int32_t(std::floor(std::max(left, 0.0) + 1e-6)));
    }
}

} // namespace quorvina
