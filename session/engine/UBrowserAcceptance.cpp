// The session engine: an answer given, stored and accepted; the result shown after it;
// rule branching; the two phases of an adaptive session; the answers an expert rates.

#include "session/engine/UBrowserEngine.h"

#include "foundation/UCommonFuncs.h"
#include "testmodel/QVAnalyses.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVScoreSystem.h"
#include "testmodel/QVScoring.h"
#include "testmodel/QVTest.h"

#include <algorithm>

namespace quorvina {

// Only notes that the answer shown on the classic page was edited; the record gets the answer when
// StoreUserAnswer runs at acceptance. Nothing happens while reactToEdits_ is off.
void TTestBrowserEngine::AnswerChange(bool fromRefuse)
{
    if (!ClassicPage() || !reactToEdits_)
        return;
    if (const TUserAnswer *shown = CurrentRecord(); shown && shown->IsTimeOut)
        return; // its time is up: the answer stays as it was
    answerDirty_ = true;
    // An edit takes back a refusal. When the refusal itself is the change, fromRefuse keeps the
    // mark that was just set.
    if (!fromRefuse)
        Act(TBrowserAction::AnswerRefuse).Checked = false;
    Act(TBrowserAction::DefAnswer).Enabled = true;
    // While the flag is set, further edits add no notice. The wording depends on whether the
    // record already counts as answered.
    if (!confirmNoticeGiven_) {
        const TUserAnswer *r = CurrentRecord();
        AddMessage(r && r->IsChoosen ? kMsgAnswerChanged : kMsgAnswerGiven);
        confirmNoticeGiven_ = true;
    }
}

// On the classic page a refusal goes through AnswerChange, which sets answerDirty_ so that
// acceptance stores it. The compact page needs no such flag, as its answer is stored at every
// acceptance that passes validation, so here it only has its answer enabled or disabled.
void TTestBrowserEngine::actAnswerRefuseExecute(bool checked)
{
    if (!Act(TBrowserAction::AnswerRefuse).Visible)
        return;
    Act(TBrowserAction::AnswerRefuse).Checked = checked;
    if (ClassicPage())
        AnswerChange(true);
    else
        compact_->SetAnswerEnabled(!checked);
}

void TTestBrowserEngine::MarkAnswered()
{
    if (TUserAnswer *r = CurrentRecord())
        r->IsChoosen = true;
}

// Copies the answer from the controls into record k. The question's kind decides which field
// carries it on the classic page: AnswerID for kinds 0 to 4, AnswerPairs for 5 to 7 and 17,
// AnswerText for 8 to 11. The dirty flag is cleared first, so it is off even when nothing gets
// stored.
void TTestBrowserEngine::StoreUserAnswer(std::int32_t k)
{
    answerDirty_ = false;
    TUserAnswer *r = Record(k);
    const TQuestion *q = RecordQuestion(k);
    if (!r || !q)
        return;
    const std::uint8_t kind = q->Kind;
    if (ClassicPage() && kind <= 7 && rows_.empty())
        return; // a choice question without choices: nothing to store
    // A refusal counts as answered and returns before the answer fields are touched, so an earlier
    // answer stays in the record. Readers of those fields have to look at IsRefused first, as
    // CollectExpertAnswers does.
    if (Act(TBrowserAction::AnswerRefuse).Checked) {
        r->IsRefused = true;
        r->IsChoosen = true;
        return;
    }
    r->IsRefused = false;
    if (Compact()) {
        compact_->StoreAnswer(*q, *r);
        return;
    }
    auto addPair = [r](std::int32_t v1, std::int32_t v2) {
        TDuplexInteger *pair = r->AnswerPairs->Add();
        pair->Value1 = v1;
        pair->Value2 = v2;
    };
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        // -1 means no choice. The first chosen row wins; without one, IsChoosen keeps the value it
        // had.
        r->AnswerID = -1;
        for (size_t row = 0; row < rows_.size(); ++row) {
            if (rows_[row].Mark == kMarkChosen) {
                r->AnswerID = ChoiceOrderIndex(std::int32_t(row));
                r->IsChoosen = true;
                break;
            }
        }
        break;
    case 5:
        // Each chosen row gives a pair of its choice index and -1. Unlike kinds 0 to 4, an empty
        // selection also counts as answered.
        r->AnswerPairs->Clear();
        for (size_t row = 0; row < rows_.size(); ++row)
            if (rows_[row].Mark == kMarkChosen)
                addPair(ChoiceOrderIndex(std::int32_t(row)), -1);
        r->IsChoosen = true;
        break;
    case 6:
        // Each row with a mark gives a pair of its answer's index, or -1 without an answer, and
        // the row number.
        r->AnswerPairs->Clear();
        for (size_t row = 0; row < rows_.size(); ++row)
            if (!rows_[row].Mark.isEmpty())
                addPair(rows_[row].Answer ? rows_[row].Answer->Index() : -1, std::int32_t(row));
        r->IsChoosen = true;
        break;
    case 7:
        // The old pairs go before the check, so accepting without any match empties the record's
        // pairs but leaves IsChoosen as it was.
        r->AnswerPairs->Clear();
        if (matchPairs_->Count() == 0)
            break;
        for (int m = 0; m < matchPairs_->Count(); ++m)
            addPair(matchPairs_->Items(m)->Value1, matchPairs_->Items(m)->Value2);
        r->IsChoosen = true;
        break;
    case 8:
        // value(0) yields an empty string when there are no cells, so that case needs no check.
        r->AnswerText = StoredText(gridCells_.value(0));
        r->IsChoosen = true;
        RefreshTypedControls(*q, *r);
        break;
    case 9:
    case 10: {
        // Blank cells are dropped, so the stored text does not tell which cell a part came from:
        // "a", "" and "b" are joined as "a;b".
        QStringList lines;
        for (const QString &cell : std::as_const(gridCells_))
            if (!TrimBlanks(cell).isEmpty())
                lines.append(cell);
        r->AnswerText = StoredText(lines.join(QLatin1Char(';')));
        r->IsChoosen = true;
        RefreshTypedControls(*q, *r);
        break;
    }
    case 11:
        r->AnswerText = StoredText(essayText_);
        r->IsChoosen = true;
        RefreshTypedControls(*q, *r);
        break;
    case 17:
        // Marks on peers; a peer question without peers is answered with none.
        r->AnswerPairs->Clear();
        // The side of the pair carries the mark: a plus is stored as (user, -1), another image as
        // (-1, user), and a row without an image leaves no pair.
        for (const TChoiceRow &row : rows_) {
            if (row.Image == TRowImage::PlusChoice)
                addPair(row.UserID, -1);
            else if (row.Image != TRowImage::None)
                addPair(-1, row.UserID);
        }
        r->IsChoosen = true;
        break;
    default:
        break; // kinds 12 to 16 have nothing to store
    }
}

void TTestBrowserEngine::AcceptAnswer() { AcceptAnswerImpl(true); }

// Only the compact page has something to validate here, and a refusal passes because no answer is
// going to be stored.
bool TTestBrowserEngine::ValidateRichAnswer(bool showMessages)
{
    if (!Compact() || Act(TBrowserAction::AnswerRefuse).Checked)
        return true;
    const TQuestion *q = QuestionAt(position_);
    return !q || compact_->ValidateAnswer(*q, showMessages);
}

void TTestBrowserEngine::AcceptWithoutData() { AcceptAnswerImpl(false); }

// The steps depend on their order. The answer is stored before scoring because ScoreAnswer reads
// the record, the state from scoring feeds Branch, and Branch extends the account's question order
// before the account is handed to the callback. With fromControls false the question is marked as
// answered without reading the controls.
void TTestBrowserEngine::AcceptAnswerImpl(bool fromControls)
{
    const std::int32_t k = PresentedIndex(position_);
    TUserAnswer *r = Record(k);
    const TQuestion *q = QuestionAt(position_);
    if (!r || !q)
        return;

    // 1. the answer
    if (fromControls && !ValidateRichAnswer(true))
        return;
    // The classic page writes only after an edit, so accepting an unchanged answer again leaves
    // its answer fields alone.
    if (fromControls) {
        if (Compact() || answerDirty_)
            StoreUserAnswer(k);
    } else {
        // The fields that hold the answer itself are not cleared here.
        answerDirty_ = false;
        r->IsRefused = false;
        r->IsChoosen = true;
    }
    acceptedSinceShown_ = true;

    // 2. - 4.
    r->Comments = StoredText(userComments_);
    // Read back, so the engine and the record hold the same text after StoredText.
    userComments_ = r->Comments;
    if (Compact())
        Act(TBrowserAction::DefAnswer).Enabled = true;
    else if (q->Kind >= 8 && q->Kind <= 16)
        Act(TBrowserAction::DefAnswer).Enabled = false;
    if (ClassicPage())
        AddMessage(kMsgAnswerAccepted);

    // 5. - 6. scoring and the result
    const bool showResult = GetOption(QStringLiteral("ShowQuestionAnswerResult"));
    TAnswerState state = kAnswerUndetermined;
    // Scored only when the outcome is needed. Otherwise the state stays undetermined, which does
    // no harm because Branch returns at once without rule branching.
    if (showResult || RuleBranching()) {
        double maximum = 0;
        double points = 0;
        test_.ScoreAnswer(q, &ScoreSystemInForce(), state, maximum, points, r);
        if (showResult)
            ShowAnswerResult(*q, *r, state, maximum, points);
    }

    // 7. rule branching
    Branch(QuestionIndexAt(position_), state);

    // 8. the caller stores the session
    if (onAnswerAccepted_) {
        // Both update the account, so they come before the callback that receives it.
        CollectExpertAnswers();
        UpdateSessionDuration();
        onAnswerAccepted_(*account_);
    }
    AnswersActionListUpdate();
}

void TTestBrowserEngine::ShowAnswerResult(const TQuestion &q, const TUserAnswer &r, std::uint8_t state, double maximum,
                                          double points)
{
    if (Compact()) {
        AddMessage(QString());
        AddMessage(kMsgQuestionNumber.arg(position_ + 1));
    }
    const bool correction = GetOption(QStringLiteral("ShowAnswerCorrectionInfo"));
    if (correction) {
        // For a right or wrong answer the message and the sound each depend on an option of their
        // own; any other state is named without a further option.
        if (state == kAnswerRight || state == kAnswerWrong) {
            const bool right = state == kAnswerRight;
            if (GetOption(right ? QStringLiteral("ShowRightAnswerMessage") : QStringLiteral("ShowWrongAnswerMessage")))
                AddMessage(kMsgState
                           + GetOptionText(right ? QStringLiteral("RightAnswerMessage") : QStringLiteral("WrongAnswerMessage")));
            if (GetOption(right ? QStringLiteral("PlayRightAnswerSound") : QStringLiteral("PlayWrongAnswerSound"))) {
                const QString file = GetOptionText(right ? QStringLiteral("RightAnswerSoundFileName")
                                                         : QStringLiteral("WrongAnswerSoundFileName"));
                const QString path = ResolveTestAttachmentPath(file, OwnerFile());
                if (!path.isEmpty() && services_)
                    services_->PlayAudioFile(path);
            }
        } else {
            AddMessage(kMsgState + AnswerStateName(state));
        }
    }
    if (GetOption(QStringLiteral("ShowGettingPointsInfo")))
        AddMessage(kMsgEarned + FormatNumber(points, 2, 2));
    if (GetOption(QStringLiteral("ShowMaxAvailablePointsInfo")))
        AddMessage(kMsgMaximum + FormatNumber(maximum, 2, 2));
    // Feedback needs ShowAnswerCorrectionInfo as well as its own option, and opens only for a
    // wrong answer.
    if (correction && GetOption(QStringLiteral("LetFeedBack")) && state == kAnswerWrong && q.Feedback
        && !q.Feedback->IsEmpty() && services_)
        services_->ShowRepresentation(q.Feedback.get(), kFeedbackCaption, OwnerFile(), TestsFolder());
    (void)r;
}

// The next question of a rule-branching session after question c was answered with the
// state given. The next question is c + 1 where no rule decides (the same as the
// question after the one the path stands on, and still right when a question is
// accepted twice); a refusal of a question that has a rule brings it again; a target
// outside the questions ends the path.
void TTestBrowserEngine::Branch(std::int32_t c, std::uint8_t state)
{
    if (!RuleBranching())
        return;
    const std::int32_t count = test_.Questions->Count();
    // The last question ends the path before any rule is looked up, so a rule on it has no effect
    // and a refusal does not bring it again.
    if (c >= count - 1) {
        nextBranchIndex_ = -1;
        return;
    }
    const TBranchingItem *rule = nullptr;
    // The loop stops at the first match, so of several rules for one question the first decides.
    for (int i = 0; i < test_.BranchingRules->Count() && !rule; ++i)
        if (test_.BranchingRules->Items(i)->QuestionIndex == c)
            rule = test_.BranchingRules->Items(i);
    // Targets from 2 up are question indices shifted by two, as 0 means the following question and
    // 1 the end. With 5 questions, target 2 is index 0, target 6 is index 4, and target 7 is
    // outside and gives -1.
    auto target = [&](std::int32_t t) {
        if (t == 0)
            return c + 1;
        if (t < 2)
            return -1; // 1 ends the session; a target below 0 names no question
        return t - 2 < count ? t - 2 : -1;
    };
    if (!rule)
        nextBranchIndex_ = c + 1;
    else if (state == kAnswerRight)
        nextBranchIndex_ = target(rule->RightTarget);
    else if (state == kAnswerWrong)
        nextBranchIndex_ = target(rule->WrongTarget);
    else if (state == kAnswerRefused)
        nextBranchIndex_ = c;
    else
        nextBranchIndex_ = c + 1; // no state to decide by: as if the question had no rule
    // The text, the account's copy and the parsed entries describe one path and have to change
    // together. A question may occur twice: refusing question 1, which has a rule, turns "0;1"
    // into "0;1;1". At the end of the path nothing is appended.
    if (nextBranchIndex_ >= 0) {
        // Appended in place: a long path does not parse its whole order at every step.
        AppendWithSeparator(questionOrder_, QString::number(nextBranchIndex_), QStringLiteral(";"));
        account_->RealUsedQuestions = questionOrder_;
        orderEntries_.push_back(nextBranchIndex_);
        orderCount_ = std::int32_t(orderEntries_.size());
    }
}

// Moves an adaptive session to its second phase: the answers so far are evaluated and reduced to a
// percentage, which selects the questions that follow. The evaluation reads the account's current
// answers, so it has to come before NewRecords.
void TTestBrowserEngine::StartMainPhase()
{
    TPreliminaryEstimate &estimate = *test_.PreliminaryEstimate;
    estimate.Phase = 2;
    test_.Evaluate(account_->UserAnswers.get(), user_, account_->RealUsedQuestions);
    // Basis 0 takes the percentage of right answers and basis 1 that of points, so 12 of 16 points
    // give 75. A maximum of 0 gives 0, and so does any other basis.
    double percent = 0;
    if (estimate.Basis == 0)
        percent = account_->GetRightAnswerPercent();
    else if (estimate.Basis == 1)
        percent = test_.Result->MaxPossiblePoint != 0
                      ? test_.Result->IntermediatePoint / test_.Result->MaxPossiblePoint * 100.0
                      : 0.0;
    QString order;
    // The selection is given the path of the first phase, so the new order is set only after it
    // returns.
    test_.SelectQuestions(account_->RealUsedQuestions, percent, order);
    SetQuestionOrder(order);
    NewRecords();
    BuildQuestionOrder();
    position_ = 0;
    ShowQuestion(0);
}

// Lists the records an expert has to rate and writes their indices, counted from 0, to the account
// in a form such as "2;5".
void TTestBrowserEngine::CollectExpertAnswers()
{
    // Only the records of essays and drawings can be listed; their kinds are fixed for
    // the session, so the candidates are found once per set of records.
    const std::int32_t count = std::min(QuestionCount(), std::int32_t(account_->UserAnswers->Count()));
    // The number of records is the only sign of a new set, so whoever swaps in another set of the
    // same size has to reset expertCandidatesCount_.
    if (expertCandidatesCount_ != account_->UserAnswers->Count()) {
        expertCandidates_.clear();
        for (std::int32_t k = 0; k < account_->UserAnswers->Count(); ++k) {
            const std::uint8_t type = account_->UserAnswers->Items(k)->QuestionType;
            if (type == 11 || type == 12)
                expertCandidates_.push_back(k);
        }
        expertCandidatesCount_ = account_->UserAnswers->Count();
    }
    std::vector<std::int32_t> ids;
    for (const std::int32_t k : expertCandidates_) {
        const TUserAnswer *r = account_->UserAnswers->Items(k);
        // Refused and empty answers are left out at each call, so a record can enter or leave the
        // list as its answer changes.
        if (k < count && !r->IsRefused && !r->AnswerText.isEmpty())
            ids.push_back(k);
    }
    // An unchanged list is not written again, provided the account's text agrees on being empty or
    // not. The second test catches a text that was cleared or filled apart from expertIds_.
    if (ids == expertIds_ && !expertIds_.empty() == !account_->NeedExpertQuestionIDs.isEmpty())
        return;
    expertIds_ = std::move(ids);
    QStringList words;
    words.reserve(qsizetype(expertIds_.size()));
    for (const std::int32_t k : expertIds_)
        words.append(QString::number(k));
    account_->NeedExpertQuestionIDs = words.join(QLatin1Char(';'));
}

} // namespace quorvina
