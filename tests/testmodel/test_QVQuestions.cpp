// The question content records: the byte layouts of keys, answers, tips, questions and
// sections (written and read back, older forms, fields written only under their flag),
// what IsEqual compares and leaves out, deep copies by Assign, defaults fixed at
// creation, and the option position of a test answer.

#include <gtest/gtest.h>

#include "foundation/NVStream.h"
#include "foundation/UCommonValues.h"
#include "testmodel/QVQuestions.h"
#include "tests/support/StreamFixture.h"
#include "tests/support/TestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// ---- pieces of stream forms, as hex

// A text of type 0 with no text and no data units: type, empty long text, end; unit
// count 0; end.
const std::string kEmptyRep = "00000000 00000000 00 00000000 00 ";
// A text of type 0 holding two characters, with no data units.
std::string Rep2(const char *twoCharsHex) { return "00000000 02000000 " + std::string(twoCharsHex) + " 00 00000000 00 "; }
// A text criterion "ab": kind 1, condition 3, text, match mode 0, not case sensitive,
// whole text, no synonyms, end.
const std::string kLimitAb = "01000000 03000000 02 6162 00000000 00 01 00000000 00 ";

// Doubles are stored as eight bytes, lowest first. 1.0 is 3FF0000000000000 in IEEE 754, so its
// last two bytes in the stream are F0 3F.
const std::string kOne = "000000000000F03F ";     // 1.0
const std::string kTwoAndHalf = "0000000000000440 "; // 2.5
const std::string kHalf = "000000000000E03F ";    // 0.5
const std::string kQuarter = "000000000000D03F ";  // 0.25
// 45000.0 is 40E5F90000000000, written backwards byte by byte. It equals kToday, the day a new
// question takes from the scripted clock.
const std::string kDay45000 = "0000000000F9E540 "; // 45000.0

// The scripted clock's day: 45000.5 is noon, so a new question's IntroDate is 45000.0.
constexpr double kToday = 45000.0;

// The layouts are joined from std::string pieces, while FromHex takes a C string. The blanks in
// them only separate the fields for the reader.
QByteArray Hex(const std::string &hex) { return FromHex(hex.c_str()); }

// Plain type-0 texts everywhere, so the representation parts stay short in the layouts.
void MakePlain(TNorvaneTextData &text) { text.TextType = 0; }
// Chosen over the general overload when the record is a TQuestion, so its feedback becomes plain
// too. Intro keeps its creation type 2, and tips added later are not covered; a case that needs
// them plain must call MakePlain on them itself.
void MakePlain(TQuestion &q)
{
    q.TextType = 0;
    q.Feedback->TextType = 0;
}

// Sets the three fields that open kLimitAb: kind 1, condition 3 and the text. The rest of that
// form relies on the values a new limit has, so a change to those defaults breaks the key cases
// that use it.
TNVLimit *SetText(TNVLimit *limit, const QString &text)
{
    limit->Kind = 1;
    limit->Condition = 3;
    limit->Text = text;
    return limit;
}

// ---- the table of byte layouts

struct TLayoutCase {
    // Becomes the suffix of the GoogleTest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *Name;
    // The complete record and nothing after it; the test appends its own marker byte.
    std::string Hex;
    // True for a form the agent writes: the record built by Setup is written and must give
    // exactly these bytes. False for a form that only older or odd files hold.
    bool WrittenByAgent = true;
    // True when the record read back IsEqual to the one written.
    bool ReadsBackEqual = true;
    // Makes a new record on each call. The test needs two separate ones, one to write and one to
    // read into, so that nothing set up for writing can show up in the reading checks.
    std::function<std::unique_ptr<TNorvaneCollectionItem>()> Fresh;
    std::function<void(TNorvaneCollectionItem &)> Setup;
    std::function<void(const TNorvaneCollectionItem &)> Check;
};

// Hides the record type T behind functions on the common base, so keys, answers, tips, questions
// and sections fit in one table. The static_casts hold because setup and check only receive
// records made by the same case's Fresh, which are of type T.
template <class T>
TLayoutCase Case(const char *name, std::string hex, std::function<void(T &)> setup, std::function<void(const T &)> check,
                 bool writtenByAgent = true, bool readsBackEqual = true)
{
    TLayoutCase c;
    c.Name = name;
    c.Hex = std::move(hex);
    c.WrittenByAgent = writtenByAgent;
    c.ReadsBackEqual = readsBackEqual;
    c.Fresh = [] {
        auto record = std::make_unique<T>();
        // Decided at compile time because T need not be a text record; for one that is not, the
        // MakePlain call would not compile.
        if constexpr (std::is_base_of_v<TNorvaneTextData, T>)
            MakePlain(*record);
        return std::unique_ptr<TNorvaneCollectionItem>(std::move(record));
    };
    c.Setup = [setup](TNorvaneCollectionItem &r) {
        // A case may pass nullptr for setup or check. Calling an empty std::function throws, hence
        // the test before the call.
        if (setup)
            setup(static_cast<T &>(r));
    };
    c.Check = [check](const TNorvaneCollectionItem &r) {
        if (check)
            check(static_cast<const T &>(r));
    };
    return c;
}

// The question form up to its key: question text, Ident "Q", Kind 1, Weight 1.0, options
// "0;1", flag 0, no time limit, no left items.
const std::string kQuestionHead = kEmptyRep + "01 51  01000000 " + kOne + "03000000 303B31  00  00  00000000 ";
// After the key: an empty feedback and no tips.
const std::string kQuestionTail = kEmptyRep + "00000000 ";

// Sets only what differs from a new question in kQuestionHead. The weight 1.0, the zero flags and
// the empty left items in those bytes come from creation. Ident is stored with a one-byte length
// (01 51), the option list with a four-byte one (03000000 303B31).
void BasicQuestion(TQuestion &q)
{
    q.Ident = QStringLiteral("Q");
    q.Kind = 1;
    q.AnswerList = QStringLiteral("0;1");
}

std::vector<TLayoutCase> LayoutCases()
{
    std::vector<TLayoutCase> cases;

    // --- keys
    cases.push_back(Case<TNVKey>("KeyKind0_OnlyItsKind", "00000000", nullptr,
                                 [](const TNVKey &k) { EXPECT_EQ(k.KeyKind, 0); }));
    // Integers are four bytes, lowest first: kind 1, then index 2, then the end byte. A kind 0
    // key, by contrast, has neither index nor end byte.
    cases.push_back(Case<TNVKey>(
        "KeyKind1_Index", "01000000 02000000 00",
        [](TNVKey &k) {
            k.KeyKind = 1;
            k.AnswerIndex = 2;
        },
        [](const TNVKey &k) {
            EXPECT_EQ(k.KeyKind, 1);
            EXPECT_EQ(k.AnswerIndex, 2);
        }));
    // FFFFFFFF is -1, the index a new key already has, so the setup only sets the kind. This is
    // the lowest index tested that keeps the key at kind 1.
    cases.push_back(Case<TNVKey>(
        "KeyKind1_IndexMinusOneStaysKind1", "01000000 FFFFFFFF 00", [](TNVKey &k) { k.KeyKind = 1; },
        [](const TNVKey &k) {
            EXPECT_EQ(k.KeyKind, 1);
            EXPECT_EQ(k.AnswerIndex, -1);
        }));
    // FBFFFFFF is -5. The index and the end byte are still consumed, as the marker check proves,
    // but the key ends up with kind 0.
    cases.push_back(Case<TNVKey>("KeyKind1_IndexMinusFiveReadsAsKind0", "01000000 FBFFFFFF 00", nullptr,
                                 [](const TNVKey &k) { EXPECT_EQ(k.KeyKind, 0); }, false));
    // -2 is the value next to the accepted -1, which pins the limit between a kept and a dropped
    // key.
    cases.push_back(Case<TNVKey>("KeyKind1_IndexMinusTwoReadsAsKind0", "01000000 FEFFFFFF 00", nullptr,
                                 [](const TNVKey &k) { EXPECT_EQ(k.KeyKind, 0); }, false));
    // 01010000 is 257. Its low byte is 1, so it is read as kind 1 and the index follows as usual.
    cases.push_back(Case<TNVKey>(
        "KeyKind_LowByteOfTheInteger", "01010000 02000000 00", nullptr,
        [](const TNVKey &k) {
            EXPECT_EQ(k.KeyKind, 1);
            EXPECT_EQ(k.AnswerIndex, 2);
        },
        false));
    // 256 has low byte 0, so it counts as kind 0 and the record ends right there. Looking for an
    // end byte would swallow the marker.
    cases.push_back(Case<TNVKey>("KeyKind256_LowByte0_EndsAfterKind", "00010000", nullptr,
                                 [](const TNVKey &k) { EXPECT_EQ(k.KeyKind, 0); }, false));
    // After the kind come the number of pairs, here 1, and the pair's two values, 1 and 3. The
    // bytes after them come from what the setup leaves alone, and the last one ends the key.
    cases.push_back(Case<TNVKey>(
        "KeyKind2_Pairs", "02000000 01000000 01000000 03000000 01 00 00 00",
        [](TNVKey &k) {
            k.KeyKind = 2;
            auto *p = k.Pairs->Add();
            p->Value1 = 1;
            p->Value2 = 3;
        },
        [](const TNVKey &k) {
            ASSERT_EQ(k.Pairs->Count(), 1);
            EXPECT_EQ(k.Pairs->Items(0)->Value1, 1);
            EXPECT_EQ(k.Pairs->Items(0)->Value2, 3);
        }));
    // An empty pair list is still written as a count of 0, so the form is longer than that of a
    // key with only an end byte.
    cases.push_back(Case<TNVKey>("KeyKind4_EmptyPairs", "04000000 00000000 00", [](TNVKey &k) { k.KeyKind = 4; },
                                 [](const TNVKey &k) { EXPECT_EQ(k.KeyKind, 4); }));
    cases.push_back(Case<TNVKey>(
        "KeyKind5_Limit", "05000000 " + kLimitAb + "00",
        [](TNVKey &k) {
            k.KeyKind = 5;
            SetText(k.Limit.get(), QStringLiteral("ab"));
        },
        [](const TNVKey &k) { EXPECT_EQ(k.Limit->Text, QStringLiteral("ab")); }));
    // The added limit is dropped on writing, so the key read back has an empty list and is not
    // equal to the one written. That is why the last argument is false.
    cases.push_back(Case<TNVKey>(
        "KeyKind11_LimitOnly", "0B000000 " + kLimitAb + "00",
        [](TNVKey &k) {
            k.KeyKind = 11;
            SetText(k.Limit.get(), QStringLiteral("ab"));
            k.Limits->Add(); // not part of a kind-11 key's form
        },
        [](const TNVKey &k) {
            EXPECT_EQ(k.Limit->Text, QStringLiteral("ab"));
            EXPECT_EQ(k.Limits->Count(), 0);
        },
        true, false));
    // After the single limit comes a list with its count. The one entry has kind 0 and takes only
    // its four kind bytes, so the tail reads count 1, kind 0, end.
    cases.push_back(Case<TNVKey>(
        "KeyKind12_LimitAndLimits", "0C000000 " + kLimitAb + "01000000 00000000 00",
        [](TNVKey &k) {
            k.KeyKind = 12;
            SetText(k.Limit.get(), QStringLiteral("ab"));
            k.Limits->Add()->Kind = 0;
        },
        [](const TNVKey &k) {
            EXPECT_EQ(k.Limit->Text, QStringLiteral("ab"));
            ASSERT_EQ(k.Limits->Count(), 1);
            EXPECT_EQ(k.Limits->Items(0)->Kind, 0);
        }));
    // 12000000 is kind 18. It has the same form as kind 12, and the empty list is still written as
    // a count of 0.
    cases.push_back(Case<TNVKey>(
        "KeyKind18_LimitAndNoLimits", "12000000 " + kLimitAb + "00000000 00",
        [](TNVKey &k) {
            k.KeyKind = 18;
            SetText(k.Limit.get(), QStringLiteral("ab"));
        },
        [](const TNVKey &k) { EXPECT_EQ(k.KeyKind, 18); }));
    cases.push_back(Case<TNVKey>("KeyKind19_EndByteOnly", "13000000 00", [](TNVKey &k) { k.KeyKind = 19; },
                                 [](const TNVKey &k) { EXPECT_EQ(k.KeyKind, 19); }));
    // Whatever else the key holds is left out for this kind and returns to its creation values on
    // reading. IsEqual compares the index, the pairs and the limits whatever the kind, so the two
    // keys differ.
    cases.push_back(Case<TNVKey>(
        "KeyKind25_EndByteOnly", "19000000 00",
        [](TNVKey &k) {
            k.KeyKind = 25;
            k.AnswerIndex = 4;   // not part of the form
            k.Pairs->Add();      // nor these
            k.Limits->Add();
        },
        [](const TNVKey &k) {
            EXPECT_EQ(k.KeyKind, 25);
            EXPECT_EQ(k.AnswerIndex, -1);
            EXPECT_EQ(k.Pairs->Count(), 0);
            EXPECT_EQ(k.Limits->Count(), 0);
        },
        true, false));

    // --- answers
    cases.push_back(Case<TAnswer>(
        "AnswerDefaults", kEmptyRep + "0E CDE5EEEFF0E5E4E5EBE5EDEDFBE9 01000000 0000000000000000 00", nullptr,
        [](const TAnswer &a) {
            // The default name is stored one byte per character in Windows-1251: the length 0E is
            // 14, followed by the 14 letters from CD for Н to E9 for й.
            EXPECT_EQ(a.Ident, QStringLiteral("Неопределенный"));
            EXPECT_EQ(a.AnswerKind, 1);
            EXPECT_EQ(a.Value, 0.0);
        }));
    // The identifier has a one-byte length, 02 4131 for "A1"; the kind is a four-byte integer and
    // the value a double. All four fields differ from their defaults, so a field that is not read
    // shows up.
    cases.push_back(Case<TAnswer>(
        "AnswerFields", Rep2("6F6B") + "02 4131 03000000 " + kTwoAndHalf + "00",
        [](TAnswer &a) {
            a.Text = QStringLiteral("ok");
            a.Ident = QStringLiteral("A1");
            a.AnswerKind = 3;
            a.Value = 2.5;
        },
        [](const TAnswer &a) {
            EXPECT_EQ(a.Text, QStringLiteral("ok"));
            EXPECT_EQ(a.Ident, QStringLiteral("A1"));
            EXPECT_EQ(a.AnswerKind, 3);
            EXPECT_EQ(a.Value, 2.5);
        }));

    // --- tips
    cases.push_back(Case<TTip>(
        "TipFields", kEmptyRep + "00 08 D1EEE2E5F2202331 " + kHalf + "00",
        [](TTip &t) {
            // A new tip has flag 1 and cost 1.0, so 0 and 0.5 can only come from the stream.
            t.TipFlag = 0;
            t.Name = QStringLiteral("Совет #1");
            t.Cost = 0.5;
        },
        [](const TTip &t) {
            EXPECT_EQ(t.TipFlag, 0);
            EXPECT_EQ(t.Name, QStringLiteral("Совет #1"));
            EXPECT_EQ(t.Cost, 0.5);
        }));

    // --- questions
    cases.push_back(Case<TQuestion>(
        "QuestionWithoutIntro", kQuestionHead + "00000000 " + kQuestionTail + "01 00 00", BasicQuestion,
        [](const TQuestion &q) {
            EXPECT_EQ(q.Ident, QStringLiteral("Q"));
            EXPECT_EQ(q.Kind, 1);
            EXPECT_EQ(q.AnswerList, QStringLiteral("0;1"));
            EXPECT_FALSE(q.HasIntro);
            // The back pointer is not in the bytes. It has to point at the question being read
            // into, not at the one that was written.
            EXPECT_EQ(q.Key->Question, &q);
        }));
    // The flag byte is 0 and no integer follows it, so the 99 is lost. The reader leaves 0, and
    // since IsEqual compares TimeLimit, the two questions differ.
    cases.push_back(Case<TQuestion>(
        "QuestionNoTimeLimit_LimitNotWritten", kQuestionHead + "00000000 " + kQuestionTail + "01 00 00",
        [](TQuestion &q) {
            BasicQuestion(q);
            q.TimeLimit = 99;
        },
        [](const TQuestion &q) { EXPECT_EQ(q.TimeLimit, 0); }, true, false));
    // The tail 01 00 00 is the mark of the newer block, HasIntro off and the end byte, so none of
    // the introduction values set here is stored. The records still compare equal because IsEqual
    // leaves the introduction out.
    cases.push_back(Case<TQuestion>(
        "QuestionIntroOff_IntroFieldsNotWritten", kQuestionHead + "00000000 " + kQuestionTail + "01 00 00",
        [](TQuestion &q) {
            BasicQuestion(q);
            q.Intro->Text = QStringLiteral("hi");
            q.IntroUntilDate = true;
            q.IntroDate = TDateTime(1.0);
            q.IntroAutoClose = true;
            q.IntroAutoCloseTime = TDateTime(0.25);
        },
        [](const TQuestion &q) {
            EXPECT_TRUE(q.Intro->Text.isEmpty());
            EXPECT_FALSE(q.IntroUntilDate);
            // The date set to 1.0 was not written, so the new question keeps the day it took from
            // the scripted clock at creation.
            EXPECT_EQ(q.IntroDate.Value, kToday);
            EXPECT_FALSE(q.IntroAutoClose);
            EXPECT_EQ(q.IntroAutoCloseTime.Value, 0.0);
        }));
    // A 0 straight after the tips, where the newer form has 1, ends the record. The introduction
    // fields then keep what creation gave them, including type 2, which MakePlain does not touch.
    cases.push_back(Case<TQuestion>(
        "QuestionOlderForm_EndsAfterTips", kQuestionHead + "00000000 " + kQuestionTail + "00", nullptr,
        [](const TQuestion &q) {
            EXPECT_EQ(q.AnswerList, QStringLiteral("0;1"));
            EXPECT_FALSE(q.HasIntro);
            EXPECT_EQ(q.IntroDate.Value, kToday);
            EXPECT_EQ(q.IntroAutoCloseTime.Value, 0.0);
            EXPECT_EQ(q.Intro->TextType, 2);
        },
        false));
    // The dropped key sits in the middle of a question. Reading "No" as the feedback proves that
    // the index and end byte were consumed and the following fields are still aligned.
    cases.push_back(Case<TQuestion>(
        "QuestionKeyIndexMinusFive_RestReadAsUsual",
        kQuestionHead + "01000000 FBFFFFFF 00 " + Rep2("4E6F") + "00000000 01 00 00", nullptr,
        [](const TQuestion &q) {
            EXPECT_EQ(q.Key->KeyKind, 0);
            EXPECT_EQ(q.Feedback->Text, QStringLiteral("No"));
        },
        false));
    // Each optional part is switched on, so its value follows its flag: the time limit is 01 and
    // then 1E000000, which is 30. The same holds for the date and the closing time near the end.
    cases.push_back(Case<TQuestion>(
        "QuestionEveryField",
        Rep2("5174") + "02 5137  07000000 " + kTwoAndHalf + "03000000 343B32  01  01 1E000000  03000000 303B31 " +
            // key of kind 3 with the pair (0, 1)
            "03000000 01000000 00000000 01000000 01 00 00 00 " +
            // feedback "No", one tip "H" of cost 0.5
            Rep2("4E6F") + "01000000 " + kEmptyRep + "00 01 48 " + kHalf + "00 " +
            // newer block: intro "hi" until day 45000, closing after 6 hours
            "01  01 00000000 02000000 6869 00  01 " + kDay45000 + "01 " + kQuarter + "00",
        [](TQuestion &q) {
            q.Text = QStringLiteral("Qt");
            q.Ident = QStringLiteral("Q7");
            q.Kind = 7;
            q.Weight = 2.5;
            q.AnswerList = QStringLiteral("4;2");
            q.QuestionFlag = true;
            q.HasTimeLimit = true;
            q.TimeLimit = 30;
            q.LeftItems = QStringLiteral("0;1");
            q.Key->KeyKind = 3;
            auto *pair = q.Key->Pairs->Add();
            pair->Value1 = 0;
            pair->Value2 = 1;
            q.Feedback->Text = QStringLiteral("No");
            TTip *tip = q.Tips->Add();
            // The tip is created after Fresh made the question's texts plain, so it needs its own
            // call to match the type 0 in the bytes.
            MakePlain(*tip);
            tip->TipFlag = 0;
            tip->Name = QStringLiteral("H");
            tip->Cost = 0.5;
            q.HasIntro = true;
            // A new Intro has type 2, while the bytes give it type 0. Its form is also shorter
            // than that of the other texts: type, text and end byte, without the unit count and
            // second end byte.
            MakePlain(*q.Intro);
            q.Intro->Text = QStringLiteral("hi");
            q.IntroUntilDate = true;
            q.IntroDate = TDateTime(45000.0);
            q.IntroAutoClose = true;
            q.IntroAutoCloseTime = TDateTime(0.25);
        },
        [](const TQuestion &q) {
            EXPECT_EQ(q.Text, QStringLiteral("Qt"));
            EXPECT_EQ(q.Ident, QStringLiteral("Q7"));
            EXPECT_EQ(q.Weight, 2.5);
            EXPECT_TRUE(q.QuestionFlag);
            EXPECT_EQ(q.TimeLimit, 30);
            EXPECT_EQ(q.LeftItems, QStringLiteral("0;1"));
            EXPECT_EQ(q.Key->KeyKind, 3);
            EXPECT_EQ(q.Key->Question, &q);
            ASSERT_EQ(q.Tips->Count(), 1);
            EXPECT_EQ(q.Tips->Items(0)->Name, QStringLiteral("H")); // the stored name, not the made one
            EXPECT_TRUE(q.HasIntro);
            EXPECT_EQ(q.Intro->TextType, 0);
            EXPECT_EQ(q.Intro->Text, QStringLiteral("hi"));
            EXPECT_TRUE(q.IntroUntilDate);
            EXPECT_EQ(q.IntroDate.Value, 45000.0);
            EXPECT_TRUE(q.IntroAutoClose);
            EXPECT_EQ(q.IntroAutoCloseTime.Value, 0.25);
        }));

    // --- sections
    cases.push_back(Case<TSection>(
        "SectionDefaults", "00 00000000 00000000 01 FFFFFF7F 00", nullptr,
        [](const TSection &s) {
            EXPECT_TRUE(s.UseAll);
            // FFFFFF7F is 7FFFFFFF lowest byte first, the largest signed 32-bit integer. The count
            // is written even though UseAll is on.
            EXPECT_EQ(s.DrawCount, 2147483647);
        }));
    // The line break \r\n becomes one space on writing, so four characters turn into the three
    // bytes 61 20 62. The record read back still counts as equal because IsEqual ignores the
    // description.
    cases.push_back(Case<TSection>(
        "SectionFields_DescriptionJoinedOnWriting", "01 53  03000000 612062  03000000 303B32  00  05000000 00",
        [](TSection &s) {
            s.Name = QStringLiteral("S");
            s.Description = QStringLiteral("a\r\nb");
            s.QuestionList = QStringLiteral("0;2");
            s.UseAll = false;
            s.DrawCount = 5;
        },
        [](const TSection &s) {
            EXPECT_EQ(s.Name, QStringLiteral("S"));
            EXPECT_EQ(s.Description, QStringLiteral("a b"));
            EXPECT_EQ(s.QuestionList, QStringLiteral("0;2"));
            EXPECT_FALSE(s.UseAll);
            EXPECT_EQ(s.DrawCount, 5);
        }));
    return cases;
}

class QuestionLayout : public ::testing::TestWithParam<TLayoutCase> {
protected:
    // Gives new questions a fixed creation day. Without it the expected IntroDate would change
    // with the date of the run.
    TScriptedClock clock_;
    TStreamFiles files_;
};

// Checks both directions against the same bytes: the prepared record must write exactly the form,
// and a new record must read it. Reading starts from the table's bytes, not from the written ones,
// so it is tested even if writing fails.
TEST_P(QuestionLayout, WrittenAndReadBack)
{
    const TLayoutCase &c = GetParam();
    const QByteArray form = Hex(c.Hex);

    std::unique_ptr<TNorvaneCollectionItem> written;
    if (c.WrittenByAgent) {
        written = c.Fresh();
        c.Setup(*written);
        const QByteArray bytes = files_.Write([&](TNVFileStream &s) { written->SaveToStream(&s); });
        EXPECT_EQ(bytes, form);
    }

    // A marker byte after the form: the record must stop exactly before it.
    auto in = files_.Read(form + QByteArray(1, char(0x5A)));
    // Gets no Setup, so whatever Check finds in it came from the bytes or from creation.
    std::unique_ptr<TNorvaneCollectionItem> read = c.Fresh();
    read->LoadFromStream(in.get());
    EXPECT_EQ(in->ReadByte(), 0x5A);
    EXPECT_EQ(in->BytesLeft(), 0);
    c.Check(*read);
    // Cases for older or odd forms have no written record to compare with and rely on Check alone.
    if (written) {
        EXPECT_EQ(read->IsEqual(written.get()), c.ReadsBackEqual);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, QuestionLayout, ::testing::ValuesIn(LayoutCases()),
                         [](const ::testing::TestParamInfo<TLayoutCase> &info) { return std::string(info.param.Name); });

TEST(QuestionLayoutWhole, MissingStreamDoesNothing)
{
    // Both calls get a null stream and must return without touching the record. The changed Ident
    // would reveal a reset to defaults.
    TQuestion q;
    q.Ident = QStringLiteral("kept");
    q.LoadFromStream(nullptr);
    q.SaveToStream(nullptr);
    EXPECT_EQ(q.Ident, QStringLiteral("kept"));
}

// Joining the lines applies to the bytes only. The section in memory must keep its line break, or
// saving would alter what the user goes on editing.
TEST(QuestionLayoutWhole, WritingASectionLeavesItsDescription)
{
    TStreamFiles files;
    TSection s;
    s.Description = QStringLiteral("a\r\nb");
    files.Write([&](TNVFileStream &stream) { s.SaveToStream(&stream); });
    EXPECT_EQ(s.Description, QStringLiteral("a\r\nb"));
}

// An older question form read into a question that already held an introduction keeps it.
TEST(QuestionLayoutWhole, OlderFormKeepsTheIntroductionOfAReusedQuestion)
{
    TScriptedClock clock;
    TStreamFiles files;
    TQuestion q;
    MakePlain(q);
    q.HasIntro = true;
    // Day 7 differs from the scripted clock's day, so a kept date can be told from one that was
    // set anew.
    q.IntroDate = TDateTime(7.0);
    // The form ends with 00 after the tips and so carries no introduction; the reader must leave
    // those fields alone instead of clearing them.
    auto in = files.Read(Hex(kQuestionHead + "00000000 " + kQuestionTail + "00"));
    q.LoadFromStream(in.get());
    EXPECT_TRUE(q.HasIntro);
    EXPECT_EQ(q.IntroDate.Value, 7.0);
    EXPECT_EQ(q.Ident, QStringLiteral("Q"));
}

// ---- defaults fixed at creation

TEST(QuestionCreation, DefaultsAndOwnedParts)
{
    TScriptedClock clock;
    // Must be set before the question is created, because IntroDate is taken from the clock at
    // that moment. Only the day is kept: 45123.75 becomes 45123.0.
    clock.NowValue = TDateTime(45123.75);
    TQuestion q;
    EXPECT_EQ(q.Ident, QStringLiteral("Неопределенный"));
    EXPECT_EQ(q.Kind, 0);
    EXPECT_EQ(q.Weight, 1.0);
    EXPECT_FALSE(q.QuestionFlag);
    EXPECT_FALSE(q.HasTimeLimit);
    EXPECT_EQ(q.TimeLimit, 0);
    EXPECT_TRUE(q.AnswerList.isEmpty());
    EXPECT_TRUE(q.LeftItems.isEmpty());
    // Fatal if a part is missing, because the lines below dereference all four.
    ASSERT_TRUE(q.Key && q.Feedback && q.Tips && q.Intro);
    EXPECT_EQ(q.Key->Question, &q);
    EXPECT_EQ(q.Key->KeyKind, 0);
    EXPECT_EQ(q.Key->AnswerIndex, -1);
    EXPECT_EQ(q.Tips->Count(), 0);
    EXPECT_FALSE(q.HasIntro);
    EXPECT_EQ(q.Intro->TextType, 2);
    EXPECT_EQ(q.IntroDate.Value, 45123.0);
    EXPECT_EQ(q.IntroAutoCloseTime.Value, 0.0);
}

// The name is built from the tip's position when it is added, counted from 1, so the third Add
// gives number 3. Reading or assigning later replaces it with the stored name.
TEST(QuestionCreation, TipIsNamedAfterItsPlaceInTheList)
{
    TNVCollection<TTip> tips;
    tips.Add();
    tips.Add();
    TTip *third = tips.Add();
    EXPECT_EQ(third->Name, QStringLiteral("Совет #3"));
    EXPECT_EQ(third->TipFlag, 1);
    EXPECT_EQ(third->Cost, 1.0);
}

// ---- IsEqual and what it leaves out

struct TEqualCase {
    const char *Name;
    // Applied to one of two identically filled questions. It should change a single field, so that
    // the result can be put down to that field.
    std::function<void(TQuestion &)> Change;
    bool StaysEqual;
};

// Fills the lists, limits and owned parts so that the changes in the table have something to act
// on: clearing LeftItems, switching off HasTimeLimit or editing the first pair or tip would
// otherwise change nothing or find no item.
void FilledQuestion(TQuestion &q)
{
    MakePlain(q);
    q.Text = QStringLiteral("text");
    q.Kind = 5;
    q.AnswerList = QStringLiteral("1;2;3");
    q.LeftItems = QStringLiteral("4");
    q.HasTimeLimit = true;
    q.TimeLimit = 10;
    q.Key->KeyKind = 2;
    q.Key->Pairs->Add()->Value1 = 0;
    q.Feedback->Text = QStringLiteral("fb");
    q.Tips->Add()->Text = QStringLiteral("tip");
}

class QuestionEquality : public ::testing::TestWithParam<TEqualCase> {
protected:
    TScriptedClock clock_;
};

TEST_P(QuestionEquality, OneChangedField)
{
    TQuestion a, b;
    FilledQuestion(a);
    FilledQuestion(b);
    // Confirms the starting point. If the two were unequal already, the rows that expect a
    // difference would pass for the wrong reason.
    ASSERT_TRUE(a.IsEqual(&b));
    GetParam().Change(b);
    EXPECT_EQ(a.IsEqual(&b), GetParam().StaysEqual);
    // Asked from both sides, since each question runs its own comparison and the answer must not
    // depend on which one is called.
    EXPECT_EQ(b.IsEqual(&a), GetParam().StaysEqual);
}

// The rows marked true are what IsEqual leaves out: the identifier, the weight, the introduction
// with its rules, and a pair's Demo mark. Text comparison is case sensitive, as "Text" against
// "text" and "FB" against "fb" show.
INSTANTIATE_TEST_SUITE_P(
    Fields, QuestionEquality,
    ::testing::Values(
        TEqualCase{"Ident", [](TQuestion &q) { q.Ident = QStringLiteral("other"); }, true},
        TEqualCase{"Weight", [](TQuestion &q) { q.Weight = 3.0; }, true},
        TEqualCase{"HasIntro", [](TQuestion &q) { q.HasIntro = true; }, true},
        TEqualCase{"IntroText", [](TQuestion &q) { q.Intro->Text = QStringLiteral("x"); }, true},
        TEqualCase{"IntroUntilDate", [](TQuestion &q) { q.IntroUntilDate = true; }, true},
        TEqualCase{"IntroDate", [](TQuestion &q) { q.IntroDate = TDateTime(1.0); }, true},
        TEqualCase{"IntroAutoClose", [](TQuestion &q) { q.IntroAutoClose = true; }, true},
        TEqualCase{"IntroAutoCloseTime", [](TQuestion &q) { q.IntroAutoCloseTime = TDateTime(0.5); }, true},
        TEqualCase{"Text", [](TQuestion &q) { q.Text = QStringLiteral("Text"); }, false},
        TEqualCase{"Kind", [](TQuestion &q) { q.Kind = 6; }, false},
        TEqualCase{"AnswerList", [](TQuestion &q) { q.AnswerList = QStringLiteral("1;2"); }, false},
        TEqualCase{"LeftItems", [](TQuestion &q) { q.LeftItems.clear(); }, false},
        TEqualCase{"QuestionFlag", [](TQuestion &q) { q.QuestionFlag = true; }, false},
        TEqualCase{"HasTimeLimit", [](TQuestion &q) { q.HasTimeLimit = false; }, false},
        TEqualCase{"TimeLimit", [](TQuestion &q) { q.TimeLimit = 11; }, false},
        TEqualCase{"KeyKind", [](TQuestion &q) { q.Key->KeyKind = 3; }, false},
        TEqualCase{"KeyAnswerIndex", [](TQuestion &q) { q.Key->AnswerIndex = 0; }, false},
        TEqualCase{"KeyPair", [](TQuestion &q) { q.Key->Pairs->Items(0)->Value2 = 7; }, false},
        TEqualCase{"KeyPairDemoOnly", [](TQuestion &q) { q.Key->Pairs->Items(0)->Demo = true; }, true},
        TEqualCase{"KeyLimit", [](TQuestion &q) { q.Key->Limit->Text = QStringLiteral("y"); }, false},
        TEqualCase{"KeyLimits", [](TQuestion &q) { q.Key->Limits->Add(); }, false},
        TEqualCase{"FeedbackText", [](TQuestion &q) { q.Feedback->Text = QStringLiteral("FB"); }, false},
        TEqualCase{"TipCount", [](TQuestion &q) { q.Tips->Add(); }, false},
        TEqualCase{"TipCost", [](TQuestion &q) { q.Tips->Items(0)->Cost = 2.0; }, false},
        TEqualCase{"TipFlag", [](TQuestion &q) { q.Tips->Items(0)->TipFlag = 0; }, false},
        TEqualCase{"TipName", [](TQuestion &q) { q.Tips->Items(0)->Name = QStringLiteral("n"); }, false}),
    [](const ::testing::TestParamInfo<TEqualCase> &info) { return std::string(info.param.Name); });

TEST(QuestionRecordEquality, MissingOrForeignOtherIsNeverEqual)
{
    TScriptedClock clock;
    TQuestion q;
    TAnswer a;
    TTip t;
    TNVKey k;
    TSection s;
    // Belongs to the same item hierarchy but to none of the classes in the list, so each record
    // must refuse it by its class.
    TNVRepresentationItem plain;
    const std::vector<TNorvaneCollectionItem *> records = {&q, &a, &t, &k, &s};
    for (TNorvaneCollectionItem *r : records) {
        EXPECT_FALSE(r->IsEqual(nullptr));
        EXPECT_FALSE(r->IsEqual(&plain)) << typeid(*r).name();
    }
    // An answer compares only its representation, and new answers and tips both have an empty one.
    // Without a check of the class such a pair could pass as equal.
    EXPECT_FALSE(q.IsEqual(&a));
    EXPECT_FALSE(a.IsEqual(&t));
}

// Ident, kind and value may differ and the answers are still equal; only a change of the text
// separates them.
TEST(QuestionRecordEquality, AnswerComparesItsRepresentationOnly)
{
    TAnswer a, b;
    b.Ident = QStringLiteral("x");
    b.AnswerKind = 4;
    b.Value = 9.0;
    EXPECT_TRUE(a.IsEqual(&b));
    b.Text = QStringLiteral("t");
    EXPECT_FALSE(a.IsEqual(&b));
}

TEST(QuestionRecordEquality, SectionComparesNameAndQuestionList)
{
    TSection a, b;
    b.Description = QStringLiteral("d");
    b.UseAll = false;
    b.DrawCount = 3;
    EXPECT_TRUE(a.IsEqual(&b));
    b.Name = QStringLiteral("n");
    EXPECT_FALSE(a.IsEqual(&b));
    // Restores the name first, so the last comparison fails because of the question list alone.
    b.Name.clear();
    b.QuestionList = QStringLiteral("1");
    EXPECT_FALSE(a.IsEqual(&b));
}

TEST(QuestionRecordEquality, CompareTestItemCollections)
{
    TNVCollection<TSection> a, b;
    TNVCollection<TTip> tips;
    // Two empty collections of one item class are equal. The next line shows that emptiness is not
    // enough when the item classes differ.
    EXPECT_TRUE(CompareTestItemCollections(&a, &b));
    EXPECT_FALSE(CompareTestItemCollections(&a, &tips)) << "different item classes";
    EXPECT_FALSE(CompareTestItemCollections(&a, nullptr));
    EXPECT_FALSE(CompareTestItemCollections(nullptr, &a));
    a.Add()->Name = QStringLiteral("1");
    a.Add()->Name = QStringLiteral("2");
    b.Add()->Name = QStringLiteral("2");
    // Two items against one: the counts differ.
    EXPECT_FALSE(CompareTestItemCollections(&a, &b));
    b.Add()->Name = QStringLiteral("1");
    EXPECT_FALSE(CompareTestItemCollections(&a, &b)) << "same items in another order";
    // Copying item by item brings b into a's order, 1 then 2. With names and question lists now
    // matching in place, the collections become equal.
    b.Item(0)->Assign(a.Item(0));
    b.Item(1)->Assign(a.Item(1));
    EXPECT_TRUE(CompareTestItemCollections(&a, &b));
}

// ---- Assign

TEST(QuestionRecordAssign, QuestionCopiesDeeplyAndLeavesIdent)
{
    TScriptedClock clock;
    TQuestion source, copy;
    FilledQuestion(source);
    // Set only to show that it is not carried over: the copy keeps the default identifier it was
    // created with.
    source.Ident = QStringLiteral("source");
    source.Weight = 4.0;
    source.QuestionFlag = true;
    source.Key->Limit->Text = QStringLiteral("lim");
    source.Key->Limits->Add()->Text = QStringLiteral("more");
    source.HasIntro = true;
    source.Intro->TextType = 0;
    source.Intro->Text = QStringLiteral("intro");
    source.IntroUntilDate = true;
    source.IntroDate = TDateTime(3.0);
    source.IntroAutoClose = true;
    source.IntroAutoCloseTime = TDateTime(0.5);
    // Replaces the name the tip got from its place in the list, so the check on the copy can tell
    // a copied name from a newly made one.
    source.Tips->Items(0)->Name = QStringLiteral("stored");

    copy.Assign(&source);
    // Covers just the fields IsEqual compares. The weight and the introduction are outside it, so
    // they are checked one by one below.
    EXPECT_TRUE(copy.IsEqual(&source));
    EXPECT_EQ(copy.Ident, QStringLiteral("Неопределенный"));
    EXPECT_EQ(copy.Weight, 4.0);
    EXPECT_TRUE(copy.HasIntro);
    EXPECT_EQ(copy.Intro->TextType, 0);
    EXPECT_EQ(copy.Intro->Text, QStringLiteral("intro"));
    EXPECT_TRUE(copy.IntroUntilDate);
    EXPECT_EQ(copy.IntroDate.Value, 3.0);
    EXPECT_TRUE(copy.IntroAutoClose);
    EXPECT_EQ(copy.IntroAutoCloseTime.Value, 0.5);
    // The copied key must refer to its new owner. Taking over the source's pointer would tie the
    // copy to a question that may be destroyed before it.
    EXPECT_EQ(copy.Key->Question, &copy);
    ASSERT_EQ(copy.Tips->Count(), 1);
    EXPECT_EQ(copy.Tips->Items(0)->Name, QStringLiteral("stored"));
    EXPECT_EQ(copy.Key->Limit->Text, QStringLiteral("lim"));
    ASSERT_EQ(copy.Key->Limits->Count(), 1);

    // The owned parts are copies: changing the source's leaves the copy as it was.
    EXPECT_NE(copy.Key.get(), source.Key.get());
    // Changes a value inside each owned part, including items within the key's lists, because a
    // copy that shared only the inner lists would still have a different Key pointer.
    source.Key->Pairs->Items(0)->Value1 = 9;
    source.Key->Limit->Text = QStringLiteral("changed");
    source.Key->Limits->Items(0)->Text = QStringLiteral("changed");
    source.Feedback->Text = QStringLiteral("changed");
    source.Tips->Items(0)->Cost = 9.0;
    source.Intro->Text = QStringLiteral("changed");
    EXPECT_EQ(copy.Key->Pairs->Items(0)->Value1, 0);
    EXPECT_EQ(copy.Key->Limit->Text, QStringLiteral("lim"));
    EXPECT_EQ(copy.Key->Limits->Items(0)->Text, QStringLiteral("more"));
    EXPECT_EQ(copy.Feedback->Text, QStringLiteral("fb"));
    EXPECT_EQ(copy.Tips->Items(0)->Cost, 1.0);
    EXPECT_EQ(copy.Intro->Text, QStringLiteral("intro"));
}

// The target starts with two tips and a pair while the source has none. Assign must empty the
// lists rather than add to them, and the key must take the source's kind and index.
TEST(QuestionRecordAssign, AssignReplacesEarlierContent)
{
    TScriptedClock clock;
    TQuestion source, copy;
    copy.Tips->Add();
    copy.Tips->Add();
    copy.Key->Pairs->Add();
    source.Key->KeyKind = 1;
    source.Key->AnswerIndex = 2;
    copy.Assign(&source);
    EXPECT_EQ(copy.Tips->Count(), 0);
    EXPECT_EQ(copy.Key->Pairs->Count(), 0);
    EXPECT_EQ(copy.Key->KeyKind, 1);
    EXPECT_EQ(copy.Key->AnswerIndex, 2);
}

// A null source and one of another class both leave the target unchanged, with no error raised.
// Kind 3 differs from the default 0, so a reset would show.
TEST(QuestionRecordAssign, MissingOrForeignSourceIsIgnored)
{
    TScriptedClock clock;
    TQuestion q;
    q.Kind = 3;
    q.Assign(nullptr);
    TAnswer a;
    q.Assign(&a);
    EXPECT_EQ(q.Kind, 3);
    TSection s;
    s.Name = QStringLiteral("kept");
    s.Assign(nullptr);
    EXPECT_EQ(s.Name, QStringLiteral("kept"));
}

TEST(QuestionRecordAssign, AnswerTipSectionAndKey)
{
    TAnswer answer, answerCopy;
    answer.Text = QStringLiteral("a");
    answer.Ident = QStringLiteral("id");
    answer.AnswerKind = 5;
    answer.Value = 1.5;
    answerCopy.Assign(&answer);
    EXPECT_EQ(answerCopy.Text, QStringLiteral("a"));
    // As with a question, Assign leaves the target's own identifier and copies the other fields.
    EXPECT_EQ(answerCopy.Ident, QStringLiteral("Неопределенный"));
    EXPECT_EQ(answerCopy.AnswerKind, 5);
    EXPECT_EQ(answerCopy.Value, 1.5);

    TTip tip, tipCopy;
    tip.Text = QStringLiteral("t");
    tip.TipFlag = 0;
    tip.Name = QStringLiteral("n");
    tip.Cost = 0.5;
    tipCopy.Assign(&tip);
    // One comparison is enough here, because the equality of a tip's text, flag, name and cost is
    // covered by the table above.
    EXPECT_TRUE(tipCopy.IsEqual(&tip));

    TSection section, sectionCopy;
    section.Name = QStringLiteral("n");
    section.Description = QStringLiteral("d");
    section.QuestionList = QStringLiteral("1;2");
    section.UseAll = false;
    section.DrawCount = 1;
    sectionCopy.Assign(&section);
    // Description, UseAll and DrawCount are checked singly since a section's IsEqual ignores them;
    // it vouches only for the name and the question list.
    EXPECT_EQ(sectionCopy.Description, QStringLiteral("d"));
    EXPECT_FALSE(sectionCopy.UseAll);
    EXPECT_EQ(sectionCopy.DrawCount, 1);
    EXPECT_TRUE(sectionCopy.IsEqual(&section));

    TScriptedClock clock;
    TQuestion owner;
    TNVKey key;
    key.KeyKind = 12;
    key.Question = &owner;
    key.Limits->Add()->Text = QStringLiteral("l");
    owner.Key->Assign(&key);
    EXPECT_EQ(owner.Key->Question, &owner); // the owner is not copied
    EXPECT_TRUE(owner.Key->IsEqual(&key));
}

// ---- option position of a test answer

struct TIndexCase {
    const char *List;
    std::int32_t AnswerIndex;
    // Position among the non-empty words of the list, counted from 0, or -1 when the answer is not
    // there.
    std::int32_t Position;
};

class QuestionIndexOfAnswer : public ::testing::TestWithParam<TIndexCase> {};

TEST_P(QuestionIndexOfAnswer, Position)
{
    TScriptedClock clock;
    TQuestion q;
    q.AnswerList = QString::fromLatin1(GetParam().List);
    EXPECT_EQ(q.IndexOfAnswer(GetParam().AnswerIndex), GetParam().Position);
}

// Words are the non-empty runs between semicolons. "5;x;3" has three, so 3 stands at position 2;
// "5;;3" has two, so it stands at 1. Words are compared as numbers in full: in "12;1" the answer 1
// is at position 1, not inside 12. Of the negative indexes, -2 can be found, but -1 gives -1 even
// when the list contains it.
INSTANTIATE_TEST_SUITE_P(Lists, QuestionIndexOfAnswer,
                         ::testing::Values(TIndexCase{"5;x;3", 3, 2},  // a bad word still takes a place
                                           TIndexCase{"5;;3", 3, 1},   // an empty run is no word
                                           TIndexCase{";;7;", 7, 0},
                                           TIndexCase{"0;3;5", 5, 2},
                                           TIndexCase{"3;3", 3, 0},    // the first match
                                           TIndexCase{"0;3;5", 4, -1},
                                           TIndexCase{"", 0, -1},
                                           TIndexCase{"-1;2", -1, -1}, // -1 is never found
                                           TIndexCase{"x;2", -1, -1},
                                           TIndexCase{"-2;2", -2, 0},
                                           TIndexCase{"12;1", 1, 1}));

} // namespace
