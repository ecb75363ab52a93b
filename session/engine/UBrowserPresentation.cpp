// The session engine: showing a question, restoring its answer, the marks of the classic
// page, the media actions, the tips and the developer's links.

#include "session/engine/UBrowserEngine.h"

#include "foundation/NVClock.h"
#include "foundation/UCommonFuncs.h"
#include "platform/NVShellOpen.h"
#include "platform/NVSound.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVTest.h"

#include <algorithm>

namespace quorvina {

// The test's answer at option position c of a question (null when the entry names none).
const TAnswer *ChoiceAt(const TTest &test, const QStringList &options, std::int32_t c)
{
    // The lookup has two steps: c picks an entry of the option list, and the number in that entry
    // picks the answer in the test's own list. With entries 4, 7 and 9, c = 1 gives answer 7 of
    // the test, not answer 1.
    if (c < 0 || c >= options.size())
        return nullptr;
    // An entry that holds no number, or a number outside the test's answers, gives null, so
    // callers must be ready for a row without an answer.
    const auto index = IndexWordNumber(options.at(c));
    if (!index || *index < 0 || *index >= test.Answers->Count())
        return nullptr;
    return test.Answers->Items(*index);
}

namespace {

constexpr std::uint8_t kMediumImage = 1;
constexpr std::uint8_t kMediumAudio = 2;
constexpr std::uint8_t kMediumVideo = 3;

// Kinds 0 to 7 take their rows from the question's answer list. Kind 17 also shows rows, but they
// are persons, so the callers test for it separately.
bool IsChoiceKind(std::uint8_t kind) { return kind <= 7; }

bool HasMedium(const TNVRepresentationItem *item, std::uint8_t medium)
{
    // Null is accepted because the media actions pass on whatever is shown or selected, which may
    // be nothing.
    if (!item)
        return false;
    switch (medium) {
    case kMediumImage:
        return item->HasImage();
    case kMediumAudio:
        return item->HasAudio();
    case kMediumVideo:
        return item->HasVideo();
    default:
        return false;
    }
}

} // namespace

// ---- showing a question

void TTestBrowserEngine::GoToQuestion(std::int32_t p)
{
    position_ = p;
    ShowQuestion(p);
}

// The order of the steps matters: the state of the last question is cleared, the panel and the
// rows are built, then the stored answer is put back on those rows, and the limits of a timed-out
// question come after everything that could enable its controls.
void TTestBrowserEngine::ShowQuestion(std::int32_t p)
{
    // 1.
    position_ = p;
    // The reset comes before the null check below, so a position with no question or record still
    // drops the flags and match pairs of the question shown before.
    selectionReady_ = false;
    answerDirty_ = false;
    fiveSecondWarned_ = false;
    confirmNoticeGiven_ = false;
    acceptedSinceShown_ = false;
    Act(TBrowserAction::AnswerRefuse).Checked = false;
    matchPairs_->Clear();

    // 2.
    const TQuestion *q = QuestionAt(p);
    TUserAnswer *r = CurrentRecord();
    if (!q || !r)
        return;
    const std::uint8_t kind = q->Kind;

    // 3. the question's introduction, every time it is shown
    if (q->HasIntro && (!q->IntroUntilDate || Clock().Now().Date() < q->IntroDate.Date()) && services_) {
        // Zero seconds means the window does not close by itself. With an end date the
        // introduction is shown up to the day before it: on the date itself the comparison is
        // already false.
        const int seconds = q->IntroAutoClose ? TimeToSeconds(q->IntroAutoCloseTime) : 0;
        services_->ShowInformWindow(kQuestionIntroTitle, q->Intro.get(), seconds, OwnerFile());
    }

    // 4. - 6.
    choicePanelEnabled_ = !r->IsTimeOut;
    UpdateQuestionTime();
    labels_.QuestionNo = kQuestionNoFormat.arg(p + 1).arg(QuestionCount());

    // 7. the question's text and media
    questionTextItem_ = q;
    // The serial grows at each showing, so it changes even when the same question is shown again
    // and the item pointer stays equal.
    ++questionSerial_;
    if (ClassicPage()) {
        Act(TBrowserAction::ShowQuestionImage).Enabled = q->HasImage();
        Act(TBrowserAction::ShowQuestionAudio).Enabled = q->HasAudio();
        Act(TBrowserAction::ShowQuestionVideo).Enabled = q->HasVideo();
    }

    // 8. - 9. the answer panel
    listReady_ = false;
    if (ClassicPage()) {
        if (IsChoiceKind(kind) || kind == 17) {
            panel_ = TAnswerPanel::Choice;
        } else if (kind == 8 || kind == 9 || kind == 10) {
            panel_ = TAnswerPanel::FreeGrid;
            // The cells are made anew and empty: one for kind 8, kFreeAnswerLines for kinds 9 and
            // 10. RefreshTypedControls fills the cells that exist here and adds none for kinds 9
            // and 10, so the count must be right before the answer is restored.
            gridCells_ = QStringList();
            for (int i = 0; i < (kind == 8 ? 1 : kFreeAnswerLines); ++i)
                gridCells_.append(QString());
        } else if (kind == 11) {
            panel_ = TAnswerPanel::Essay;
            // Edits are muted while the text is emptied: memoEssayChange would otherwise pass the
            // clearing on to AnswerChange as if the person had typed it.
            reactToEdits_ = false;
            essayText_.clear();
            reactToEdits_ = true;
        } else if (kind == 12) {
            panel_ = TAnswerPanel::Drawing;
            // A drawing counts as changed from the moment it is shown, without waiting for an
            // edit. If its time is up, the flag is taken back further down.
            answerDirty_ = true;
        }
        if (kind >= 8 && kind <= 12)
            Act(TBrowserAction::DefAnswer).Enabled = true;
    }

    // 10. the choice list (the choice text view shows the selected choice, if any)
    if (ClassicPage() && (IsChoiceKind(kind) || kind == 17) && choiceTextItem_) {
        // Drops the choice text left from the question before. The serial moves on if there was
        // such a text, and the new one arrives with the selection of the first row.
        choiceTextItem_ = nullptr;
        ++choiceTextSerial_;
    }
    if (kind == 17) {
        // The peers come back whenever a peer question is shown, unmarked.
        rows_ = peerRows_;
        // The marks live in the record, not in the peer list: RestoreUserAnswer puts them back by
        // UserID after this.
        for (TChoiceRow &row : rows_) {
            row.Image = TRowImage::None;
            row.Mark.clear();
        }
        // Peers are not shuffled: row i stands for position i, which keeps the choice order as
        // long as the rows.
        choiceOrder_.resize(rows_.size());
        for (size_t i = 0; i < choiceOrder_.size(); ++i)
            choiceOrder_[i] = std::int32_t(i);
    } else if (IsChoiceKind(kind)) {
        RebuildChoiceRows(*q, *r);
    }

    // 11.
    listReady_ = true;
    answerPopup_ = false;
    // The compact page has no rows to select, so it is ready at once. The classic page becomes
    // ready when there is a row to select.
    if (!ClassicPage()) {
        selectionReady_ = true;
    } else {
        // The selection has to wait for listReady_, because AnswerListSelectItem does not load the
        // choice text and media actions before that. An order answered earlier has no rows yet at
        // this point, and RestoreUserAnswer makes its selection.
        selectedRow_ = -1;
        if ((IsChoiceKind(kind) || kind == 17) && !rows_.empty()) {
            SelectRow(0);
            selectionReady_ = true;
        }
        answerPopup_ = kind == 6 || kind == 7;
    }

    // 12. - 14.
    if (ClassicPage())
        AddMessage(kMsgGoToQuestion.arg(p + 1));
    userComments_ = r->Comments;
    // The page is built from choiceOrder_, so this must follow RebuildChoiceRows and come before
    // RestoreAnswer, which needs the controls to exist.
    if (Compact())
        compact_->ShowQuestionRich(*q, choiceOrder_);

    // 15. the answer given before; an order as first presented is an answer already, and
    // so is a peer question with nobody to mark (a centre offers no peers): answered with
    // no marks, else the session could never be finished
    if (r->IsChoosen)
        RestoreUserAnswer(PresentedIndex(position_));
    else if (ClassicPage() && (kind == 6 || (kind == 17 && rows_.empty())))
        AnswerChange();

    // 16. - 17.
    answerListDrags_ = ClassicPage() && kind == 6;
    // Going back is ruled out for the whole test when it branches; otherwise the position decides.
    Act(TBrowserAction::QuestionBack).Enabled = !test_.BranchingOn && IsBackAllowedAt(p);
    // A question whose time is up is shown read-only.
    if (r->IsTimeOut) {
        // This must stay below the panel and restore steps: they may have enabled DefAnswer or set
        // answerDirty_, as a drawing question does.
        choicePanelEnabled_ = false;
        Act(TBrowserAction::DefAnswer).Enabled = false;
        answerDirty_ = false;
        if (Compact())
            compact_->SetAnswerEnabled(false);
    }
    // Runs last because it reads the final rows and selection.
    AnswersActionListUpdate();
}

// Sets up choiceOrder_, which maps a row to a position in the question's answer list, and on the
// classic page the rows that follow it. With the order 2, 0, 1 the first row shows the third
// choice of the question.
void TTestBrowserEngine::RebuildChoiceRows(const TQuestion &q, const TUserAnswer &r)
{
    rows_.clear();
    selectedRow_ = -1;
    const QStringList options = IndexListWords(q.AnswerList);
    const std::int32_t n = std::int32_t(options.size());
    // An answered order keeps its stored arrangement, since there the arrangement is the answer.
    // The other kinds may be shuffled anew at each showing, because their records name choices and
    // not rows.
    const bool answeredOrder = q.Kind == 6 && r.IsChoosen;
    if (!answeredOrder) {
        // A resumed session, like a test without shuffling, uses the question's own order. An
        // empty list also goes this way, so no permutation of zero items is asked for.
        if (!test_.ShuffleAnswers || resume_ || n < 1) {
            choiceOrder_.resize(size_t(std::max(n, 0)));
            for (std::int32_t i = 0; i < n; ++i)
                choiceOrder_[size_t(i)] = i;
        } else {
            choiceOrder_ = RandomPermutation(n);
        }
    } else if (Compact()) {
        // The compact page shows an answered order as it was stored: the choices of its
        // pairs in pair order, then any choice the record does not hold, in question order.
        choiceOrder_.clear();
        // The flags let a choice enter the order once, whatever the record holds. With four
        // choices and stored positions 2, 0, 2 the loops give 2, 0 and then 1, 3. A stored answer
        // the question does not list is skipped.
        std::vector<bool> taken(size_t(std::max(n, 0)), false);
        const auto &pairs = *r.AnswerPairs;
        for (int i = 0; i < pairs.Count(); ++i) {
            const std::int32_t c = q.IndexOfAnswer(pairs.Items(i)->Value1);
            if (c >= 0 && c < n && !taken[size_t(c)]) {
                taken[size_t(c)] = true;
                choiceOrder_.push_back(c);
            }
        }
        for (std::int32_t c = 0; c < n; ++c)
            if (!taken[size_t(c)])
                choiceOrder_.push_back(c);
    }
    // The compact page draws its choices from choiceOrder_ and leaves rows_ empty.
    if (!ClassicPage() || answeredOrder)
        return; // an answered order comes back with its record
    rows_.reserve(size_t(n));
    for (std::int32_t i = 0; i < n; ++i) {
        TChoiceRow row;
        row.Answer = ChoiceAt(test_, options, ChoiceOrderIndex(i));
        // A row whose entry names no answer is still added, with an empty caption, so that row
        // numbers and choiceOrder_ stay in step.
        if (row.Answer)
            row.Caption = row.Answer->Text;
        rows_.push_back(row);
    }
    // An order question carries its place numbers from the start, since the order as presented
    // already counts as an answer.
    if (q.Kind == 6)
        RenumberRows();
}

// Puts a stored record back on the controls without letting that count as an edit. It expects the
// rows and choiceOrder_ of the question to be set up already, because stored choices are turned
// into rows through them.
void TTestBrowserEngine::RestoreUserAnswer(std::int32_t k)
{
    const TUserAnswer *r = Record(k);
    const TQuestion *q = RecordQuestion(k);
    if (!r || !q)
        return;
    // The old value is kept and put back at each way out, instead of plain true, so a caller that
    // has muted edits itself keeps them muted.
    const bool react = reactToEdits_;
    reactToEdits_ = false;
    Act(TBrowserAction::AnswerRefuse).Checked = r->IsRefused;
    // A refused answer brings back the refusal check and nothing else: no mark or text is
    // restored.
    if (r->IsRefused) {
        reactToEdits_ = react;
        return;
    }
    if (Compact()) {
        compact_->RestoreAnswer(*q, *r);
        reactToEdits_ = react;
        return;
    }
    const std::int32_t rows = std::int32_t(rows_.size());
    const auto &pairs = *r->AnswerPairs;
    switch (q->Kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        // A negative AnswerID means no choice. The ID is a position in the question's list, not a
        // row: with the order 2, 0, 1 the stored choice 0 is marked in the second row.
        if (r->AnswerID >= 0) {
            const std::int32_t row = ChoiceRowIndex(r->AnswerID);
            if (row >= 0 && row < rows)
                SetRowMark(row, TRowImage::KeyOne, kMarkChosen);
        }
        break;
    case 5:
        for (int i = 0; i < pairs.Count(); ++i) {
            const std::int32_t c = pairs.Items(i)->Value1;
            // A stored position that no longer fits the question is passed over, and the other
            // marks are still restored.
            if (c < 0 || c > rows - 1)
                continue;
            const std::int32_t row = ChoiceRowIndex(c);
            if (row >= 0 && row < rows)
                SetRowMark(row, TRowImage::KeyMany, kMarkChosen);
        }
        break;
    case 6: {
        // The stored order, one row per stored answer; the choice order follows it.
        rows_.clear();
        choiceOrder_.clear();
        for (int i = 0; i < pairs.Count(); ++i) {
            // Unlike kind 5, Value1 here is an index into the test's answers. IndexOfAnswer below
            // turns it into a position among the question's choices, which is what choiceOrder_
            // holds.
            const std::int32_t a = pairs.Items(i)->Value1;
            if (a < 0 || a >= test_.Answers->Count())
                continue;
            TChoiceRow row;
            row.Answer = test_.Answers->Items(a);
            row.Caption = row.Answer->Text;
            // The place is counted from the rows kept so far, so a skipped pair leaves no gap: if
            // the second of three pairs is dropped, the third gets the mark 2.
            row.Mark = QString::number(rows_.size() + 1);
            rows_.push_back(row);
            choiceOrder_.push_back(q->IndexOfAnswer(a));
        }
        // ShowQuestion found no rows when it made its own selection, so the first row is selected
        // here.
        if (!rows_.empty()) {
            SelectRow(0);
            selectionReady_ = true;
        }
        break;
    }
    case 7: {
        // In a match pair Value1 is the target's position and Value2 the choice's position, both
        // from 0.
        const std::int32_t targets = std::int32_t(IndexListWords(q->LeftItems).size());
        for (int i = 0; i < pairs.Count(); ++i) {
            const TDuplexInteger &pair = *pairs.Items(i);
            const std::int32_t row = ChoiceRowIndex(pair.Value2);
            if (pair.Value1 < 0 || pair.Value1 >= targets || pair.Value2 < 0 || row < 0 || row >= rows)
                continue;
            // The working list gets its own pairs, so a later toggle in SetKeyConformity edits
            // this list and not the pairs of the record.
            TDuplexInteger *copy = matchPairs_->Add();
            copy->Value1 = pair.Value1;
            copy->Value2 = pair.Value2;
        }
        // Marks are written in a second pass because the text of a choice lists all its targets
        // and needs the complete list. A choice matched to two targets is visited twice and gets
        // the same text both times.
        for (int i = 0; i < matchPairs_->Count(); ++i) {
            const std::int32_t choice = matchPairs_->Items(i)->Value2;
            const QString text = MatchTargetsText(choice);
            SetRowMark(ChoiceRowIndex(choice), text.isEmpty() ? TRowImage::None : TRowImage::KeyConformity, text);
        }
        Record(k)->IsChoosen = true;
        break;
    }
    case 8:
    case 9:
    case 10:
    case 11:
        RefreshTypedControls(*q, *r);
        break;
    case 17:
        for (int i = 0; i < pairs.Count(); ++i) {
            const TDuplexInteger &pair = *pairs.Items(i);
            // A positive mark keeps the person in Value1; a negative one has -1 there and the
            // person in Value2. So (7, -1) is a plus for person 7 and (-1, 7) a minus, while (-1,
            // -1) marks nobody.
            const bool positive = pair.Value1 != -1;
            const std::int32_t id = positive ? pair.Value1 : pair.Value2;
            if (!positive && pair.Value2 == -1)
                continue;
            // The row is looked up by UserID, so the mark finds its person wherever the row
            // stands. A person who is not among the rows is left out.
            for (std::int32_t row = 0; row < rows; ++row)
                if (rows_[size_t(row)].UserID == id)
                    SetRowMark(row, positive ? TRowImage::PlusChoice : TRowImage::MinusChoice, kMarkChosen);
        }
        break;
    default:
        break;
    }
    reactToEdits_ = react;
}

// The grid or the memo from the stored text: what was stored is what is shown.
void TTestBrowserEngine::RefreshTypedControls(const TQuestion &q, const TUserAnswer &r)
{
    // RestoreUserAnswer calls this with edits already muted. Setting the flag to true at the end
    // would unmute them too early, so the old value goes back.
    const bool react = reactToEdits_;
    reactToEdits_ = false;
    if (q.Kind == 8) {
        // Kind 8 is a single answer and its text is shown whole, even when it contains a
        // semicolon.
        if (gridCells_.isEmpty())
            gridCells_.append(QString());
        gridCells_[0] = r.AnswerText;
    } else if (q.Kind == 9 || q.Kind == 10) {
        // An empty text means no entries, where a split would give one empty entry. With the text
        // "a;b" the first two cells are filled and the others emptied; entries beyond the grid are
        // not shown.
        const QStringList entries = r.AnswerText.isEmpty() ? QStringList() : r.AnswerText.split(QLatin1Char(';'));
        for (int i = 0; i < gridCells_.size(); ++i)
            gridCells_[i] = i < entries.size() ? entries.at(i) : QString();
    } else if (q.Kind == 11) {
        essayText_ = r.AnswerText;
    }
    reactToEdits_ = react;
}

void TTestBrowserEngine::AddMessage(const QString &text) { messages_.append(text); }

// Works out afresh which choice actions fit the question and the selected row. The handlers call
// it first and then trust Enabled, which thereby also vouches that selectedRow_ is a valid index.
void TTestBrowserEngine::AnswersActionListUpdate()
{
    if (!ClassicPage())
        return;
    const TQuestion *q = QuestionAt(position_);
    // With no question the kind is -1, which matches none of the tests below, so these actions are
    // hidden and disabled.
    const int kind = q ? q->Kind : -1;
    const bool selected = selectedRow_ >= 0 && selectedRow_ < std::int32_t(rows_.size());
    // An action that is hidden is never left enabled, so the handlers need to look at Enabled
    // alone.
    auto set = [&](TBrowserAction a, bool visible, bool enabled) {
        Act(a).Visible = visible;
        Act(a).Enabled = visible && enabled;
    };
    set(TBrowserAction::KeyOne, kind >= 0 && kind <= 4, selected);
    set(TBrowserAction::KeyMany, kind == 5, selected);
    set(TBrowserAction::KeySequence, kind == 6, selected);
    // Read back after KeySequence has been set, since both moves depend on it. With three rows and
    // the first selected, up is disabled and down enabled; on the last row it is the other way
    // round.
    const bool sequence = Act(TBrowserAction::KeySequence).Enabled;
    set(TBrowserAction::AnswerUp, kind == 6, sequence && selectedRow_ > 0);
    set(TBrowserAction::AnswerDown, kind == 6, sequence && selectedRow_ < std::int32_t(rows_.size()) - 1);
    set(TBrowserAction::KeyConformity, kind == 7, selected);
    // The peer marks do not go through these actions: actPlusChoiceExecute tests the question's
    // kind itself.
    Act(TBrowserAction::PlusChoice).Visible = false;
    Act(TBrowserAction::MinusChoice).Visible = false;
}

// ---- rows

void TTestBrowserEngine::SelectRow(std::int32_t row)
{
    // A row outside the list becomes -1, no selection, and then the choice text and actions are
    // not refreshed from here.
    selectedRow_ = row >= 0 && row < std::int32_t(rows_.size()) ? row : -1;
    if (selectedRow_ >= 0)
        AnswerListSelectItem(selectedRow_);
}

void TTestBrowserEngine::ClearMarks()
{
    for (TChoiceRow &row : rows_) {
        row.Image = TRowImage::None;
        row.Mark.clear();
    }
}

void TTestBrowserEngine::SetRowMark(std::int32_t row, TRowImage image, const QString &mark)
{
    if (row < 0 || row >= std::int32_t(rows_.size()))
        return;
    rows_[size_t(row)].Image = image;
    rows_[size_t(row)].Mark = mark;
}

// The marks hold place numbers and travel with their rows, so this must follow any move. After the
// first two rows change places they would otherwise read 2, 1.
void TTestBrowserEngine::RenumberRows()
{
    for (size_t i = 0; i < rows_.size(); ++i)
        rows_[i].Mark = QString::number(i + 1);
}

// With insert the row moves to the target and the rows between shift; without, the two
// rows exchange places. The moved row is selected at the target.
void TTestBrowserEngine::MoveRow(std::int32_t from, std::int32_t to, bool insert)
{
    const std::int32_t n = std::int32_t(rows_.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    // Makes the same move in choiceOrder_, so that each row still points to its own choice. If the
    // order is too short to hold both places it is left as it is.
    const auto moveOrder = [this](std::int32_t a, std::int32_t b, bool ins) {
        if (std::int32_t(choiceOrder_.size()) <= std::max(a, b))
            return;
        if (ins) {
            const std::int32_t v = choiceOrder_[size_t(a)];
            // Erasing first and then inserting at b leaves the item at place b in either
            // direction. For A B C D, moving 0 to 2 gives B C A D, and moving 3 to 1 gives A D B
            // C.
            choiceOrder_.erase(choiceOrder_.begin() + a);
            choiceOrder_.insert(choiceOrder_.begin() + b, v);
        } else {
            std::swap(choiceOrder_[size_t(a)], choiceOrder_[size_t(b)]);
        }
    };
    if (insert) {
        TChoiceRow row = rows_[size_t(from)];
        rows_.erase(rows_.begin() + from);
        rows_.insert(rows_.begin() + to, row);
    } else {
        std::swap(rows_[size_t(from)], rows_[size_t(to)]);
    }
    moveOrder(from, to, insert);
    // Selecting the target also refreshes the actions, so up and down fit the new place.
    SelectRow(to);
}

// ---- classic handlers

void TTestBrowserEngine::AnswerListSelectItem(std::int32_t row)
{
    if (!ClassicPage())
        return;
    selectedRow_ = row >= 0 && row < std::int32_t(rows_.size()) ? row : -1;
    // The actions are refreshed even when nothing is selected, so that those needing a row are
    // switched off.
    AnswersActionListUpdate();
    // While a question is being built the rows may not belong to it yet, so the choice text and
    // media actions wait until the list is ready.
    if (!listReady_ || selectedRow_ < 0)
        return;
    const TAnswer *answer = rows_[size_t(selectedRow_)].Answer;
    if (!answer)
        return; // a peer row
    choiceTextItem_ = answer;
    ++choiceTextSerial_;
    Act(TBrowserAction::ShowAnswerImage).Enabled = answer->HasImage();
    Act(TBrowserAction::ShowAnswerAudio).Enabled = answer->HasAudio();
    Act(TBrowserAction::ShowAnswerVideo).Enabled = answer->HasVideo();
}

void TTestBrowserEngine::actKeyOneExecute()
{
    AnswersActionListUpdate();
    if (!ClassicPage() || !Act(TBrowserAction::KeyOne).Enabled)
        return;
    // One choice excludes the others, so the old mark goes first. Marking the chosen row again
    // leaves it marked: this action cannot take an answer back.
    ClearMarks();
    SetRowMark(selectedRow_, TRowImage::KeyOne, kMarkChosen);
    AnswerChange();
}

void TTestBrowserEngine::actKeyManyExecute()
{
    AnswersActionListUpdate();
    if (!ClassicPage() || !Act(TBrowserAction::KeyMany).Enabled)
        return;
    // Works as a switch on the selected row and leaves the other rows alone, so several can be
    // marked or none.
    if (rows_[size_t(selectedRow_)].Image == TRowImage::None)
        SetRowMark(selectedRow_, TRowImage::KeyMany, kMarkChosen);
    else
        SetRowMark(selectedRow_, TRowImage::None, QString());
    AnswerChange();
}

void TTestBrowserEngine::actAnswerUpExecute()
{
    AnswersActionListUpdate();
    if (!ClassicPage() || !Act(TBrowserAction::AnswerUp).Enabled)
        return;
    // Enabled guarantees a row above. Changing places with a neighbour is the same as inserting,
    // so no insert is needed.
    MoveRow(selectedRow_, selectedRow_ - 1, false);
    RenumberRows();
    AnswerChange();
}

void TTestBrowserEngine::actAnswerDownExecute()
{
    AnswersActionListUpdate();
    if (!ClassicPage() || !Act(TBrowserAction::AnswerDown).Enabled)
        return;
    MoveRow(selectedRow_, selectedRow_ + 1, false);
    RenumberRows();
    AnswerChange();
}

std::vector<TBrowserMenuItem> TTestBrowserEngine::MakeSequenceVariants() const
{
    std::vector<TBrowserMenuItem> items;
    const TQuestion *q = QuestionAt(position_);
    if (!ClassicPage() || !q || q->Kind != 6)
        return items;
    // The items offer places from 1, the form SetKeySequence expects, with the present place of
    // the selected row checked.
    for (std::int32_t k = 1; k <= std::int32_t(rows_.size()); ++k)
        items.push_back({QString::number(k), k, k == selectedRow_ + 1, true});
    return items;
}

void TTestBrowserEngine::SetKeySequence(std::int32_t place)
{
    AnswersActionListUpdate();
    if (!ClassicPage() || !Act(TBrowserAction::KeySequence).Enabled)
        return;
    const std::int32_t s = selectedRow_;
    const std::int32_t t = place - 1;
    if (place == s + 1 || t < 0 || t >= std::int32_t(rows_.size()))
        return;
    // A move up inserts, a move down exchanges. With A B C D, place 1 for D gives D A B C, while
    // place 4 for A gives D B C A.
    MoveRow(s, t, t < s);
    RenumberRows();
    AnswerChange();
}

void TTestBrowserEngine::AnswerListEndDrag(std::int32_t source, std::int32_t target)
{
    // A drag names its own source row, so the selected row plays no part. The limits and the rule
    // for inserting or exchanging are those of SetKeySequence, but both places count from 0.
    AnswersActionListUpdate();
    const std::int32_t n = std::int32_t(rows_.size());
    if (!ClassicPage() || !answerListDrags_ || source < 0 || source >= n || target < 0 || target >= n
        || source == target)
        return;
    MoveRow(source, target, target < source);
    RenumberRows();
    AnswerChange();
}

QString TTestBrowserEngine::TargetCaption(const TQuestion &q, std::int32_t target) const
{
    const QStringList targets = IndexListWords(q.LeftItems);
    const TAnswer *a = ChoiceAt(test_, targets, target);
    // The number shown is one more than the position. A target whose entry names no answer keeps
    // its number and has no text.
    return QString::number(target + 1) + QStringLiteral(". ") + (a ? a->Text : QString());
}

std::vector<TBrowserMenuItem> TTestBrowserEngine::MakeConformityVariants() const
{
    std::vector<TBrowserMenuItem> items;
    const TQuestion *q = QuestionAt(position_);
    if (!ClassicPage() || !q || q->Kind != 7)
        return items;
    const std::int32_t targets = std::int32_t(IndexListWords(q->LeftItems).size());
    const bool selected = selectedRow_ >= 0 && selectedRow_ < std::int32_t(rows_.size());
    // Without a selected row the menu still lists the targets, and none is checked.
    const std::int32_t choice = selected ? ChoiceOrderIndex(selectedRow_) : -1;
    for (std::int32_t i = 0; i < targets; ++i) {
        bool checked = false;
        for (int m = 0; selected && m < matchPairs_->Count(); ++m)
            checked = checked || (matchPairs_->Items(m)->Value1 == i && matchPairs_->Items(m)->Value2 == choice);
        items.push_back({TargetCaption(*q, i), i, checked, true});
    }
    return items;
}

// The numbers follow the order in which the pairs were added, not their size: target 2 matched
// before target 0 reads "3, 1".
QString TTestBrowserEngine::MatchTargetsText(std::int32_t choice) const
{
    QStringList numbers;
    for (int m = 0; m < matchPairs_->Count(); ++m)
        if (matchPairs_->Items(m)->Value2 == choice)
            numbers.append(QString::number(matchPairs_->Items(m)->Value1 + 1));
    return numbers.join(QStringLiteral(", "));
}

void TTestBrowserEngine::SetKeyConformity(std::int32_t target)
{
    AnswersActionListUpdate();
    const TQuestion *q = QuestionAt(position_);
    if (!ClassicPage() || !Act(TBrowserAction::KeyConformity).Enabled || !q || target < 0
        || target >= std::int32_t(IndexListWords(q->LeftItems).size()))
        return;
    const std::int32_t choice = ChoiceOrderIndex(selectedRow_);
    int found = -1;
    for (int m = 0; m < matchPairs_->Count() && found < 0; ++m)
        if (matchPairs_->Items(m)->Value1 == target && matchPairs_->Items(m)->Value2 == choice)
            found = m;
    // Choosing a target again removes that pair. Other pairs of the same choice or the same target
    // stay, so a choice may have several targets and a target several choices.
    if (found >= 0) {
        matchPairs_->Delete(found);
    } else {
        TDuplexInteger *pair = matchPairs_->Add();
        pair->Value1 = target;
        pair->Value2 = choice;
    }
    // Must be taken after the pair list has changed. An empty text means the last target is gone,
    // and the row loses its picture as well.
    const QString text = MatchTargetsText(choice);
    SetRowMark(selectedRow_, text.isEmpty() ? TRowImage::None : TRowImage::KeyConformity, text);
    AnswerChange();
}

std::vector<TBrowserMenuItem> TTestBrowserEngine::pmAnswerPopup() const
{
    const TQuestion *q = QuestionAt(position_);
    if (!q || !answerPopup_)
        return {};
    // answerPopup_ is set for kinds 6 and 7 on the classic page, so what is not an order here is a
    // match.
    return q->Kind == 6 ? MakeSequenceVariants() : MakeConformityVariants();
}

void TTestBrowserEngine::actPlusChoiceExecute(bool negative)
{
    const TQuestion *q = QuestionAt(position_);
    if (!ClassicPage() || !q || q->Kind != 17 || selectedRow_ < 0 || selectedRow_ >= std::int32_t(rows_.size()))
        return;
    const TRowImage image = negative ? TRowImage::MinusChoice : TRowImage::PlusChoice;
    // The same mark given twice is taken off, while the opposite mark replaces the one there, so a
    // person never carries both.
    if (rows_[size_t(selectedRow_)].Image == image)
        SetRowMark(selectedRow_, TRowImage::None, QString());
    else
        SetRowMark(selectedRow_, image, kMarkChosen);
    AnswerChange();
}

// The right button, a double click and Insert: a peer mark on a peer question (negative
// with Ctrl), otherwise the choice action that is enabled.
void TTestBrowserEngine::RightButton(bool ctrl, bool peerBranch)
{
    if (!ClassicPage())
        return;
    AnswersActionListUpdate();
    const TQuestion *q = QuestionAt(position_);
    // A double click comes with peerBranch false, so on a peer question it goes on to the two
    // actions below, which are disabled for that kind, and marks nothing.
    if (peerBranch && q && q->Kind == 17) {
        actPlusChoiceExecute(ctrl);
        return;
    }
    if (Act(TBrowserAction::KeyOne).Enabled)
        actKeyOneExecute();
    else if (Act(TBrowserAction::KeyMany).Enabled)
        actKeyManyExecute();
}

void TTestBrowserEngine::AnswerListRightClick(bool ctrl) { RightButton(ctrl, true); }
void TTestBrowserEngine::AnswerListDblClick() { RightButton(false, false); }

void TTestBrowserEngine::AnswerListKeyDown(int key, bool ctrl)
{
    if (key == Qt::Key_Insert)
        RightButton(ctrl, true);
}

void TTestBrowserEngine::gridFreeAnswerEdited(std::int32_t row, const QString &text)
{
    if (!ClassicPage() || row < 0 || row >= gridCells_.size())
        return;
    // The text is kept even while edits are muted; what is held back is AnswerChange.
    gridCells_[row] = text;
    if (reactToEdits_)
        AnswerChange();
}

void TTestBrowserEngine::memoEssayChange(const QString &text)
{
    if (!ClassicPage())
        return;
    essayText_ = text;
    if (reactToEdits_)
        AnswerChange();
}

// The comment stays in the engine's own field here; the record is not touched and AnswerChange is
// not called.
void TTestBrowserEngine::editUserCommentsChange(const QString &text) { userComments_ = text; }

// ---- media

void TTestBrowserEngine::MediaAction(const TNVRepresentationItem *item, std::uint8_t medium)
{
    if (!ClassicPage())
        return;
    if (!HasMedium(item, medium)) {
        // Asking for the sound of an item that has none stops the sound now playing. For a picture
        // or a video nothing happens.
        if (medium == kMediumAudio)
            Sound().StopSound();
        return;
    }
    // HasMedium has ruled out null and other media, so the last branch can only be a video.
    const QString name = medium == kMediumImage   ? item->GetImageFile()
                         : medium == kMediumAudio ? item->GetAudioFile()
                                                  : item->GetVideoFile();
    const QString path = ResolveTestAttachmentPath(name, OwnerFile());
    if (path.isEmpty() || !services_)
        return;
    if (medium == kMediumImage)
        services_->ShowImageFile(path, kImageCaption);
    else if (medium == kMediumAudio)
        services_->PlayAudioFile(path);
    else
        services_->PlayVideoFile(path);
}

namespace {
const TAnswer *SelectedAnswerOf(const std::vector<TChoiceRow> &rows, std::int32_t selected)
{
    // Null for no selection and for a peer row; MediaAction takes null as an item without media.
    return selected >= 0 && selected < std::int32_t(rows.size()) ? rows[size_t(selected)].Answer : nullptr;
}
} // namespace

void TTestBrowserEngine::actShowQuestionImageExecute() { MediaAction(QuestionAt(position_), kMediumImage); }
void TTestBrowserEngine::actShowQuestionAudioExecute() { MediaAction(QuestionAt(position_), kMediumAudio); }
void TTestBrowserEngine::actShowQuestionVideoExecute() { MediaAction(QuestionAt(position_), kMediumVideo); }
void TTestBrowserEngine::actShowAnswerImageExecute() { MediaAction(SelectedAnswerOf(rows_, selectedRow_), kMediumImage); }
void TTestBrowserEngine::actShowAnswerAudioExecute() { MediaAction(SelectedAnswerOf(rows_, selectedRow_), kMediumAudio); }
void TTestBrowserEngine::actShowAnswerVideoExecute() { MediaAction(SelectedAnswerOf(rows_, selectedRow_), kMediumVideo); }

// ---- developer, help

void TTestBrowserEngine::actWWWExecute()
{
    const TDeveloper *dev = test_.Developer.get();
    if (!dev || dev->WWW.isEmpty())
        return;
    // An address written without its scheme ("www.example.ru") is a web site.
    QString address = TrimBlanks(dev->WWW);
    if (!address.contains(QStringLiteral("://")))
        address = QStringLiteral("http://") + address;
    OpenWebAddress(address);
}

void TTestBrowserEngine::actEMailExecute()
{
    const TDeveloper *dev = test_.Developer.get();
    if (!dev || dev->EMail.isEmpty())
        return;
    OpenWebAddress(QStringLiteral("mailto:") + TrimBlanks(dev->EMail));
}

void TTestBrowserEngine::actDeveloperExecute()
{
    if (services_)
        services_->ShowDeveloperCard(test_.Developer.get());
}

void TTestBrowserEngine::btnHelpClick()
{
    if (services_)
        services_->ShowHelp(kBrowserHelpContext);
}

// ---- tips

QString TTestBrowserEngine::TipCaption(std::int32_t tip) const
{
    const TQuestion *q = QuestionAt(position_);
    if (!q || tip < 0 || tip >= q->Tips->Count())
        return QString();
    const TTip *t = q->Tips->Items(tip);
    double cost = t->Cost * tipFactor_;
    // A negative zero compares equal to zero, so this replaces it by a plain one, as when a free
    // tip meets a negative factor.
    if (cost == 0)
        cost = 0; // no "-0.00"
    return t->Name + QStringLiteral(" (") + FormatNumber(cost, 2, 2) + QLatin1Char(' ') + kTipCostUnit + QLatin1Char(')');
}

std::vector<TBrowserMenuItem> TTestBrowserEngine::BuildTipsMenu() const
{
    std::vector<TBrowserMenuItem> items;
    const std::int32_t q = QuestionIndexAt(position_);
    const TQuestion *question = QuestionAt(position_);
    if (!question)
        return items;
    for (std::int32_t j = 0; j < question->Tips->Count(); ++j) {
        // A tip is known by question index and tip number, so tip 1 of question 4 is "4+1". The
        // index comes from QuestionIndexAt and not from the position shown. ShowTip writes the
        // same form, so the two must change together.
        const bool opened = openedTips_.contains(QString::number(q) + QLatin1Char('+') + QString::number(j));
        items.push_back({TipCaption(j), j, false, !opened});
    }
    return items;
}

void TTestBrowserEngine::ShowTip(std::int32_t tip)
{
    const std::int32_t q = QuestionIndexAt(position_);
    TQuestion *question = QuestionAt(position_);
    TUserAnswer *r = CurrentRecord();
    // Each page has its own tips menu, and a tip opens only while the menu of the page in use is
    // visible.
    const TActionState &menu = Act(Compact() ? TBrowserAction::TipsMenu2 : TBrowserAction::TipsMenu);
    if (!question || !r || !menu.Visible || tip < 0 || tip >= question->Tips->Count())
        return;
    const QString entry = QString::number(q) + QLatin1Char('+') + QString::number(tip);
    if (openedTips_.contains(entry))
        return; // its menu item is disabled
    // The tip is entered in the list and the record before its window opens, so it counts as used
    // even when there are no services to show it.
    openedTips_.append(entry);
    QStringList used;
    // The record is rebuilt from the opened tips in rising tip order: opening tip 2 and then tip 0
    // stores "0;2".
    for (std::int32_t j = 0; j < question->Tips->Count(); ++j)
        if (openedTips_.contains(QString::number(q) + QLatin1Char('+') + QString::number(j)))
            used.append(QString::number(j));
    r->UsedTips = used.join(QLatin1Char(';'));
    TTip *t = question->Tips->Items(tip);
    if (services_)
        services_->ShowRepresentation(t, t->Name, OwnerFile(), TestsFolder());
}

} // namespace quorvina
