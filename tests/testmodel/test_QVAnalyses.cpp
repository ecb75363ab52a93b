// Analysis definitions: the stream layouts of every record with their conditional fields
// and older forms, comparison and copy, the stand-alone preliminary estimate and the
// registry form of an outcome.

#include <gtest/gtest.h>

#include "foundation/NVStream.h"
#include "foundation/UCommonValues.h"
#include "foundation/USettings.h"
#include "testmodel/QVAnalyses.h"
#include "tests/support/StreamFixture.h"
#include "tests/support/TestSupport.h"

#include <QtEndian>

#include <functional>
#include <memory>
#include <vector>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// ---- bytes of the stream primitives, little-endian

QByteArray I32(std::int32_t v)
{
    // qToLittleEndian writes through a bare pointer, so the array must already have its four
    // bytes. I32(0x102) gives the bytes 02 01 00 00 on a host of either byte order.
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray F64(double v)
{
    // The parameter type fixes the width: F64(18) turns its integer into a double at the call, so
    // eight bytes are written and not four.
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray U8(std::uint8_t v) { return QByteArray(1, char(v)); }
// The length takes one byte, so this form holds texts of at most 255 bytes; a longer one would
// have its length cut to the low eight bits. Short("Good") is the byte 4 followed by the four
// letters.
QByteArray Short(const QByteArray &ascii) { return U8(std::uint8_t(ascii.size())) + ascii; }
const QByteArray kEnd = U8(0);
// After the fixed fields of a record a byte of 1 announces a further block and a byte of 0 ends
// the record. CombBytes uses both.
const QByteArray kNextBlock = U8(1);

// A plain (type 0) text: its type, the text as a long string, its end byte.
QByteArray PlainText(const QByteArray &ascii) { return I32(0) + I32(std::int32_t(ascii.size())) + ascii + kEnd; }
// A medium without a file: its item type 0 alone.
const QByteArray kEmptyMedium = I32(0);

// ---- filled records

void FillOutcome(TAnalyseItem &a, bool sexLimit, bool ageLimit, bool attest)
{
    // Fields that a condition leaves out of every form keep their defaults here.
    a.IsSexLimit = sexLimit;
    a.IsAgeLimit = ageLimit;
    // Sex and the ages are set only under their flags. Set without the flag they would not reach
    // the stream, and the record read back would hold defaults that IsEqual tells apart.
    if (sexLimit)
        a.Sex = 2;
    if (ageLimit) {
        a.AgeMin = 18;
        a.AgeMax = 65;
    }
    a.IntervalMin = 10;
    a.IntervalMax = 20;
    // Differs from the default of 1, so a PresCoeff lost on the way shows when the record is
    // written a second time. IsEqual would not notice it.
    a.PresCoeff = 0.75;
    a.IsAttest = attest;
    // An attested outcome stores no estimation. A 4 left in memory here would read back as 0 and
    // break the comparison after the round trip.
    if (!attest)
        a.ResultEstimation = 4;
    a.ResultFormulation = QStringLiteral("Good");
    a.ResultDescription->TextType = 0;
    a.ResultDescription->Text = QStringLiteral("desc");
}

// The bytes FillOutcome gives, the conditional fields as the flags say.
QByteArray OutcomeBytes(bool sexLimit, bool ageLimit, bool attest)
{
    // Both flags stand before the fields they govern, so a reader knows what follows. Without
    // limits and not attested the whole record takes 58 bytes; the sex limit adds 4, the age limit
    // adds 16, and attestation takes away the 8 of the estimation.
    QByteArray b = U8(sexLimit) + U8(ageLimit);
    if (sexLimit)
        b += I32(2);
    if (ageLimit)
        b += F64(18) + F64(65);
    b += F64(10) + F64(20) + F64(0.75) + U8(attest);
    if (!attest)
        b += F64(4);
    // The description and the medium are nested in the outcome: the text has its own end byte, the
    // empty medium has none, and the last byte closes the outcome itself.
    return b + Short("Good") + PlainText("desc") + kEmptyMedium + kEnd;
}

// The range is the same for every item; callers vary the section and the value kind, so that two
// items of one list differ and a swapped order is seen.
void FillComb(TFinalAnalyseCombItem &c, std::int32_t section, std::uint8_t valueKind)
{
    c.SectionIndex = section;
    c.MinValue = 10;
    c.MaxValue = 20;
    c.ValueKind = valueKind;
}

QByteArray CombBytes(std::int32_t section, std::uint8_t valueKind)
{
    // ValueKind is passed as a byte but stored as a 32-bit integer, in a block of its own behind
    // the marker. The record takes 4 + 8 + 8 + 1 + 4 + 1 = 26 bytes.
    return I32(section) + F64(10) + F64(20) + kNextBlock + I32(valueKind) + kEnd;
}

void FillBranch(TPEBranch &b)
{
    // The two bounds differ from each other and from the default upper bound of 100, so a swapped
    // or skipped field cannot pass unseen.
    b.MinPercent = 10;
    b.MaxPercent = 55.5;
    b.Sections = QStringLiteral("0;2");
}

QByteArray BranchBytes() { return F64(10) + F64(55.5) + Short("0;2") + kEnd; }

// Builds the record whose bytes SchemeBytes describes, so the two must change together. Kinds 1
// and 2 get one key, any other kind gets outcomes only.
std::unique_ptr<TNorvaneCollectionItem> MakeScheme(std::uint8_t kind, std::uint8_t modifier)
{
    auto s = std::make_unique<TAnalyseScheme>();
    s->SchemeKind = kind;
    if (kind == 1 || kind == 2) {
        auto *k = s->SubItems.Add();
        k->QuestionIndex = 2;
        // A key of kind 2 carries no answer index, only the -1 that a new key also has; kind 1
        // names answer 1.
        k->AnswerIndex = kind == 2 ? -1 : 1;
        k->Weight = 0.5;
    }
    FillOutcome(*s->AnalyseItems.Add(), false, false, false);
    s->ModifierKind = modifier;
    // The value is stored only with a modifier, so it stays 0 without one. Otherwise the scheme
    // read back would differ from this one.
    s->ModifierValue = modifier ? 2.5 : 0;
    return s;
}

// Valid for kinds other than 0, since a scheme of kind 0 ends after its first four bytes. For kind
// 3 with modifier 4 the length is 4 + 4 + 58 + 4 + 8 + 1 = 79 bytes.
QByteArray SchemeBytes(std::uint8_t kind, std::uint8_t modifier)
{
    QByteArray b = I32(kind);
    // The key list is its count of 1 and then the key. For the other kinds the count is missing
    // too, so no zero stands in its place.
    if (kind == 1 || kind == 2)
        b += I32(1) + I32(2) + I32(kind == 2 ? -1 : 1) + F64(0.5) + kEnd;
    b += I32(1) + OutcomeBytes(false, false, false) + I32(modifier);
    if (modifier)
        b += F64(2.5);
    return b + kEnd;
}

std::unique_ptr<TNorvaneCollectionItem> MakeFinal(std::uint8_t finalKind)
{
    auto f = std::make_unique<TFinalAnalyse>();
    f->FinalKind = finalKind;
    // The aggregate kind is stored for both final kinds, so it is set in both: 0 for a combination
    // and 3 for an aggregate.
    f->AggregateKind = finalKind == 1 ? 0 : 3;
    // A final analysis is itself an outcome, so the same filler serves its inherited part.
    FillOutcome(*f, true, false, false);
    if (finalKind == 1) {
        FillComb(*f->CombItems.Add(), 0, 2);
        FillComb(*f->CombItems.Add(), 1, 0);
    }
    return f;
}

QByteArray FinalBytes(std::uint8_t finalKind)
{
    // The outcome part keeps its own end byte inside the record. An aggregate therefore ends in
    // two zero bytes, one for the outcome and one for the final analysis.
    QByteArray b = I32(finalKind) + I32(finalKind == 1 ? 0 : 3) + OutcomeBytes(true, false, false);
    if (finalKind == 1)
        b += I32(2) + CombBytes(0, 2) + CombBytes(1, 0);
    return b + kEnd;
}

// ---- stream layouts, written and read back

struct TLayoutCase {
    const char *Name;
    std::function<std::unique_ptr<TNorvaneCollectionItem>()> Make;  // the filled record
    std::function<std::unique_ptr<TNorvaneCollectionItem>()> Fresh; // a new one to read into
    // The case holds functions and not finished records because the test parameters are copied,
    // and a unique_ptr cannot be.
    std::function<QByteArray()> Expected;
};

template <class T> std::function<std::unique_ptr<TNorvaneCollectionItem>()> New()
{
    return [] { return std::make_unique<T>(); };
}

// The caller has to name T, since it cannot be deduced from a lambda. With T known, the generic
// lambda converts to a function taking T&, and the record goes back as a pointer to the base
// class.
template <class T> std::unique_ptr<TNorvaneCollectionItem> With(const std::function<void(T &)> &fill)
{
    auto r = std::make_unique<T>();
    fill(*r);
    return r;
}

// The cases cover each branch of the layouts: outcomes with neither limit, with one and with both,
// schemes with keys of both kinds and with none, with and without a modifier, and both final
// kinds. A new conditional field needs a case for each of its states.
std::vector<TLayoutCase> LayoutCases()
{
    return {
        {"SubItem",
         [] { return With<TAnalyseSubItem>([](auto &k) { k.QuestionIndex = 3, k.AnswerIndex = -1, k.Weight = -1.5; }); },
         New<TAnalyseSubItem>(), [] { return I32(3) + I32(-1) + F64(-1.5) + kEnd; }},
        {"OutcomeWithoutLimits", [] { return With<TAnalyseItem>([](auto &a) { FillOutcome(a, false, false, false); }); },
         New<TAnalyseItem>(), [] { return OutcomeBytes(false, false, false); }},
        {"OutcomeWithSexLimit", [] { return With<TAnalyseItem>([](auto &a) { FillOutcome(a, true, false, false); }); },
         New<TAnalyseItem>(), [] { return OutcomeBytes(true, false, false); }},
        {"OutcomeWithAgeLimit", [] { return With<TAnalyseItem>([](auto &a) { FillOutcome(a, false, true, false); }); },
         New<TAnalyseItem>(), [] { return OutcomeBytes(false, true, false); }},
        {"OutcomeWithBothLimitsAttested", [] { return With<TAnalyseItem>([](auto &a) { FillOutcome(a, true, true, true); }); },
         New<TAnalyseItem>(), [] { return OutcomeBytes(true, true, true); }},
        {"SchemeWeightedKeys", [] { return MakeScheme(1, 3); }, New<TAnalyseScheme>(), [] { return SchemeBytes(1, 3); }},
        {"SchemeKeyMatches", [] { return MakeScheme(2, 0); }, New<TAnalyseScheme>(), [] { return SchemeBytes(2, 0); }},
        {"SchemeOutcomesOnly", [] { return MakeScheme(3, 4); }, New<TAnalyseScheme>(), [] { return SchemeBytes(3, 4); }},
        {"CombinationItem", [] { return With<TFinalAnalyseCombItem>([](auto &c) { FillComb(c, 2, 0); }); },
         New<TFinalAnalyseCombItem>(), [] { return CombBytes(2, 0); }},
        {"FinalAggregate", [] { return MakeFinal(0); }, New<TFinalAnalyse>(), [] { return FinalBytes(0); }},
        {"FinalCombination", [] { return MakeFinal(1); }, New<TFinalAnalyse>(), [] { return FinalBytes(1); }},
        {"BranchingRule",
         [] { return With<TBranchingItem>([](auto &r) { r.QuestionIndex = 4, r.RightTarget = 1, r.WrongTarget = 6; }); },
         New<TBranchingItem>(), [] { return I32(4) + I32(1) + I32(6) + kEnd; }},
        {"PreliminaryBranch", [] { return With<TPEBranch>([](auto &b) { FillBranch(b); }); }, New<TPEBranch>(),
         [] { return BranchBytes(); }},
        {"PreliminaryEstimate",
         [] {
             return With<TPreliminaryEstimate>([](auto &e) {
                 e.PreliminarySection = 1;
                 e.Basis = 1;
                 FillBranch(*e.Branches.Add());
             });
         },
         New<TPreliminaryEstimate>(), [] { return I32(1) + I32(1) + I32(1) + BranchBytes() + kEnd; }},
    };
}

class AnalysisLayout : public ::testing::TestWithParam<TLayoutCase> {
protected:
    TStreamFiles files;
};

TEST_P(AnalysisLayout, WritesTheDescribedBytesAndReadsThemBack)
{
    const TLayoutCase &c = GetParam();
    auto original = c.Make();
    // The bytes are compared with ones put together by hand, not only read back: a writer and a
    // reader that share the same mistake would still agree with each other.
    const QByteArray bytes = files.Write([&](TNVFileStream &s) { original->SaveToStream(&s); });
    EXPECT_EQ(bytes, c.Expected());

    auto read = c.Fresh();
    // The stream is kept in a variable because the count of bytes left is asked after the load.
    // The tests that do not ask it load from a temporary, which lives until the end of the
    // statement.
    auto in = files.Read(bytes);
    read->LoadFromStream(in.get());
    EXPECT_EQ(in->BytesLeft(), 0) << "the reader takes exactly what the writer wrote";
    EXPECT_TRUE(read->IsEqual(original.get()));
    // Written again, the record read gives the same bytes (fields that IsEqual leaves
    // out, such as PresCoeff, included).
    EXPECT_EQ(files.Write([&](TNVFileStream &s) { read->SaveToStream(&s); }, QStringLiteral("again.dat")), bytes);
}

// The name becomes part of the test's name, so each must be unique and made of letters and digits.
// The names in the loops further down go to SCOPED_TRACE and may hold spaces.
INSTANTIATE_TEST_SUITE_P(Records, AnalysisLayout, ::testing::ValuesIn(LayoutCases()),
                         [](const auto &info) { return std::string(info.param.Name); });

// ---- conditional fields and older forms

class AnalysisStream : public ::testing::Test {
protected:
    TStreamFiles files;
};

TEST_F(AnalysisStream, EmptySchemeTakesFourBytesAndTheNextRecordFollows)
{
    TAnalyseScheme scheme; // kind 0, though it holds keys, outcomes and a modifier in memory
    scheme.SubItems.Add()->Weight = 3;
    FillOutcome(*scheme.AnalyseItems.Add(), false, false, false);
    scheme.ModifierKind = 3;
    scheme.ModifierValue = 2;
    TBranchingItem next;
    next.QuestionIndex = 9;
    next.RightTarget = 2;
    next.WrongTarget = 1;

    // Both records go into one stream. The scheme writes its kind alone, so the rule starts at
    // byte 4 and the whole is 4 + 13 = 17 bytes.
    const QByteArray bytes = files.Write([&](TNVFileStream &s) {
        scheme.SaveToStream(&s);
        next.SaveToStream(&s);
    });
    EXPECT_EQ(bytes, I32(0) + I32(9) + I32(2) + I32(1) + kEnd);

    TAnalyseScheme schemeRead;
    TBranchingItem nextRead;
    auto in = files.Read(bytes);
    // The load must stop after the kind. Had it gone on to look for keys or an end byte, it would
    // have eaten into the rule, and the next load would give wrong indices.
    schemeRead.LoadFromStream(in.get());
    nextRead.LoadFromStream(in.get());
    EXPECT_EQ(schemeRead.SchemeKind, 0);
    EXPECT_EQ(schemeRead.AnalyseItems.Count(), 0);
    EXPECT_TRUE(nextRead.IsEqual(&next));
    EXPECT_EQ(in->BytesLeft(), 0);
}

TEST_F(AnalysisStream, OutcomeOnlySchemeStoresNoKeys)
{
    auto scheme = MakeScheme(3, 0);
    auto &s = static_cast<TAnalyseScheme &>(*scheme);
    s.SubItems.Add()->Weight = 7; // kept in memory, not stored by kind 3
    const QByteArray bytes = files.Write([&](TNVFileStream &st) { s.SaveToStream(&st); });
    // MakeScheme gives kind 3 no keys, so the expected bytes are those of a scheme without any.
    // The key added above must leave no trace, not even a count.
    EXPECT_EQ(bytes, SchemeBytes(3, 0)) << "the outcomes follow the kind directly";
    TAnalyseScheme read;
    read.LoadFromStream(files.Read(bytes).get());
    EXPECT_EQ(read.SubItems.Count(), 0);
    EXPECT_EQ(read.AnalyseItems.Count(), 1);
}

TEST_F(AnalysisStream, CombinationItemOfAnOlderWriterReadsValueKindOne)
{
    // Section 5, range 1..2, then the end byte at once; a branching rule follows.
    const QByteArray bytes = I32(5) + F64(1) + F64(2) + kEnd + I32(3) + I32(0) + I32(1) + kEnd;
    // The end byte stands where newer streams have the block marker, so no value kind follows and
    // the item keeps the 1 it was created with.
    TFinalAnalyseCombItem comb;
    TBranchingItem next;
    auto in = files.Read(bytes);
    comb.LoadFromStream(in.get());
    next.LoadFromStream(in.get());
    EXPECT_EQ(comb.SectionIndex, 5);
    EXPECT_EQ(comb.MinValue, 1.0);
    EXPECT_EQ(comb.MaxValue, 2.0);
    EXPECT_EQ(comb.ValueKind, 1);
    // The rule read next shows that the item took the one end byte and nothing beyond it.
    EXPECT_EQ(next.QuestionIndex, 3);
    EXPECT_EQ(next.WrongTarget, 1);
    EXPECT_EQ(in->BytesLeft(), 0);
}

// A field that its condition leaves out of the stream reads back with its default.
struct TOmittedCase {
    const char *Name;
    std::function<std::unique_ptr<TNorvaneCollectionItem>()> Make;
    std::function<std::unique_ptr<TNorvaneCollectionItem>()> Fresh;
    // Gets the record read back, as its base class. The check casts it to the type that Fresh
    // created, so the two must name the same type.
    std::function<void(const TNorvaneCollectionItem &)> Check;
};

TEST_F(AnalysisStream, FieldsLeftOutByTheirConditionReadAsDefaults)
{
    const std::vector<TOmittedCase> cases = {
        {"attested outcome has no estimation",
         [] {
             return With<TAnalyseItem>([](auto &a) {
                 FillOutcome(a, false, false, true);
                 // FillOutcome leaves the estimation alone when attested, so it is set here by
                 // hand. The 0 found after reading then shows that the value was not stored.
                 a.ResultEstimation = 4;
             });
         },
         New<TAnalyseItem>(), [](const auto &r) { EXPECT_EQ(static_cast<const TAnalyseItem &>(r).ResultEstimation, 0.0); }},
        {"outcome without limits has no sex and ages",
         [] {
             return With<TAnalyseItem>([](auto &a) {
                 FillOutcome(a, false, false, false);
                 a.Sex = 2;
                 a.AgeMin = 18;
                 a.AgeMax = 65;
             });
         },
         New<TAnalyseItem>(),
         [](const auto &r) {
             const auto &a = static_cast<const TAnalyseItem &>(r);
             EXPECT_EQ(a.Sex, 0);
             // With no age limit in the stream the ages are those of a new record, 1 to 150, and
             // not 0.
             EXPECT_EQ(a.AgeMin, 1.0);
             EXPECT_EQ(a.AgeMax, 150.0);
         }},
        {"outcome keeps LinkId in memory only",
         [] { return With<TAnalyseItem>([](auto &a) { a.LinkId = 7; }); }, New<TAnalyseItem>(),
         [](const auto &r) { EXPECT_EQ(static_cast<const TAnalyseItem &>(r).LinkId, -1); }},
        {"scheme without modifier has no modifier value",
         [] { return With<TAnalyseScheme>([](auto &s) { s.SchemeKind = 3, s.ModifierValue = 5; }); },
         New<TAnalyseScheme>(), [](const auto &r) { EXPECT_EQ(static_cast<const TAnalyseScheme &>(r).ModifierValue, 0.0); }},
        {"aggregate final analysis has no combination items",
         [] {
             // FinalKind keeps its default, under which the combination item added here is not
             // stored.
             return With<TFinalAnalyse>([](auto &f) {
                 f.AggregateKind = 2;
                 FillComb(*f.CombItems.Add(), 1, 1);
             });
         },
         New<TFinalAnalyse>(), [](const auto &r) { EXPECT_EQ(static_cast<const TFinalAnalyse &>(r).CombItems.Count(), 0); }},
        {"estimate does not store its phase",
         [] { return With<TPreliminaryEstimate>([](auto &e) { e.Phase = 2; }); }, New<TPreliminaryEstimate>(),
         [](const auto &r) { EXPECT_EQ(static_cast<const TPreliminaryEstimate &>(r).Phase, 1); }},
    };
    for (const TOmittedCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto original = c.Make();
        auto read = c.Fresh();
        // Writes the record and opens a reader on the resulting bytes at once. The count of bytes
        // left then proves that the reader skips the same fields as the writer.
        auto in = files.Read(files.Write([&](TNVFileStream &s) { original->SaveToStream(&s); }));
        read->LoadFromStream(in.get());
        EXPECT_EQ(in->BytesLeft(), 0);
        c.Check(*read);
    }
}

TEST_F(AnalysisStream, ByteEnumerationsReadTheirLowByte)
{
    // Sex stored as 0x102 reads 2.
    const QByteArray outcome = U8(1) + U8(0) + I32(0x102) + F64(0) + F64(0) + F64(1) + U8(1) + Short("") + PlainText("")
                               + kEmptyMedium + kEnd;
    // The first flag is set, so Sex is present; the attest byte is 1, so no estimation stands in
    // the bytes. 0x102 is 258, whose low byte is 2.
    TAnalyseItem a;
    a.LoadFromStream(files.Read(outcome).get());
    EXPECT_EQ(a.Sex, 2);

    // A combination's ValueKind stored as 0x100 reads 0; an estimate's Basis 257 reads 1.
    TFinalAnalyseCombItem c;
    // 0x100 has a low byte of 0. A new item has value kind 1, so the 0 can only come from the
    // stream.
    c.LoadFromStream(files.Read(I32(0) + F64(0) + F64(0) + kNextBlock + I32(0x100) + kEnd).get());
    EXPECT_EQ(c.ValueKind, 0);
    TPreliminaryEstimate e;
    e.LoadFromStream(files.Read(I32(0) + I32(257) + I32(0) + kEnd).get());
    EXPECT_EQ(e.Basis, 1);
}

// ---- comparison

struct TEqualCase {
    const char *Name;
    std::function<std::unique_ptr<TNorvaneCollectionItem>()> Make;
    std::function<void(TNorvaneCollectionItem &)> Change;
    // True for the fields that comparison passes over: PresCoeff, LinkId and the phase of an
    // estimate.
    bool StaysEqual;
};

template <class T> std::function<void(TNorvaneCollectionItem &)> Change(const std::function<void(T &)> &change)
{
    // The inner function outlives the parameter, so it takes a copy of it. The cast is unchecked:
    // T must be the class that the case's Make builds.
    return [change](TNorvaneCollectionItem &r) { change(static_cast<T &>(r)); };
}

// Both limits are on and the outcome is not attested, so every conditional field holds a set value
// that a case can change.
std::unique_ptr<TNorvaneCollectionItem> FullOutcome()
{
    return With<TAnalyseItem>([](auto &a) { FillOutcome(a, true, true, false); });
}

std::vector<TEqualCase> EqualCases()
{
    using A = TAnalyseItem;
    using S = TAnalyseScheme;
    using F = TFinalAnalyse;
    using E = TPreliminaryEstimate;
    // Basis is left at its default, so that the case setting it to 1 makes a real change.
    auto estimate = [] {
        return With<E>([](auto &e) {
            e.PreliminarySection = 1;
            FillBranch(*e.Branches.Add());
        });
    };
    // Each change must give a value other than the one built, such as an AgeMax of 66 against 65,
    // or the case proves nothing. The formulation "good" against "Good" shows that letter case
    // counts.
    return {
        {"outcome IsSexLimit", FullOutcome, Change<A>([](auto &a) { a.IsSexLimit = false; }), false},
        {"outcome IsAgeLimit", FullOutcome, Change<A>([](auto &a) { a.IsAgeLimit = false; }), false},
        {"outcome Sex", FullOutcome, Change<A>([](auto &a) { a.Sex = 1; }), false},
        {"outcome AgeMin", FullOutcome, Change<A>([](auto &a) { a.AgeMin = 19; }), false},
        {"outcome AgeMax", FullOutcome, Change<A>([](auto &a) { a.AgeMax = 66; }), false},
        {"outcome IntervalMin", FullOutcome, Change<A>([](auto &a) { a.IntervalMin = 11; }), false},
        {"outcome IntervalMax", FullOutcome, Change<A>([](auto &a) { a.IntervalMax = 21; }), false},
        {"outcome IsAttest", FullOutcome, Change<A>([](auto &a) { a.IsAttest = true; }), false},
        {"outcome ResultEstimation", FullOutcome, Change<A>([](auto &a) { a.ResultEstimation = 5; }), false},
        {"outcome ResultFormulation", FullOutcome, Change<A>([](auto &a) { a.ResultFormulation = QStringLiteral("good"); }), false},
        {"outcome description", FullOutcome, Change<A>([](auto &a) { a.ResultDescription->Text = QStringLiteral("other"); }), false},
        {"outcome medium", FullOutcome, Change<A>([](auto &a) { a.ResultLookAt->Caption = QStringLiteral("x"); }), false},
        {"outcome PresCoeff", FullOutcome, Change<A>([](auto &a) { a.PresCoeff = 0.5; }), true},
        {"outcome LinkId", FullOutcome, Change<A>([](auto &a) { a.LinkId = 12; }), true},
        {"scheme SchemeKind", [] { return MakeScheme(1, 3); }, Change<S>([](auto &s) { s.SchemeKind = 2; }), false},
        {"scheme ModifierKind", [] { return MakeScheme(1, 3); }, Change<S>([](auto &s) { s.ModifierKind = 4; }), false},
        {"scheme ModifierValue", [] { return MakeScheme(1, 3); }, Change<S>([](auto &s) { s.ModifierValue = 1; }), false},
        {"scheme key weight", [] { return MakeScheme(1, 3); }, Change<S>([](auto &s) { s.SubItems.Items(0)->Weight = 1; }), false},
        {"scheme one more key", [] { return MakeScheme(1, 3); }, Change<S>([](auto &s) { s.SubItems.Add(); }), false},
        {"scheme outcome AgeMax", [] { return MakeScheme(1, 3); }, Change<S>([](auto &s) { s.AnalyseItems.Items(0)->AgeMax = 1; }), false},
        {"scheme outcome PresCoeff", [] { return MakeScheme(1, 3); }, Change<S>([](auto &s) { s.AnalyseItems.Items(0)->PresCoeff = 9; }), true},
        {"final FinalKind", [] { return MakeFinal(1); }, Change<F>([](auto &f) { f.FinalKind = 0; }), false},
        {"final AggregateKind", [] { return MakeFinal(0); }, Change<F>([](auto &f) { f.AggregateKind = 1; }), false},
        {"final combination range", [] { return MakeFinal(1); }, Change<F>([](auto &f) { f.CombItems.Items(1)->MaxValue = 99; }), false},
        {"final combination ValueKind", [] { return MakeFinal(1); }, Change<F>([](auto &f) { f.CombItems.Items(0)->ValueKind = 1; }), false},
        {"final combination list shorter", [] { return MakeFinal(1); }, Change<F>([](auto &f) { f.CombItems.Delete(1); }), false},
        {"final outcome part", [] { return MakeFinal(1); }, Change<F>([](auto &f) { f.IntervalMax = 0; }), false},
        {"final PresCoeff", [] { return MakeFinal(1); }, Change<F>([](auto &f) { f.PresCoeff = 3; }), true},
        {"branching RightTarget", [] { return With<TBranchingItem>([](auto &) {}); },
         Change<TBranchingItem>([](auto &r) { r.RightTarget = 1; }), false},
        {"branching WrongTarget", [] { return With<TBranchingItem>([](auto &) {}); },
         Change<TBranchingItem>([](auto &r) { r.WrongTarget = 1; }), false},
        {"branch Sections", [] { return With<TPEBranch>([](auto &b) { FillBranch(b); }); },
         Change<TPEBranch>([](auto &b) { b.Sections = QStringLiteral("0;3"); }), false},
        {"branch MaxPercent", [] { return With<TPEBranch>([](auto &b) { FillBranch(b); }); },
         Change<TPEBranch>([](auto &b) { b.MaxPercent = 100; }), false},
        {"estimate Basis", estimate, Change<E>([](auto &e) { e.Basis = 1; }), false},
        {"estimate branch", estimate, Change<E>([](auto &e) { e.Branches.Items(0)->MinPercent = 0; }), false},
        {"estimate Phase", estimate, Change<E>([](auto &e) { e.Phase = 2; }), true},
        {"key AnswerIndex", [] { return With<TAnalyseSubItem>([](auto &) {}); },
         Change<TAnalyseSubItem>([](auto &k) { k.AnswerIndex = 0; }), false},
    };
}

TEST(AnalysisComparison, EachComparedFieldMattersAndTheOthersDoNot)
{
    for (const TEqualCase &c : EqualCases()) {
        SCOPED_TRACE(c.Name);
        auto a = c.Make();
        auto b = c.Make();
        // Checked before the change: if two fresh records already differed, a later "not equal"
        // would say nothing about the field.
        ASSERT_TRUE(a->IsEqual(b.get())) << "two records built alike are equal";
        c.Change(*b);
        EXPECT_EQ(a->IsEqual(b.get()), c.StaysEqual);
        // Asked from both sides, since each record runs its own comparison and the result must not
        // depend on which one is asked.
        EXPECT_EQ(b->IsEqual(a.get()), c.StaysEqual);
    }
}

TEST(AnalysisComparison, MissingRecordOrAnotherClassIsNotEqual)
{
    TAnalyseSubItem key;
    TBranchingItem rule;
    TAnalyseItem outcome;
    TFinalAnalyse final;
    EXPECT_FALSE(key.IsEqual(nullptr));
    EXPECT_FALSE(outcome.IsEqual(nullptr));
    EXPECT_FALSE(final.IsEqual(nullptr));
    EXPECT_FALSE(key.IsEqual(&rule));
    EXPECT_FALSE(final.IsEqual(&outcome)) << "a plain outcome has no final-analysis part";

    // Both schemes have one key, so the counts agree. Only the answer index inside differs, -1 by
    // default against 0, which shows that the items themselves are compared.
    TAnalyseScheme a, b;
    a.SchemeKind = b.SchemeKind = 1;
    a.SubItems.Add();
    b.SubItems.Add()->AnswerIndex = 0;
    EXPECT_FALSE(a.IsEqual(&b));
}

// ---- copy

TEST(AnalysisAssign, FinalAnalysisCopiesEveryPartDeeply)
{
    auto source = MakeFinal(1);
    auto &s = static_cast<TFinalAnalyse &>(*source);
    s.LinkId = 42;
    s.ResultLookAt->Caption = QStringLiteral("picture");
    TFinalAnalyse copy;
    copy.Assign(&s);
    EXPECT_TRUE(copy.IsEqual(&s));
    EXPECT_EQ(copy.CombItems.Count(), 2);
    // PresCoeff and LinkId need checks of their own, because IsEqual holds even when they were not
    // copied.
    EXPECT_EQ(copy.PresCoeff, 0.75);
    EXPECT_EQ(copy.LinkId, 42);
    EXPECT_EQ(copy.ResultLookAt->Caption, QStringLiteral("picture"));
    s.CombItems.Items(0)->MinValue = -1; // the copy owns its own items
    EXPECT_EQ(copy.CombItems.Items(0)->MinValue, 10.0);
}

TEST(AnalysisAssign, SchemeCopiesItsCollections)
{
    auto source = MakeScheme(2, 1);
    TAnalyseScheme copy;
    copy.SubItems.Add(); // replaced, not appended to
    copy.Assign(source.get());
    EXPECT_TRUE(copy.IsEqual(source.get()));
    EXPECT_EQ(copy.SubItems.Count(), 1);
    // The equality above passes over PresCoeff in the nested outcomes too, so it is read directly
    // from the copied item.
    EXPECT_EQ(copy.AnalyseItems.Items(0)->PresCoeff, 0.75);
}

TEST(AnalysisAssign, MissingSourceChangesNothing)
{
    auto outcome = FullOutcome();
    // Built a second time and not copied, so that the test does not lean on the Assign it
    // examines.
    auto before = FullOutcome();
    outcome->Assign(nullptr);
    EXPECT_TRUE(outcome->IsEqual(before.get()));
    TFinalAnalyse final;
    final.FinalKind = 1;
    final.Assign(nullptr);
    EXPECT_EQ(final.FinalKind, 1);
}

TEST(AnalysisAssign, EstimateKeepsItsPhase)
{
    TPreliminaryEstimate source;
    source.Basis = 1;
    source.Phase = 2;
    FillBranch(*source.Branches.Add());
    TPreliminaryEstimate copy;
    copy.Assign(&source);
    // The source has phase 2, yet the copy keeps the 1 of a new estimate. IsEqual ignores the
    // phase and could not show this.
    EXPECT_EQ(copy.Phase, 1);
    EXPECT_EQ(copy.Basis, 1);
    EXPECT_EQ(copy.Branches.Count(), 1);
}

// These values also decide what a record holds when its stream leaves a field out: ages 1 to 150
// without an age limit, value kind 1 from an older combination item.
TEST(AnalysisDefaults, NewRecordsHaveTheirDefaults)
{
    TAnalyseItem a;
    EXPECT_EQ(a.AgeMin, 1.0);
    EXPECT_EQ(a.AgeMax, 150.0);
    EXPECT_EQ(a.PresCoeff, 1.0);
    EXPECT_EQ(a.LinkId, -1);
    EXPECT_EQ(a.ResultDescription->TextType, 0) << "plain, whatever the new-text setting says";
    TFinalAnalyseCombItem c;
    EXPECT_EQ(c.SectionIndex, -1);
    EXPECT_EQ(c.ValueKind, 1);
    TPEBranch b;
    EXPECT_EQ(b.MaxPercent, 100.0);
    TAnalyseSubItem k;
    EXPECT_EQ(k.QuestionIndex, -1);
    EXPECT_EQ(k.AnswerIndex, -1);
    TBranchingItem r;
    EXPECT_EQ(r.QuestionIndex, -1);
}

TEST(AnalysisDefaults, EstimateStandsAloneEvenWhenGivenACollection)
{
    TNVCollection<TPreliminaryEstimate> items;
    // The estimate takes the collection as an argument but does not join it: the collection stays
    // empty, and the estimate reports no collection and index -1.
    TPreliminaryEstimate estimate(&items);
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(estimate.Collection(), nullptr);
    EXPECT_EQ(estimate.Index(), -1);
    EXPECT_EQ(estimate.Phase, 1);
}

// ---- registry form of an outcome

class OutcomeRegistry : public ::testing::Test {
protected:
    TTempRegistry store;
    // The store is a member, so it is in place before the key is opened. A failed assertion here
    // skips the test body, while TearDown still runs.
    void SetUp() override { ASSERT_TRUE(OpenOptionsKey()); }
    void TearDown() override { CloseOptionsKey(); }

    // The prefix should end in an underscore: "AnalyseItem1_" does not take in the names of an
    // item 10. Sorting makes the result independent of the order in which the registry lists its
    // values.
    static QStringList NamesWith(const QString &start)
    {
        QStringList names;
        for (const QString &n : OptionsRegistry->GetValueNames())
            if (n.startsWith(start))
                names.append(n);
        names.sort();
        return names;
    }
};

TEST_F(OutcomeRegistry, SecondItemUsesNumberedNamesAndItsMediumFollowsThem)
{
    TNVCollection<TAnalyseItem> items;
    items.Add();
    // The number in the names counts from one, so this item with index 1 is written as
    // AnalyseItem2.
    TAnalyseItem *second = items.Add();
    FillOutcome(*second, true, true, false);
    second->ResultLookAt->ItemType = 1;
    second->ResultLookAt->ItemName = QStringLiteral("face.png");
    second->SaveToRegistry(QStringLiteral("pa_AnalyseItems"));

    const QString b = QStringLiteral("pa_AnalyseItems_AnalyseItem2_");
    QStringList own = NamesWith(b);
    // The names of the medium share the item's prefix, so they are taken out before the item's own
    // twelve names are compared, and are checked by value below.
    own.removeIf([&](const QString &n) { return n.startsWith(b + QStringLiteral("DataUnit_")); });
    QStringList expected;
    for (const char *field : {"IsSexLimit", "IsAgeLimit", "Sex", "AgeMin", "AgeMax", "IntervalMin", "IntervalMax", "PresCoeff",
                              "IsAttest", "ResultEstimation", "ResultFormulation", "ResultDescription"})
        expected.append(b + QLatin1String(field));
    expected.sort();
    EXPECT_EQ(own, expected);
    // The fallback of -1 differs from the expected 1, so a missing value cannot pass for a stored
    // one.
    EXPECT_EQ(ReadOptionInteger(b + QStringLiteral("DataUnit_ItemType"), -1), 1);
    EXPECT_EQ(ReadOptionString(b + QStringLiteral("DataUnit_ItemName"), QString()), QStringLiteral("face.png"));
    EXPECT_TRUE(NamesWith(QStringLiteral("pa_AnalyseItems_AnalyseItem1_")).isEmpty());
}

TEST_F(OutcomeRegistry, ConditionalValuesAreLeftOutAndReadAsDefaults)
{
    TAnalyseItem outcome; // outside a collection: no number in the names
    FillOutcome(outcome, false, false, true);
    outcome.SaveToRegistry(QStringLiteral("pfx"));
    for (const char *field : {"Sex", "AgeMin", "AgeMax", "ResultEstimation"})
        EXPECT_FALSE(OptionsRegistry->ValueExists(QStringLiteral("pfx_AnalyseItem_") + QLatin1String(field))) << field;
    // A value known to be written shows that the prefix is right. Without it, the absences above
    // could come from a misspelt name.
    EXPECT_TRUE(OptionsRegistry->ValueExists(QStringLiteral("pfx_AnalyseItem_IsAttest")));

    TAnalyseItem read;
    read.LoadFromRegistry(QStringLiteral("pfx"));
    EXPECT_TRUE(read.IsEqual(&outcome));
    EXPECT_EQ(read.AgeMin, 1.0);
    EXPECT_EQ(read.AgeMax, 150.0);
    EXPECT_EQ(read.ResultEstimation, 0.0);
}

TEST_F(OutcomeRegistry, CollectionReadsBackWithTypeZeroDescriptions)
{
    TNVCollection<TAnalyseItem> items;
    FillOutcome(*items.Add(), true, false, false);
    FillOutcome(*items.Add(), false, true, true);
    // Differs from the 0.75 of the other item, so values swapped between items are seen. As 0.4
    // has no exact binary form, the equality below also asks that the stored form lose nothing.
    items.Items(1)->PresCoeff = 0.4;
    for (int i = 0; i < items.Count(); ++i)
        items.Items(i)->SaveToRegistry(QStringLiteral("pa_AnalyseItems"));
    WriteOptionInteger(QStringLiteral("pa_AnalyseItems_ItemCount"), 2);

    TNVCollection<TAnalyseItem> read;
    ReadOptionCollection(QStringLiteral("pa_AnalyseItems"), &read);
    // Stops the test on a wrong count, since the loop below takes both items by index.
    ASSERT_EQ(read.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(read.Items(i)->IsEqual(items.Items(i)));
        EXPECT_EQ(read.Items(i)->PresCoeff, items.Items(i)->PresCoeff);
        EXPECT_EQ(read.Items(i)->ResultDescription->TextType, 0);
    }
}

TEST_F(OutcomeRegistry, NothingHappensWithoutTheRegistryObject)
{
    TAnalyseItem outcome;
    FillOutcome(outcome, true, true, false);
    // Written while the key is still open. A load that did reach the registry would turn
    // IsSexLimit to false, so the check at the end can fail.
    WriteOptionBool(QStringLiteral("x_AnalyseItem_IsSexLimit"), false);
    CloseOptionsKey();
    // The key is closed first and the object dropped after it. TearDown then calls CloseOptionsKey
    // once more, with no registry object left.
    OptionsRegistry.reset();
    outcome.SaveToRegistry(QStringLiteral("y"));
    outcome.LoadFromRegistry(QStringLiteral("x"));
    EXPECT_TRUE(outcome.IsSexLimit);
    // Still the 65 that was filled in and not the default 150: a load without the registry object
    // must not reset the fields either.
    EXPECT_EQ(outcome.AgeMax, 65.0);
}

} // namespace
