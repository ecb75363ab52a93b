/*
 * Copies, compares and streams the questions, answers, tips, keys and sections of a test. Assign
 * and IsEqual first narrow the other item with dynamic_cast, and StreamFields runs one sequence of
 * calls for both reading and writing, so the order of those calls is the stored layout. A question
 * passes each of these operations on to its key, feedback and tips. The day given to a new
 * question comes from a file-wide pointer that TQuestionDayScope objects set and restore.
 */
#include "testmodel/QVQuestions.h"

#include "foundation/NVClock.h"
#include "foundation/NVStreamIO.h"
#include "foundation/UCommonFuncs.h"

#include <QStringView>

namespace quorvina {

namespace {

// The program's placeholder for an identifier not yet assigned.
const QString UndefinedIdentText = QStringLiteral("Неопределенный");

// The text type of a new introduction: a formatted document.
constexpr std::uint8_t IntroTextType = 2;

// A word of an index list as an integer; a word that is not a valid integer counts as -1.
std::int32_t IndexWordValue(QStringView word) { return IndexWordNumber(word).value_or(-1); }

// Head of a chain of nested scopes linked through outer_; null when no scope lives, and then the
// clock is asked.
TQuestionDayScope *g_dayScope = nullptr;

} // namespace

// Only the day number is kept, so a time of day in the argument is dropped. The previous head is
// saved in outer_ before the body replaces it.
TQuestionDayScope::TQuestionDayScope(TDateTime today) : outer_(g_dayScope), today_(double(today.DayNumber()))
{
    g_dayScope = this;
}

// Puts the enclosing scope back. Scopes must end in the reverse order of their creation, as local
// variables do; otherwise the pointer would be left on a scope that no longer exists.
TQuestionDayScope::~TQuestionDayScope() { g_dayScope = outer_; }

TDateTime TQuestionDayScope::Today()
{
    return g_dayScope ? g_dayScope->today_ : TDateTime(double(Clock().Now().DayNumber()));
}

// Items are paired by index, so the same items in another order compare unequal. Two empty
// collections of one item class are equal, while two missing ones are not.
bool CompareTestItemCollections(const TNorvaneCollection *a, const TNorvaneCollection *b)
{
    if (!a || !b)
        return false;
    if (a->Count() != b->Count() || a->ItemClass() != b->ItemClass())
        return false;
    for (int i = 0; i < a->Count(); ++i)
        if (!a->Item(i)->IsEqual(b->Item(i)))
            return false;
    return true;
}

// ---- TNVKey

TNVKey::TNVKey(TNorvaneCollection *collection)
    : TNorvaneCollectionItem(collection), Pairs(std::make_unique<TNVCollection<TDuplexInteger>>()),
      Limit(std::make_unique<TNVLimit>()), Limits(std::make_unique<TNVCollection<TNVLimit>>())
{
}

TNVKey::~TNVKey() = default;

void TNVKey::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TNVKey *>(source);
    // dynamic_cast gives null for a null source as well as for an item of another type, so this
    // one test covers both; the key then stays as it was.
    if (!s || s == this)
        return;
    KeyKind = s->KeyKind;
    AnswerIndex = s->AnswerIndex;
    // A part the source lacks leaves the part here untouched instead of clearing it.
    if (s->Pairs)
        Pairs->Assign(*s->Pairs);
    if (s->Limit)
        Limit->Assign(s->Limit.get());
    if (s->Limits)
        Limits->Assign(*s->Limits);
}

bool TNVKey::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TNVKey *>(other);
    if (!o)
        return false;
    // Pairs and Limits may be missing and then compare unequal, but Limit is dereferenced and must
    // exist in this key.
    return KeyKind == o->KeyKind && AnswerIndex == o->AnswerIndex &&
           CompareTestItemCollections(Pairs.get(), o->Pairs.get()) && Limit->IsEqual(o->Limit.get()) &&
           CompareTestItemCollections(Limits.get(), o->Limits.get());
}

void TNVKey::StreamFields(TNVStreamIO &io)
{
    // Must come first: when reading, the tests below already use the value just read to decide
    // which parts follow. Parts that the kind leaves out keep what they held before.
    io.ByteAsInteger(KeyKind);
    if (KeyKind == 0)
        return; // no key: nothing follows, not even the end byte
    if (KeyKind == 1) {
        io.Integer(AnswerIndex);
    } else if (KeyKind >= 2 && KeyKind <= 4) {
        io.Collection(Pairs.get());
    } else if (KeyKind >= 5 && KeyKind <= 18) {
        io.Part(*Limit);
        if (KeyKind >= 12)
            io.Collection(Limits.get());
    }
    // Comes before the kind can be reset, so the stream stands behind the whole key in either
    // case. A stored index of -1 keeps kind 1; -2 gives kind 0.
    io.End();
    // A stored index below -1 marks a key that is not there.
    if (io.Reading() && KeyKind == 1 && AnswerIndex < -1)
        KeyKind = 0;
}

// ---- TAnswer

TAnswer::TAnswer(TNorvaneCollection *collection) : TNVRepresentationItem(collection), Ident(UndefinedIdentText) {}

void TAnswer::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TAnswer *>(source);
    if (!s || s == this)
        return;
    TNVRepresentationItem::Assign(s);
    AnswerKind = s->AnswerKind;
    Value = s->Value;
}

bool TAnswer::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TAnswer *>(other);
    return o && TNVRepresentationItem::IsEqual(o);
}

void TAnswer::StreamFields(TNVStreamIO &io)
{
    TNVRepresentationItem::StreamFields(io);
    io.Short(Ident);
    io.ByteAsInteger(AnswerKind);
    io.Float(Value);
    io.End();
}

// ---- TTip

TTip::TTip(TNorvaneCollection *collection)
    : TNVRepresentationItem(collection), Name(QStringLiteral("Совет #") + QString::number(Index() + 1))
{
}

void TTip::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TTip *>(source);
    if (!s || s == this)
        return;
    TNVRepresentationItem::Assign(s);
    TipFlag = s->TipFlag;
    Name = s->Name;
    Cost = s->Cost;
}

bool TTip::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TTip *>(other);
    return o && TNVRepresentationItem::IsEqual(o) && TipFlag == o->TipFlag && Name == o->Name && Cost == o->Cost;
}

void TTip::StreamFields(TNVStreamIO &io)
{
    TNVRepresentationItem::StreamFields(io);
    // One byte here, unlike AnswerKind of an answer, which goes through ByteAsInteger; exchanging
    // the two calls would shift everything read after it.
    io.Byte(TipFlag);
    io.Short(Name);
    io.Float(Cost);
    io.End();
}

// ---- TQuestion

TQuestion::TQuestion(TNorvaneCollection *collection)
    : TNVRepresentationItem(collection), Ident(UndefinedIdentText), Key(std::make_unique<TNVKey>()),
      Feedback(std::make_unique<TNVRepresentationItem>()), Tips(std::make_unique<TNVCollection<TTip>>()),
      Intro(std::make_unique<TNorvaneTextData>()), IntroDate(TQuestionDayScope::Today())
{
    // The key is owned by this question, so the back pointer stays valid as long as the key
    // remains here.
    Key->Question = this;
    Intro->TextType = IntroTextType;
}

TQuestion::~TQuestion() = default;

void TQuestion::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TQuestion *>(source);
    if (!s || s == this)
        return;
    TNVRepresentationItem::Assign(s);
    Kind = s->Kind;
    Weight = s->Weight;
    AnswerList = s->AnswerList;
    QuestionFlag = s->QuestionFlag;
    HasTimeLimit = s->HasTimeLimit;
    TimeLimit = s->TimeLimit;
    LeftItems = s->LeftItems;
    // The contents are copied into the existing key instead of replacing the object, so
    // Key->Question still points to this question.
    if (s->Key)
        Key->Assign(s->Key.get());
    if (s->Feedback)
        Feedback->Assign(s->Feedback.get());
    if (s->Tips)
        Tips->Assign(*s->Tips);
    // Copied even when HasIntro is false, so a text that is currently switched off is kept in the
    // copy.
    if (s->Intro)
        Intro->Assign(s->Intro.get());
    HasIntro = s->HasIntro;
    IntroUntilDate = s->IntroUntilDate;
    IntroDate = s->IntroDate;
    IntroAutoClose = s->IntroAutoClose;
    IntroAutoCloseTime = s->IntroAutoCloseTime;
}

bool TQuestion::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TQuestion *>(other);
    if (!o || !TNVRepresentationItem::IsEqual(o))
        return false;
    // The plain fields come first, so a difference there ends the comparison before the nested
    // records are visited. The lists are compared as text: "1;2" and "1;;2" differ although they
    // hold the same words.
    return Kind == o->Kind && AnswerList == o->AnswerList && LeftItems == o->LeftItems &&
           QuestionFlag == o->QuestionFlag && HasTimeLimit == o->HasTimeLimit && TimeLimit == o->TimeLimit &&
           Key->IsEqual(o->Key.get()) && Feedback->IsEqual(o->Feedback.get()) &&
           CompareTestItemCollections(Tips.get(), o->Tips.get());
}

void TQuestion::StreamFields(TNVStreamIO &io)
{
    TNVRepresentationItem::StreamFields(io);
    io.Short(Ident);
    io.ByteAsInteger(Kind);
    io.Float(Weight);
    io.Long(AnswerList);
    io.Boolean(QuestionFlag);
    io.Boolean(HasTimeLimit);
    // The flag has just been streamed, so it governs reading too. When it is false, TimeLimit is
    // not in the stream and keeps its earlier value.
    if (HasTimeLimit)
        io.Integer(TimeLimit);
    io.Long(LeftItems);
    io.Part(*Key);
    io.Part(*Feedback);
    io.Collection(Tips.get());
    // In the older form the byte read here is already the closing 0, which is why End is called
    // only inside this branch.
    if (io.NextBlock()) {
        io.Boolean(HasIntro);
        if (HasIntro) {
            io.Part(*Intro);
            io.Boolean(IntroUntilDate);
            io.DateTime(IntroDate);
            io.Boolean(IntroAutoClose);
            io.DateTime(IntroAutoCloseTime);
        }
        io.End();
    }
}

std::int32_t TQuestion::IndexOfAnswer(std::int32_t answerIndex) const
{
    // Without this early return, -1 would match the first word that is not a valid integer,
    // because such words also count as -1.
    if (answerIndex == -1)
        return -1;
    std::int32_t position = 0;
    std::int32_t found = -1;
    ForEachIndexWord(AnswerList, [&](QStringView word) {
        // Only the first match is kept: in "5;8;5" answer 5 gives 0. Positions count words, not
        // separators, so in "12;7;;30" answer 30 gives 2.
        if (found < 0 && IndexWordValue(word) == answerIndex)
            found = position;
        ++position;
    });
    return found;
}

// ---- TSection

TSection::TSection(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

void TSection::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TSection *>(source);
    if (!s || s == this)
        return;
    Name = s->Name;
    Description = s->Description;
    QuestionList = s->QuestionList;
    UseAll = s->UseAll;
    DrawCount = s->DrawCount;
}

bool TSection::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TSection *>(other);
    return o && Name == o->Name && QuestionList == o->QuestionList;
}

void TSection::StreamFields(TNVStreamIO &io)
{
    io.Short(Name);
    // The joining happens on a local copy and only when writing. Reading takes the text as stored,
    // so a description with wrapped lines comes back joined after a round trip.
    if (io.Writing()) {
        QString joined = JoinWrappedLines(Description);
        io.Long(joined);
    } else {
        io.Long(Description);
    }
    io.Long(QuestionList);
    io.Boolean(UseAll);
    io.Integer(DrawCount);
    io.End();
}

} // namespace quorvina
