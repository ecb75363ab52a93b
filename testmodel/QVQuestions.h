#pragma once
// The content records of a test: the questions (TQuestion), the test's one shared list of
// answers (TAnswer), from which every question picks its options by index, the tips of a
// question (TTip), the answer key of a question (TNVKey) and the sections (TSection) that
// group questions for selection. They belong to the QVTypes family of records.
//
// The agent only reads these records from a test file, but every record also has the
// writing half of its stream form (one StreamFields for both directions), which fixes the
// layout. Enumerations and small counters held as one byte are written as 32-bit integers
// and read back into their low byte.
//
// Index lists (AnswerList, LeftItems, QuestionList) are decimal integers joined by ";";
// their words are the maximal runs of characters other than ";" (an empty run between two
// ";" is no word), counted and numbered from the left.
//
// Option position: the 0-based place of an answer index inside a question's AnswerList.
// Keys speak in option positions.

#include "foundation/UCommonTypes.h"
#include "foundation/UCommonValues.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace quorvina {

class TNVStreamIO;
class TQuestion;

// The kind of a question and of the answer given to it (one byte):
//   0, 1, 4  one choice among the options           key: AnswerIndex
//   2        one choice on a three-point scale      key: AnswerIndex
//   3        one choice on a five-point scale       key: AnswerIndex
//   5        several choices                        key: Pairs, Value1 = option position
//   6        order of all options                   key: Pairs, Value1 = option position,
//                                                        Value2 = place in the right order
//   7        matching options to the left items     key: Pairs, Value1 = left item position,
//                                                        Value2 = option position
//   8        one free text                          key: Limit
//   9        several free texts                     key: Limits
//   10       several free texts in a fixed order    key: Limits, in order
//   11       essay rated by an expert, 12 drawing, 13 to 16 no answer form,
//   17       peer rating                            no key
using TQuestionKind = std::uint8_t;

// The answer key of one question; owned by it.
//
// Stream form: KeyKind as an integer, then by KeyKind:
//   0         nothing, not even the end byte (the key is four bytes long)
//   1         AnswerIndex, end byte
//   2 to 4    Pairs, end byte
//   5 to 11   Limit, end byte
//   12 to 18  Limit, Limits, end byte
//   19 and up end byte only
// A key of kind 1 read with an AnswerIndex below -1 becomes a key of kind 0 (the index
// and the end byte are still consumed).
class TNVKey : public TNorvaneCollectionItem {
public:
    explicit TNVKey(TNorvaneCollection *collection = nullptr);
    ~TNVKey() override;

    std::uint8_t KeyKind = 0;   // which parts are present; 0 = the question has no key
    TQuestion *Question = nullptr; // the owning question; not written, not copied
    std::int32_t AnswerIndex = -1; // kind 1: option position of the right option
    std::unique_ptr<TNVCollection<TDuplexInteger>> Pairs; // kinds 2 to 4
    std::unique_ptr<TNVLimit> Limit;                      // kinds 5 to 18: the main criterion
    std::unique_ptr<TNVCollection<TNVLimit>> Limits;      // kinds 12 to 18: further criteria

    // KeyKind, AnswerIndex, then Pairs, Limit and Limits each by its own Assign.
    void Assign(const TNorvaneCollectionItem *source) override;
    // KeyKind, AnswerIndex, Pairs, Limit and Limits equal.
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// One answer of the test's shared answer list; the representation part is its text and
// media. Ident, AnswerKind and Value are carried, not interpreted.
//
// Stream form: the representation form (with its end byte), Ident (short), AnswerKind
// (integer), Value (float), end byte.
class TAnswer : public TNVRepresentationItem {
public:
    explicit TAnswer(TNorvaneCollection *collection = nullptr);

    QString Ident;                 // "Неопределенный": an identifier not yet assigned
    std::uint8_t AnswerKind = 1;
    double Value = 0.0;

    // The representation part, AnswerKind and Value (not Ident).
    void Assign(const TNorvaneCollectionItem *source) override;
    // The representation part only.
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// A hint the tested person may open during a question at a cost.
//
// Stream form: the representation form, TipFlag (byte), Name (short), Cost (float), end byte.
class TTip : public TNVRepresentationItem {
public:
    // Name becomes "Совет #" followed by the tip's index in the collection plus one
    // ("Совет #0" for a tip outside a collection).
    explicit TTip(TNorvaneCollection *collection = nullptr);

    std::uint8_t TipFlag = 1; // carried and compared, not interpreted
    QString Name;             // the caption in the Tips menu
    double Cost = 1.0;        // multiplied by the score system's tip-use points

    // The representation part, TipFlag, Name and Cost.
    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// A question; the representation part is its text and media.
//
// Stream form: the representation form; Ident (short), Kind (integer), Weight (float),
// AnswerList (long), QuestionFlag (byte), HasTimeLimit (byte), TimeLimit (integer, only
// when HasTimeLimit), LeftItems (long), the key, the feedback item, the tips; byte 1;
// HasIntro (byte) and, only when HasIntro, Intro, IntroUntilDate (byte), IntroDate
// (date-time), IntroAutoClose (byte), IntroAutoCloseTime (date-time); end byte 0.
// An older form that ends with 0 right after the tips leaves the introduction fields as
// they were.
class TQuestion : public TNVRepresentationItem {
public:
    // The defaults below; the key (pointing back here), the feedback item, the tip
    // collection and the introduction text (text type 2) are created.
    explicit TQuestion(TNorvaneCollection *collection = nullptr);
    ~TQuestion() override;

    QString Ident;               // "Неопределенный"; not interpreted
    TQuestionKind Kind = 0;
    double Weight = 1.0;         // factor of the question's points
    QString AnswerList;          // the options: indices of the test's answers, ";"-separated
    bool QuestionFlag = false;   // carried and compared, not interpreted
    bool HasTimeLimit = false;
    std::int32_t TimeLimit = 0;  // seconds; written only when HasTimeLimit
    QString LeftItems;           // matching: indices of the test's answers of the left column
    std::unique_ptr<TNVKey> Key;
    std::unique_ptr<TNVRepresentationItem> Feedback; // shown after a wrong answer
    std::unique_ptr<TNVCollection<TTip>> Tips;
    bool HasIntro = false;       // an introduction window is shown before the question
    std::unique_ptr<TNorvaneTextData> Intro; // written only when HasIntro
    bool IntroUntilDate = false; // the introduction is shown only before IntroDate
    TDateTime IntroDate;         // today at midnight when created (TQuestionDayScope)
    bool IntroAutoClose = false; // the introduction window closes by itself
    TDateTime IntroAutoCloseTime; // its time of day: the seconds before it closes

    // The representation part, Kind, Weight, AnswerList, QuestionFlag, HasTimeLimit,
    // TimeLimit, LeftItems, Key, Feedback, Tips, Intro, HasIntro, IntroUntilDate, IntroDate,
    // IntroAutoClose, IntroAutoCloseTime (not Ident).
    void Assign(const TNorvaneCollectionItem *source) override;
    // The representation part, Kind, AnswerList, LeftItems, QuestionFlag, HasTimeLimit,
    // TimeLimit, Key, Feedback and Tips (not Ident, Weight or the introduction).
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;

    // The option position of a test answer: -1 for answerIndex -1; else the 0-based place
    // of the first word of AnswerList equal to answerIndex (a word that is not a valid
    // integer counts as -1); -1 when none is.
    std::int32_t IndexOfAnswer(std::int32_t answerIndex) const;
};

// The day a question made now takes as its IntroDate. While a TQuestionDayScope lives (a
// test file being read), every question made takes the day the scope holds, so a load
// reads the clock once instead of once a question; without one, the clock gives the day.
class TQuestionDayScope {
public:
    explicit TQuestionDayScope(TDateTime today);
    ~TQuestionDayScope();
    TQuestionDayScope(const TQuestionDayScope &) = delete;
    TQuestionDayScope &operator=(const TQuestionDayScope &) = delete;

    // The day of the innermost scope, else today by the clock (at midnight).
    static TDateTime Today();

private:
    TQuestionDayScope *outer_;
    TDateTime today_;
};

// A group of questions for selection.
//
// Stream form: Name (short), Description (long, written after JoinWrappedLines; the
// field itself is not changed), QuestionList (long), UseAll (byte), DrawCount (integer),
// end byte.
class TSection : public TNorvaneCollectionItem {
public:
    explicit TSection(TNorvaneCollection *collection = nullptr);

    QString Name;
    QString Description;
    QString QuestionList;                 // indices of the test's questions, ";"-separated
    bool UseAll = true;                   // every listed question is used
    std::int32_t DrawCount = 2147483647;  // otherwise the number of questions drawn

    // All five fields.
    void Assign(const TNorvaneCollectionItem *source) override;
    // Name and QuestionList.
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// The test model's comparison of two collections: same number of items, same item class,
// and every item of a IsEqual to the item of b at the same index (stopping at the first
// difference). Both collections must exist; a missing one gives false.
bool CompareTestItemCollections(const TNorvaneCollection *a, const TNorvaneCollection *b);

} // namespace quorvina
