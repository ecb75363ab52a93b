// The common value records: their byte layouts (every conditional field and early
// ending, written and read back), old forms, comparison, copying, texts that hold a
// formatted document, look-ups, and the registry and data-set forms of the data unit and
// its neighbours.

#include <gtest/gtest.h>

#include "foundation/NVDataSet.h"
#include "foundation/NVSchema.h"
#include "foundation/NVSqlConnection.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonValues.h"
#include "foundation/USettings.h"
#include "tests/support/StreamFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>
#include <memory>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

using TItemPtr = std::unique_ptr<TNorvaneCollectionItem>;

// Parses the bytes into the given record, or into a new one when none is passed. Passing a filled
// record lets a test see which fields the reader overwrites and which it leaves alone. The
// function takes the record over and hands it back, so callers must use the returned pointer. The
// bytes must hold exactly one record, since leftovers fail the check.
template <class T> std::unique_ptr<T> ReadInto(TStreamFiles &files, const QByteArray &bytes, std::unique_ptr<T> record = nullptr)
{
    if (!record)
        record = std::make_unique<T>();
    auto in = files.Read(bytes);
    record->LoadFromStream(in.get());
    EXPECT_EQ(in->BytesLeft(), 0) << "the reader stopped exactly at the record's end";
    return record;
}

// The record is taken by non-const reference because saving can change it: a data unit without a
// usable file gets ItemType 0, and one with a file gets its ItemName shortened. Tests that compare
// afterwards see the changed record.
QByteArray WriteRecord(TStreamFiles &files, TNorvaneCollectionItem &record)
{
    return files.Write([&](TNVFileStream &s) { record.SaveToStream(&s); });
}

// The synonym is created by the limit's own list and stays there; the pointer is returned only for
// further changes, and callers here do not delete it.
TKeyWordSynonym *AddSynonym(TNVLimit &limit, const QString &text, double weight)
{
    TKeyWordSynonym *s = limit.Synonyms->Add();
    s->Text = text;
    s->Weight = weight;
    return s;
}

// Sets just the type and the name and leaves the rest at their defaults, for example PlaceType 1.
// The unit stays in the item's collection; the returned pointer lets a caller fill in more, as the
// copying test does with Caption.
TNVDataUnit *AddUnit(TNVRepresentationItem &item, std::uint8_t type, const QString &name)
{
    TNVDataUnit *u = item.DataUnits->Add();
    u->ItemType = type;
    u->ItemName = name;
    return u;
}

// ---------------------------------------------------------------------------------------
// Byte layouts: each record is written, compared with its bytes, and read back.

struct TLayoutCase {
    // Becomes the last part of the test's name, so it must be unique within the list and made of
    // letters, digits or underscores, as GoogleTest demands of parameter names.
    const char *Name;
    // A factory is held instead of a record because GoogleTest copies its parameters and a
    // unique_ptr cannot be copied. It also gives each run a new record, which matters as writing
    // may alter it.
    std::function<TItemPtr()> Make;  // the record as it is written
    // Spaces only group the fields for the reader. Integers and doubles stand low byte first, so 5
    // is 05000000 and 1.5 is 000000000000f83f.
    const char *Hex;                 // its stream form
    // Must make the same type as Make, otherwise the cast inside Check throws std::bad_cast.
    std::function<TItemPtr()> Fresh; // a new record to read into
    // Checks the record read back against the written one (after the writer ran).
    std::function<void(const TNorvaneCollectionItem &written, const TNorvaneCollectionItem &read)> Check;
};

// Wraps typed callbacks for T into the untyped TLayoutCase, so records of unrelated classes fit in
// one list. Without a check the record read back must equal the written one; a custom check
// replaces that comparison completely, so it has to call IsEqual itself where equality is still
// wanted.
template <class T>
TLayoutCase Layout(const char *name, std::function<void(T &)> fill, const char *hex,
                   std::function<void(const T &written, const T &read)> check = {})
{
    TLayoutCase c;
    c.Name = name;
    // The callback is captured by copy, because the parameter is gone by the time the test calls
    // Make.
    c.Make = [fill] {
        auto r = std::make_unique<T>();
        fill(*r);
        // The conversion fixes the lambda's result as the base pointer.
        return TItemPtr(std::move(r));
    };
    c.Hex = hex;
    c.Fresh = [] { return TItemPtr(std::make_unique<T>()); };
    c.Check = [check](const TNorvaneCollectionItem &w, const TNorvaneCollectionItem &r) {
        const T &written = dynamic_cast<const T &>(w);
        const T &read = dynamic_cast<const T &>(r);
        // An omitted check arrives as an empty std::function, which tests as false; calling it
        // would throw.
        if (check)
            check(written, read);
        else
            EXPECT_TRUE(read.IsEqual(&written)) << "read back equal to the written record";
    };
    return c;
}

// Sets the three fields that decide whether a text payload is written, and leaves match mode,
// flags, range values and synonyms as they were.
TNVLimit &TextLimit(TNVLimit &l, std::uint8_t kind, std::uint8_t condition, const QString &text)
{
    l.Kind = kind;
    l.Condition = condition;
    l.Text = text;
    return l;
}

const std::vector<TLayoutCase> &LayoutCases()
{
    // Reading the hex: short texts have a one-byte length and long texts a four-byte one. Synonym
    // "abc" with weight 1.5 is 03, 616263, eight bytes of double and a closing 00. Several forms
    // end early, without that closing byte, so the exact length matters as much as the values.
    static const std::vector<TLayoutCase> cases = {
        // --- the integer pair always carries its newer block
        Layout<TDuplexInteger>("DuplexWithDemo", [](auto &d) { d.Value1 = 5; d.Value2 = 7; d.Demo = true; },
                               "05000000 07000000 01 01 00",
                               [](const auto &w, const auto &r) {
                                   // After the integers 5 and 7, the first 01 announces the newer
                                   // block, the second is Demo and the 00 ends the record.
                                   EXPECT_TRUE(r.IsEqual(&w));
                                   // IsEqual leaves Demo out, so equality alone would not show
                                   // that the flag came back.
                                   EXPECT_TRUE(r.Demo);
                               }),
        Layout<TDuplexInteger>("DuplexDefaults", [](auto &) {}, "ffffffff ffffffff 01 00 00"),

        Layout<TKeyWordSynonym>("Synonym", [](auto &s) { s.Text = QStringLiteral("abc"); s.Weight = 1.5; },
                                "03 616263 000000000000f83f 00"),

        // --- value criteria: every ending and payload
        Layout<TNVLimit>("LimitKind0", [](auto &l) { l.Kind = 0; l.Text = QStringLiteral("lost"); }, "00000000",
                         [](const auto &, const auto &r) {
                             // Kind 0 ends the form at once: four zero bytes, no condition and no
                             // closing byte. The text set before writing is therefore lost.
                             EXPECT_EQ(r.Kind, 0);
                             EXPECT_TRUE(r.Text.isEmpty());
                         }),
        Layout<TNVLimit>("LimitCondition0", [](auto &l) { TextLimit(l, 1, 0, QStringLiteral("lost")); }, "01000000 00000000",
                         [](const auto &, const auto &r) {
                             // Condition 0 is the next early ending: kind and condition make eight
                             // bytes and nothing follows, not even the closing 00.
                             EXPECT_EQ(r.Condition, 0);
                             EXPECT_TRUE(r.Text.isEmpty());
                         }),
        Layout<TNVLimit>("LimitText1Condition2", [](auto &l) { TextLimit(l, 1, 2, QStringLiteral("lost")); },
                         "01000000 02000000",
                         [](const auto &, const auto &r) {
                             // Kind 1 with condition 2 also stops after eight bytes. Compare kind
                             // 0x81 below, which writes its text under the same condition.
                             EXPECT_EQ(r.Kind, 1);
                             EXPECT_EQ(r.Condition, 2);
                             EXPECT_TRUE(r.Text.isEmpty()) << "no payload for text criteria other than 3 and 4";
                         }),
        Layout<TNVLimit>("LimitBoolean4Condition1", [](auto &l) { l.Kind = 4; l.Condition = 1; l.LowValue = true; },
                         "04000000 01000000",
                         [](const auto &, const auto &r) { EXPECT_FALSE(r.LowValue.isValid()); }),
        Layout<TNVLimit>("LimitTextCondition3PlainWithSynonym",
                         [](auto &l) {
                             // The payload is the text with its length (02 6162), match mode 0 in
                             // four bytes, the two flags (01 00), the synonym count, one complete
                             // synonym record with its own end byte, and the closing 00 of the
                             // limit.
                             TextLimit(l, 1, 3, QStringLiteral("ab"));
                             // Both flags are set against their defaults of false and true, so a
                             // reader that skipped their bytes would be noticed.
                             l.CaseSensitive = true;
                             l.WholeText = false;
                             AddSynonym(l, QStringLiteral("x"), 0.5);
                         },
                         "01000000 03000000 02 6162 00000000 01 00"
                         " 01000000 01 78 000000000000e03f 00"
                         " 00",
                         [](const auto &w, const auto &r) {
                             EXPECT_TRUE(r.IsEqual(&w));
                             // The count is asserted first because Items(0) is used right after
                             // it.
                             ASSERT_EQ(r.Synonyms->Count(), 1);
                             EXPECT_EQ(r.Synonyms->Items(0)->Weight, 0.5);
                         }),
        Layout<TNVLimit>("LimitTextCondition4RegexHasNoFlags",
                         [](auto &l) { TextLimit(l, 1, 4, QStringLiteral("a")); l.MatchMode = 2; },
                         "01000000 04000000 01 61 02000000 00000000 00"),
        Layout<TNVLimit>("LimitKind81CarriesTextWhateverTheCondition",
                         [](auto &l) { TextLimit(l, 0x81, 2, QStringLiteral("a")); },
                         "81000000 02000000 01 61 00000000 00 01 00000000 00",
                         [](const auto &w, const auto &r) {
                             // Same condition as LimitText1Condition2, but with bit 0x80 set in
                             // the kind the text payload is present: 01 61, match mode 0, the
                             // default flags 00 01, no synonyms and the closing 00.
                             EXPECT_TRUE(r.IsEqual(&w));
                             EXPECT_EQ(r.Text, QStringLiteral("a"));
                         }),
        Layout<TNVLimit>("LimitKind80HasNoPayloadButEnds", [](auto &l) { l.Kind = 0x80; l.Condition = 5; },
                         "80000000 05000000 00"),
        Layout<TNVLimit>("LimitKind80Condition0", [](auto &l) { l.Kind = 0x80; l.Condition = 0; }, "80000000 00000000"),
        Layout<TNVLimit>("LimitKind84CarriesBooleanWithCondition1",
                         [](auto &l) { l.Kind = 0x84; l.Condition = 1; l.LowValue = true; },
                         "84000000 01000000 01 00"),
        Layout<TNVLimit>("LimitIntegerRange", [](auto &l) { l.Kind = 2; l.Condition = 1; l.LowValue = 3; l.HighValue = -2; },
                         "02000000 01000000 03000000 feffffff 00",
                         [](const auto &w, const auto &r) {
                             // The low bound 3 is 03000000 and the high bound -2 is feffffff, four
                             // bytes each.
                             EXPECT_TRUE(r.IsEqual(&w));
                             // The stored type is checked apart from the value, as a range read
                             // into doubles could hold the same numbers.
                             EXPECT_EQ(r.LowValue.metaType(), QMetaType::fromType<int>());
                         }),
        Layout<TNVLimit>("LimitIntegerRangeWithoutValuesWritesZeros", [](auto &l) { l.Kind = 2; l.Condition = 1; },
                         "02000000 01000000 00000000 00000000 00",
                         [](const auto &, const auto &r) {
                             // Unset bounds are not kept as unset: the writer puts zeros, and the
                             // reader returns valid integers 0. A limit without values thus comes
                             // back with the range 0 to 0, which is why this case does not ask for
                             // equality.
                             EXPECT_EQ(r.LowValue, QVariant(0));
                             EXPECT_EQ(r.HighValue, QVariant(0));
                         }),
        Layout<TNVLimit>("LimitRealRange", [](auto &l) { l.Kind = 3; l.Condition = 7; l.LowValue = 2.5; l.HighValue = -3.0; },
                         "03000000 07000000 0000000000000440 00000000000008c0 00",
                         [](const auto &w, const auto &r) {
                             // Real bounds take eight bytes each: 2.5 is 0000000000000440 and -3.0
                             // is 00000000000008c0.
                             EXPECT_TRUE(r.IsEqual(&w));
                             EXPECT_EQ(r.LowValue.metaType(), QMetaType::fromType<double>());
                         }),
        Layout<TNVLimit>("LimitBooleanCondition3", [](auto &l) { l.Kind = 4; l.Condition = 3; l.LowValue = true; },
                         "04000000 03000000 01 00"),
        Layout<TNVLimit>("LimitDateTimes",
                         [](auto &l) {
                             // Kind 6 stores its two bounds as eight-byte doubles. The second has
                             // a fraction, so a reader or writer that dropped the part after the
                             // point would turn 45001.25 into 45001 and fail.
                             l.Kind = 6;
                             l.Condition = 2;
                             l.LowValue = QVariant::fromValue(TDateTime(45000.0));
                             l.HighValue = QVariant::fromValue(TDateTime(45001.25));
                         },
                         "06000000 02000000 0000000000f9e540 0000000028f9e540 00",
                         [](const auto &w, const auto &r) {
                             EXPECT_TRUE(r.IsEqual(&w));
                             EXPECT_EQ(r.HighValue.template value<TDateTime>(), TDateTime(45001.25));
                         }),
        Layout<TNVLimit>("LimitUnknownKindEnds", [](auto &l) { l.Kind = 9; l.Condition = 1; }, "09000000 01000000 00"),

        // --- data units: the empty item, the placement ending, the application field
        Layout<TNVDataUnit>("UnitWithoutFileIsEmpty", [](auto &u) { u.ItemType = 3; u.Caption = QStringLiteral("c"); },
                            "00000000",
                            [](const auto &w, const auto &r) {
                                // Saving changes the source here: with no ItemName, type 3 becomes
                                // 0 and just that integer is written. Check therefore has to run
                                // after the writer.
                                EXPECT_EQ(w.ItemType, 0) << "the writer marks the item empty";
                                EXPECT_EQ(r.ItemType, 0);
                                EXPECT_TRUE(r.Caption.isEmpty());
                            }),
        Layout<TNVDataUnit>("UnitPlacement0Ends",
                            [](auto &u) { u.ItemType = 1; u.PlaceType = 0; u.ItemName = QStringLiteral("p.png"); },
                            "01000000 00000000",
                            [](const auto &, const auto &r) {
                                // Placement 0 ends the form after two integers, with no closing
                                // byte, so the name that was set does not come back although the
                                // item type does.
                                EXPECT_EQ(r.PlaceType, 0);
                                EXPECT_TRUE(r.ItemName.isEmpty());
                            }),
        Layout<TNVDataUnit>("UnitImageFull",
                            [](auto &u) {
                                // Type 1 writes type, placement, caption, description, name, the
                                // show flag and the closing 00. There is no application field
                                // between name and flag, unlike type 7 below.
                                u.ItemType = 1;
                                u.PlaceType = 2;
                                u.Caption = QStringLiteral("c");
                                // The line break becomes a single space, so the stored length is 5
                                // (6431 20 6432) although the text set here has six characters.
                                // Equality with the source cannot hold and is not asked for.
                                u.Descript = QStringLiteral("d1\r\nd2");
                                u.ItemName = QStringLiteral("p.png");
                                u.IsAutoShow = true;
                            },
                            "01000000 02000000 01 63 05000000 6431206432 05 702e706e67 01 00",
                            [](const auto &, const auto &r) {
                                EXPECT_EQ(r.Descript, QStringLiteral("d1 d2")) << "wrapped lines joined when written";
                                EXPECT_TRUE(r.IsAutoShow);
                                EXPECT_EQ(r.PlaceType, 2);
                            }),
        Layout<TNVDataUnit>("UnitType5DropsApplication",
                            [](auto &u) { u.ItemType = 5; u.ItemName = QStringLiteral("p.png"); u.ItemApp = QStringLiteral("app"); },
                            "05000000 01000000 00 00000000 05 702e706e67 00 00",
                            [](const auto &, const auto &r) {
                                // For type 5 the two bytes after the name are the show flag and
                                // the end of the record; the application set on the source is left
                                // out. Type 7 writes it in that place as 03 617070, so the two
                                // types must not be confused when the reader is changed.
                                EXPECT_EQ(r.ItemType, 5);
                                EXPECT_TRUE(r.ItemApp.isEmpty());
                            }),
        Layout<TNVDataUnit>("UnitType7KeepsApplication",
                            [](auto &u) { u.ItemType = 7; u.ItemName = QStringLiteral("p.png"); u.ItemApp = QStringLiteral("app"); },
                            "07000000 01000000 00 00000000 05 702e706e67 03 617070 00 00"),

        // --- texts by type
        Layout<TNorvaneTextData>("TextPlainJoinsWrappedLines",
                                 [](auto &t) { t.TextType = 0; t.Text = QStringLiteral("a\r\nb"); },
                                 "00000000 03000000 612062 00",
                                 [](const auto &, const auto &r) { EXPECT_EQ(r.Text, QStringLiteral("a b")); }),
        Layout<TNorvaneTextData>("TextLinesJoinedWithBar",
                                 [](auto &t) { t.TextType = 1; t.Text = QStringLiteral("a\r\nb"); t.FormatName = QStringLiteral("F"); },
                                 "01000000 03000000 617c62 01 46 00",
                                 [](const auto &w, const auto &r) {
                                     // Type 1 stores the line break as a bar (61 7c 62), followed
                                     // by the format name, and the reader turns the bar back into
                                     // CR LF. A bar typed by a user cannot be told from a break,
                                     // as the next case shows.
                                     EXPECT_TRUE(r.IsEqual(&w));
                                     EXPECT_EQ(r.Text, QStringLiteral("a\r\nb"));
                                 }),
        Layout<TNorvaneTextData>("TextBarInsideLineComesBackAsBreak",
                                 [](auto &t) { t.TextType = 1; t.Text = QStringLiteral("a|b"); },
                                 "01000000 03000000 617c62 08 44656661756c7431 00",
                                 [](const auto &, const auto &r) { EXPECT_EQ(r.Text, QStringLiteral("a\r\nb")); }),
        Layout<TNorvaneTextData>("TextDocument",
                                 [](auto &t) { t.TextType = 2; t.Text = QStringLiteral("t"); t.Data->Assign(QByteArray("XYZ")); },
                                 "02000000 01000000 74 0300000000000000 58595a 00",
                                 [](const auto &, const auto &r) { EXPECT_EQ(r.Data->Data(), QByteArray("XYZ")); }),
        Layout<TNorvaneTextData>("TextEmptyDocument", [](auto &t) { t.TextType = 2; },
                                 "02000000 00000000 0000000000000000 00",
                                 [](const auto &, const auto &r) {
                                     // After the text, type 2 carries the document size in eight
                                     // bytes and then the document itself. A size of zero is
                                     // followed directly by the closing 00.
                                     EXPECT_EQ(r.Data->Size(), 0);
                                     EXPECT_TRUE(r.IsEmpty());
                                 }),
        Layout<TNorvaneTextData>("TextUnknownType", [](auto &t) { t.TextType = 3; t.Text = QStringLiteral("lost"); },
                                 "03000000 00",
                                 [](const auto &, const auto &r) {
                                     // For type 3 just the type and the closing byte are written,
                                     // so neither text nor format name can come back.
                                     EXPECT_EQ(r.TextType, 3);
                                     EXPECT_TRUE(r.Text.isEmpty());
                                 }),

        // --- a text with media: the parent's form with its end byte first
        Layout<TNVRepresentationItem>("RepresentationWithUnit",
                                      [](auto &q) {
                                          // The text part comes first, complete with its own
                                          // closing 00 (00000000 01000000 71 00). Then follow the
                                          // unit count, the unit with its closing 00, and one more
                                          // 00 for the whole record. Dropping any of these end
                                          // bytes would shift what follows.
                                          q.TextType = 0;
                                          q.Text = QStringLiteral("q");
                                          AddUnit(q, 1, QStringLiteral("p.png"));
                                      },
                                      "00000000 01000000 71 00"
                                      " 01000000 01000000 01000000 00 00000000 05 702e706e67 00 00"
                                      " 00",
                                      [](const auto &w, const auto &r) {
                                          EXPECT_TRUE(r.IsEqual(&w));
                                          EXPECT_EQ(r.GetImageFile(), QStringLiteral("p.png"));
                                      }),

        Layout<TDeveloper>("Developer",
                           [](auto &d) {
                               d.Name = QStringLiteral("n");
                               d.Organisation = QStringLiteral("o");
                               d.WWW = QStringLiteral("w");
                               d.EMail = QStringLiteral("e");
                               d.OtherContacts = QStringLiteral("x\r\ny");
                               d.Additional = QStringLiteral("z");
                               d.CopyrightText = QStringLiteral("c");
                           },
                           "01 6e 01 6f 01 77 01 65 03000000 782079 00000000 01000000 7a 01 63 00",
                           [](const auto &, const auto &r) {
                               // OtherContacts loses its line break in the stream (78 20 79). The
                               // data-set form of the same record keeps it, see
                               // DeveloperCardColumns.
                               EXPECT_EQ(r.OtherContacts, QStringLiteral("x y"));
                               EXPECT_EQ(r.CopyrightText, QStringLiteral("c"));
                           }),
        Layout<TLanguageItem>("LanguageDefaults", [](auto &) {}, "07 527573736961 6e 09 243030303030343139 03 525553 00"),
        Layout<TTranslationItem>("Translation",
                                 [](auto &t) {
                                     // The language is written as a whole record inside this one,
                                     // with its own closing 00 after 02 454e. The string count 2
                                     // comes next, then each string with a four-byte length.
                                     t.Language->Name = QStringLiteral("E");
                                     t.Language->LocaleID = QStringLiteral("$9");
                                     t.Language->Ext = QStringLiteral("EN");
                                     t.Strings = {QStringLiteral("a"), QStringLiteral("bc")};
                                 },
                                 "01 45 02 2439 02 454e 00 02000000 01000000 61 02000000 6263 00"),
        Layout<TTranslationItem>("TranslationWithoutStrings", [](auto &) {},
                                 "07 527573736961 6e 09 243030303030343139 03 525553 00 00000000 00"),
        // The report template has no stream form.
        Layout<TReportItem>("ReportItemWritesNothing", [](auto &r) { r.FileName = QStringLiteral("r.frf"); }, "",
                            [](const auto &, const auto &r) { EXPECT_TRUE(r.FileName.isEmpty()); }),
    };
    return cases;
}

// GoogleTest finds this by argument-dependent look-up, so it must stay in the namespace of
// TLayoutCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const TLayoutCase &c, std::ostream *os) { *os << c.Name; }

class ValueLayouts : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(ValueLayouts, WrittenAndReadBack)
{
    const TLayoutCase &c = GetParam();
    TStreamFiles files;
    // Kept until the end of the test, since Check compares against the record as the writer left
    // it.
    TItemPtr written = c.Make();
    const QByteArray bytes = WriteRecord(files, *written);
    // Compared before reading back: a writer and reader that shared the same mistake would still
    // agree with each other, and only the fixed bytes would show it.
    EXPECT_EQ(bytes, FromHex(c.Hex));

    // Reading starts from a new record, so a field the stream does not carry shows its default and
    // not the value written.
    TItemPtr read = c.Fresh();
    auto in = files.Read(bytes);
    read->LoadFromStream(in.get());
    EXPECT_EQ(in->BytesLeft(), 0) << "the reader stopped exactly at the record's end";
    c.Check(*written, *read);
}

INSTANTIATE_TEST_SUITE_P(CommonValues, ValueLayouts, ::testing::ValuesIn(LayoutCases()),
                         [](const auto &info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------
// Old forms and fields a reader leaves alone.

TEST(CommonValuesOldForms, PairWithoutNewerBlockReadsDemoFalse)
{
    TStreamFiles files;
    // A 00 stands where 01 would open the newer block, so the record ends after the pair and Demo
    // is false.
    auto d = ReadInto<TDuplexInteger>(files, FromHex("05000000 07000000 00"));
    EXPECT_EQ(d->Value1, 5);
    EXPECT_EQ(d->Value2, 7);
    EXPECT_FALSE(d->Demo);
}

TEST(CommonValuesOldForms, SingleZeroIntegerIsAnEmptyDataUnit)
{
    TStreamFiles files;
    auto u = ReadInto<TNVDataUnit>(files, FromHex("00000000"));
    EXPECT_EQ(u->ItemType, 0);
    // The reader stops at item type 0, so PlaceType is still 1, the value a new unit starts with.
    EXPECT_EQ(u->PlaceType, 1);
    EXPECT_TRUE(u->ItemName.isEmpty());
}

TEST(CommonValuesOldForms, MaskAndExpressionModesKeepTheFlags)
{
    TStreamFiles files;
    auto preset = std::make_unique<TNVLimit>();
    // Flags set against their defaults, so the test can tell a reader that leaves them alone from
    // one that resets them.
    preset->CaseSensitive = true;
    preset->WholeText = false;
    // With match mode 1 the synonym count follows the mode directly: 01 61, 01000000, 00000000,
    // 00. In mode 0 the two flag bytes would stand between them, so reading them here would shift
    // the rest of the record.
    auto l = ReadInto<TNVLimit>(files, FromHex("01000000 03000000 01 61 01000000 00000000 00"), std::move(preset));
    EXPECT_EQ(l->MatchMode, 1);
    EXPECT_TRUE(l->CaseSensitive);
    EXPECT_FALSE(l->WholeText);
}

TEST(CommonValuesOldForms, ReadingSynonymsReplacesTheEarlierOnes)
{
    TStreamFiles files;
    auto preset = std::make_unique<TNVLimit>();
    // This one must be gone afterwards. If the reader appended to the list, the count would be 2
    // instead of 1.
    AddSynonym(*preset, QStringLiteral("old"), 2.0);
    auto l = ReadInto<TNVLimit>(files, FromHex("01000000 03000000 01 61 00000000 00 01 01000000 01 78 000000000000e03f 00 00"),
                                std::move(preset));
    ASSERT_EQ(l->Synonyms->Count(), 1);
    EXPECT_EQ(l->Synonyms->Items(0)->Text, QStringLiteral("x"));
}

TEST(CommonValuesOldForms, EmptyTranslationListKeepsTheStringsHeld)
{
    TStreamFiles files;
    auto preset = std::make_unique<TTranslationItem>();
    // A count of zero is treated as nothing to replace, so this string stays, while the language
    // inside the same record is overwritten, even by empty texts.
    preset->Strings = {QStringLiteral("keep")};
    // The bytes are name "E", empty locale, empty extension and the language's end byte, followed
    // by string count 0 and the outer end byte.
    auto t = ReadInto<TTranslationItem>(files, FromHex("01 45 00 00 00 00000000 00"), std::move(preset));
    EXPECT_EQ(t->Language->Name, QStringLiteral("E"));
    EXPECT_TRUE(t->Language->Ext.isEmpty());
    EXPECT_EQ(t->Strings, QStringList{QStringLiteral("keep")});

    auto replaced = std::make_unique<TTranslationItem>();
    // With a count above zero the list is replaced as a whole: two old strings give way to the
    // single "n", and no second one is left over.
    replaced->Strings = {QStringLiteral("old1"), QStringLiteral("old2")};
    replaced = ReadInto<TTranslationItem>(files, FromHex("00 00 00 00 01000000 01000000 6e 00"), std::move(replaced));
    EXPECT_EQ(replaced->Strings, QStringList{QStringLiteral("n")});
}

TEST(CommonValuesOldForms, LinesFormBreaksAtEveryBar)
{
    TStreamFiles files;
    // The five bytes 61 7c 62 7c 63 are "a|b|c"; two bars give two breaks and so three lines.
    auto t = ReadInto<TNorvaneTextData>(files, FromHex("01000000 05000000 617c627c63 01 46 00"));
    EXPECT_EQ(t->Text, QStringLiteral("a\r\nb\r\nc"));
    EXPECT_EQ(t->FormatName, QStringLiteral("F"));
}

// ---------------------------------------------------------------------------------------
// Comparison: which differences count, per class.

struct TEqualCase {
    const char *Name;
    // Builds both records anew on each call, for the same reason as in TLayoutCase: the parameters
    // have to be copyable.
    std::function<std::pair<TItemPtr, TItemPtr>()> Make;
    // The result expected from IsEqual in both directions.
    bool Equal;
};

// Two records filled alike, the second changed.
template <class T>
TEqualCase Differ(const char *name, std::function<void(T &)> fill, std::function<void(T &)> change, bool equal)
{
    // The same fill runs on both records before the change, so a difference can come only from the
    // change. With an empty change the case checks that two separately built records are equal.
    return {name,
            [fill, change] {
                auto a = std::make_unique<T>();
                auto b = std::make_unique<T>();
                fill(*a);
                fill(*b);
                change(*b);
                return std::pair<TItemPtr, TItemPtr>(std::move(a), std::move(b));
            },
            equal};
}

// Fills more than one kind of limit would use: a text criterion that also holds an integer low
// value and a real high value. IsEqual compares these whatever the kind, so changing LowValue from
// 3 to 2 counts here too. The text starts with a capital Cyrillic letter to show that case matters
// outside ASCII as well.
void FillLimit(TNVLimit &l)
{
    TextLimit(l, 1, 3, QStringLiteral("Текст"));
    l.LowValue = 3;
    l.HighValue = 4.5;
    AddSynonym(l, QStringLiteral("s1"), 0.5);
    AddSynonym(l, QStringLiteral("s2"), 0.25);
}

// The values are chosen to differ from the defaults and to survive saving: type 7 keeps ItemApp,
// and a non-empty ItemName keeps the unit from being saved as empty. The registry and data-set
// tests rely on both.
void FillUnit(TNVDataUnit &u)
{
    u.ItemType = 7;
    u.PlaceType = 2;
    u.Caption = QStringLiteral("c");
    u.Descript = QStringLiteral("d");
    u.ItemName = QStringLiteral("n");
    u.ItemApp = QStringLiteral("a");
    u.IsAutoShow = true;
}

void FillDeveloper(TDeveloper &d)
{
    d.Name = QStringLiteral("1");
    d.Organisation = QStringLiteral("2");
    d.WWW = QStringLiteral("3");
    d.EMail = QStringLiteral("4");
    d.OtherContacts = QStringLiteral("5");
    d.Awards = QStringLiteral("6");
    d.Additional = QStringLiteral("7");
    d.CopyrightText = QStringLiteral("8");
}

// Returns a filler for the given text type. It also sets a format name and document bytes for
// types that do not compare them, which is what the "Ignores" cases need. T may be a class built
// on the text record, as with TNVRepresentationItem.
template <class T> auto Text(std::uint8_t type)
{
    return [type](T &t) {
        t.TextType = type;
        t.Text = QStringLiteral("t");
        t.FormatName = QStringLiteral("F");
        t.Data->Assign(QByteArray("doc"));
    };
}

// Two different strings, so that their order can be swapped.
void FillTranslation(TTranslationItem &t) { t.Strings = {QStringLiteral("a"), QStringLiteral("b")}; }

const std::vector<TEqualCase> &EqualCases()
{
    using L = TNVLimit;
    using U = TNVDataUnit;
    using D = TDeveloper;
    using X = TNorvaneTextData;
    using R = TNVRepresentationItem;
    // For the text record the type decides what counts. Type 0 compares the text but not the
    // format name, type 1 both, type 2 the text but not the document bytes, and type 5 nothing
    // beyond the type itself. A test that must prove a document equal therefore has to look at its
    // bytes as well.
    static const std::vector<TEqualCase> cases = {
        Differ<TDuplexInteger>("PairDemoIgnored", [](auto &) {}, [](auto &d) { d.Demo = true; }, true),
        Differ<TDuplexInteger>("PairValue1", [](auto &) {}, [](auto &d) { d.Value1 = 0; }, false),
        Differ<TDuplexInteger>("PairValue2", [](auto &) {}, [](auto &d) { d.Value2 = 0; }, false),
        Differ<TKeyWordSynonym>("SynonymTextCase", [](auto &s) { s.Text = QStringLiteral("a"); },
                                [](auto &s) { s.Text = QStringLiteral("A"); }, false),
        Differ<TKeyWordSynonym>("SynonymWeight", [](auto &) {}, [](auto &s) { s.Weight = 2; }, false),

        Differ<L>("LimitSame", FillLimit, [](auto &) {}, true),
        Differ<L>("LimitKind", FillLimit, [](auto &l) { l.Kind = 0x81; }, false),
        Differ<L>("LimitCondition", FillLimit, [](auto &l) { l.Condition = 4; }, false),
        Differ<L>("LimitText", FillLimit, [](auto &l) { l.Text = QStringLiteral("текст"); }, false),
        Differ<L>("LimitLowValue", FillLimit, [](auto &l) { l.LowValue = 2; }, false),
        Differ<L>("LimitLowValueMissing", FillLimit, [](auto &l) { l.LowValue = QVariant(); }, false),
        Differ<L>("LimitHighValue", FillLimit, [](auto &l) { l.HighValue = 4.25; }, false),
        Differ<L>("LimitMatchMode", FillLimit, [](auto &l) { l.MatchMode = 1; }, false),
        Differ<L>("LimitCaseSensitive", FillLimit, [](auto &l) { l.CaseSensitive = true; }, false),
        Differ<L>("LimitWholeText", FillLimit, [](auto &l) { l.WholeText = false; }, false),
        Differ<L>("LimitSynonymWeight", FillLimit, [](auto &l) { l.Synonyms->Items(1)->Weight = 1; }, false),
        Differ<L>("LimitSynonymOrder", FillLimit,
                  [](auto &l) {
                      // The same two synonyms are put back in reverse order; the lists hold equal
                      // items, yet the limits differ.
                      l.Synonyms->Clear();
                      AddSynonym(l, QStringLiteral("s2"), 0.25);
                      AddSynonym(l, QStringLiteral("s1"), 0.5);
                  },
                  false),
        Differ<L>("LimitSynonymMissing", FillLimit, [](auto &l) { l.Synonyms->Delete(1); }, false),

        Differ<U>("UnitSame", FillUnit, [](auto &) {}, true),
        Differ<U>("UnitItemType", FillUnit, [](auto &u) { u.ItemType = 1; }, false),
        Differ<U>("UnitPlaceType", FillUnit, [](auto &u) { u.PlaceType = 1; }, false),
        Differ<U>("UnitCaption", FillUnit, [](auto &u) { u.Caption.clear(); }, false),
        Differ<U>("UnitDescript", FillUnit, [](auto &u) { u.Descript = QStringLiteral("d "); }, false),
        Differ<U>("UnitItemName", FillUnit, [](auto &u) { u.ItemName = QStringLiteral("N"); }, false),
        Differ<U>("UnitItemApp", FillUnit, [](auto &u) { u.ItemApp.clear(); }, false),
        Differ<U>("UnitIsAutoShow", FillUnit, [](auto &u) { u.IsAutoShow = false; }, false),

        Differ<X>("TextType", Text<X>(0), [](auto &t) { t.TextType = 1; }, false),
        Differ<X>("TextPlainText", Text<X>(0), [](auto &t) { t.Text = QStringLiteral("u"); }, false),
        Differ<X>("TextPlainIgnoresFormat", Text<X>(0), [](auto &t) { t.FormatName = QStringLiteral("G"); }, true),
        Differ<X>("TextLinesFormat", Text<X>(1), [](auto &t) { t.FormatName = QStringLiteral("G"); }, false),
        Differ<X>("TextLinesText", Text<X>(1), [](auto &t) { t.Text = QStringLiteral("u"); }, false),
        Differ<X>("TextDocumentIgnoresBytes", Text<X>(2), [](auto &t) { t.Data->Assign(QByteArray("other")); }, true),
        Differ<X>("TextDocumentText", Text<X>(2), [](auto &t) { t.Text = QStringLiteral("u"); }, false),
        Differ<X>("TextUnknownTypeComparesOnlyType", Text<X>(5), [](auto &t) { t.Text = QStringLiteral("u"); }, true),

        Differ<R>("RepresentationSame", [](auto &q) { Text<R>(0)(q); AddUnit(q, 1, QStringLiteral("p")); }, [](auto &) {}, true),
        Differ<R>("RepresentationUnit", [](auto &q) { Text<R>(0)(q); AddUnit(q, 1, QStringLiteral("p")); },
                  [](auto &q) { q.DataUnits->Items(0)->ItemName = QStringLiteral("q"); }, false),
        Differ<R>("RepresentationUnitCount", [](auto &q) { Text<R>(0)(q); }, [](auto &q) { AddUnit(q, 1, QStringLiteral("p")); },
                  false),
        Differ<R>("RepresentationText", [](auto &q) { Text<R>(0)(q); }, [](auto &q) { q.Text = QStringLiteral("u"); }, false),

        Differ<D>("DeveloperSame", FillDeveloper, [](auto &) {}, true),
        Differ<D>("DeveloperName", FillDeveloper, [](auto &d) { d.Name.clear(); }, false),
        Differ<D>("DeveloperOrganisation", FillDeveloper, [](auto &d) { d.Organisation.clear(); }, false),
        Differ<D>("DeveloperWWW", FillDeveloper, [](auto &d) { d.WWW.clear(); }, false),
        Differ<D>("DeveloperEMail", FillDeveloper, [](auto &d) { d.EMail.clear(); }, false),
        Differ<D>("DeveloperOtherContacts", FillDeveloper, [](auto &d) { d.OtherContacts.clear(); }, false),
        Differ<D>("DeveloperAwards", FillDeveloper, [](auto &d) { d.Awards.clear(); }, false),
        Differ<D>("DeveloperAdditional", FillDeveloper, [](auto &d) { d.Additional.clear(); }, false),
        Differ<D>("DeveloperCopyright", FillDeveloper, [](auto &d) { d.CopyrightText.clear(); }, false),

        Differ<TLanguageItem>("LanguageSame", [](auto &) {}, [](auto &) {}, true),
        Differ<TLanguageItem>("LanguageName", [](auto &) {}, [](auto &l) { l.Name = QStringLiteral("English"); }, false),
        Differ<TLanguageItem>("LanguageLocale", [](auto &) {}, [](auto &l) { l.LocaleID = QStringLiteral("$00000409"); }, false),
        Differ<TLanguageItem>("LanguageExt", [](auto &) {}, [](auto &l) { l.Ext = QStringLiteral("rus"); }, false),

        Differ<TTranslationItem>("TranslationSame", FillTranslation, [](auto &) {}, true),
        Differ<TTranslationItem>("TranslationLanguage", FillTranslation, [](auto &t) { t.Language->Ext = QStringLiteral("ENG"); },
                                 false),
        Differ<TTranslationItem>("TranslationOrder", FillTranslation,
                                 [](auto &t) { t.Strings = {QStringLiteral("b"), QStringLiteral("a")}; }, false),
        Differ<TTranslationItem>("TranslationCount", FillTranslation, [](auto &t) { t.Strings.append(QString()); }, false),

        // The report template keeps the base comparison: never equal.
        Differ<TReportItem>("ReportItemNeverEqual", [](auto &) {}, [](auto &) {}, false),
    };
    return cases;
}

void PrintTo(const TEqualCase &c, std::ostream *os) { *os << c.Name; }

class ValueComparison : public ::testing::TestWithParam<TEqualCase> {};

// Runs one prepared pair through IsEqual.
TEST_P(ValueComparison, DifferencesThatCount)
{
    auto [a, b] = GetParam().Make();
    // Both directions are asked, since a comparison that looked at just one side's collections
    // could give different answers, for instance when one representation has a unit and the other
    // has none.
    EXPECT_EQ(a->IsEqual(b.get()), GetParam().Equal);
    EXPECT_EQ(b->IsEqual(a.get()), GetParam().Equal);
    // A null argument is a legal question with the answer false.
    EXPECT_FALSE(a->IsEqual(nullptr));
}

INSTANTIATE_TEST_SUITE_P(CommonValues, ValueComparison, ::testing::ValuesIn(EqualCases()),
                         [](const auto &info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------
// Copying

TEST(CommonValuesAssign, DocumentCopyReplacesEarlierBytes)
{
    TNorvaneTextData source, target;
    source.TextType = 2;
    source.Text = QStringLiteral("plain");
    source.Data->Assign(QByteArray("ab"));
    // Longer than the new document, so an Assign that overwrote bytes without shortening the data
    // would leave a tail behind "ab".
    target.Data->Assign(QByteArray("a much longer earlier document"));
    target.Assign(&source);
    EXPECT_EQ(target.TextType, 2);
    EXPECT_EQ(target.Text, QStringLiteral("plain"));
    EXPECT_EQ(target.Data->Data(), QByteArray("ab"));

    // Changes the source after the copy to see whether the target follows.
    source.Data->Assign(QByteArray("changed"));
    EXPECT_EQ(target.Data->Data(), QByteArray("ab")) << "a copy, not a shared document";
}

TEST(CommonValuesAssign, LimitAndRepresentationCopyTheirCollections)
{
    TNVLimit source;
    FillLimit(source);
    TNVLimit target;
    // Must disappear in the copy: if Assign added to the list, the target would hold three
    // synonyms and not equal the source.
    AddSynonym(target, QStringLiteral("gone"), 1);
    target.Assign(&source);
    EXPECT_TRUE(target.IsEqual(&source));
    // The copied list has to own separate synonyms; with shared ones the target's first text would
    // change too.
    source.Synonyms->Items(0)->Text = QStringLiteral("changed");
    EXPECT_EQ(target.Synonyms->Items(0)->Text, QStringLiteral("s1"));

    TNVRepresentationItem q, copy;
    q.TextType = 1;
    q.Text = QStringLiteral("a\r\nb");
    q.FormatName = QStringLiteral("Table");
    // Caption is set through the returned pointer, so the copy is checked on a field that AddUnit
    // does not fill.
    AddUnit(q, 2, QStringLiteral("s.wav"))->Caption = QStringLiteral("звук");
    copy.Assign(&q);
    EXPECT_TRUE(copy.IsEqual(&q));
    EXPECT_EQ(copy.DataUnits->Items(0)->Caption, QStringLiteral("звук"));
}

TEST(CommonValuesAssign, MissingOrForeignSourceIsIgnored)
{
    TNVDataUnit unit;
    FillUnit(unit);
    TDuplexInteger pair;
    // Neither a null source nor one of another class may clear or change the unit, so it must
    // still match a freshly filled one.
    unit.Assign(nullptr);
    unit.Assign(&pair);
    TNVDataUnit expected;
    FillUnit(expected);
    EXPECT_TRUE(unit.IsEqual(&expected));

    TReportItem report, copy;
    report.FileName = QStringLiteral("r.frf");
    report.IsUsed = false;
    report.AppModeID = 3;
    copy.Assign(&report);
    // The fields are checked one by one because IsEqual is false for report items even when they
    // hold the same values.
    EXPECT_EQ(copy.FileName, QStringLiteral("r.frf"));
    EXPECT_FALSE(copy.IsUsed);
    EXPECT_EQ(copy.AppModeID, 3);
}

// ---------------------------------------------------------------------------------------
// Emptiness, defaults and look-ups

TEST(CommonValuesText, Emptiness)
{
    struct TRow {
        std::uint8_t Type;
        QString Text;
        QByteArray Data;
        bool Empty;
    };
    // For types 0 and 1 a text of nothing but spaces, tabs and line breaks is empty, whatever the
    // document holds. For type 2 just the document bytes decide: "has text" without a document is
    // empty, and one byte of document without text is not.
    const TRow rows[] = {
        {0, QStringLiteral(" \r\n\t "), {}, true},
        {0, QStringLiteral(" x "), {}, false},
        {1, QStringLiteral("\r\n"), QByteArray("doc"), true},
        {1, QStringLiteral("a"), {}, false},
        {2, QStringLiteral("has text"), {}, true},
        {2, QString(), QByteArray("d"), false},
    };
    for (const TRow &row : rows) {
        TNorvaneTextData t;
        t.TextType = row.Type;
        t.Text = row.Text;
        t.Data->Assign(row.Data);
        // The type is cast to int for the message, as an 8-bit integer would be printed as a
        // character.
        EXPECT_EQ(t.IsEmpty(), row.Empty) << "type " << int(row.Type) << " text " << row.Text.toStdString();
    }
}

TEST(CommonValuesText, NewTextTakesTheDefaultTextTypeSetting)
{
    // The setting is global to the process, so it is put back before the checks; otherwise records
    // created by later tests would start with type 2.
    const std::int32_t saved = AppSettings.DefaultNewTextType;
    AppSettings.DefaultNewTextType = 0;
    // The type is taken when the record is constructed, so changing the setting to 2 afterwards
    // does not touch this one.
    TNorvaneTextData plain;
    AppSettings.DefaultNewTextType = 2;
    TNVRepresentationItem formatted;
    AppSettings.DefaultNewTextType = saved;
    EXPECT_EQ(plain.TextType, 0);
    EXPECT_EQ(formatted.TextType, 2);
    EXPECT_EQ(formatted.FormatName, QStringLiteral("Default1"));
}

TEST(CommonValuesRepresentation, LookUpsByItemType)
{
    TNVRepresentationItem q;
    EXPECT_EQ(q.IndexOfDataUnitType(1), -1);
    // Takes index 0, which makes the first image sit at index 1. A look-up that skipped empty
    // units while counting would return 0.
    AddUnit(q, 0, QStringLiteral("empty.png"));
    AddUnit(q, 1, QStringLiteral("first.png"));
    // A second unit of the same type: the look-up and GetImageFile must both give the first.
    AddUnit(q, 1, QStringLiteral("second.png"));
    AddUnit(q, 3, QStringLiteral("v.avi"));
    EXPECT_EQ(q.IndexOfDataUnitType(0), -1) << "item type 0 is never looked up";
    EXPECT_EQ(q.IndexOfDataUnitType(1), 1);
    EXPECT_EQ(q.IndexOfDataUnitType(3), 3);
    EXPECT_EQ(q.IndexOfDataUnitType(2), -1);
    EXPECT_TRUE(q.HasImage());
    EXPECT_TRUE(q.HasVideo());
    EXPECT_FALSE(q.HasAudio());
    EXPECT_EQ(q.GetImageFile(), QStringLiteral("first.png"));
    EXPECT_EQ(q.GetVideoFile(), QStringLiteral("v.avi"));
    // With no unit of the wanted type the file name is empty; no error is raised.
    EXPECT_TRUE(q.GetAudioFile().isEmpty());
}

// ---------------------------------------------------------------------------------------
// Attachments: the data unit stores its file beside the stream's file.

TEST(CommonValuesAttachments, ReferencedFileIsStoredAndItsBareNameWritten)
{
    TStreamFiles files;
    const QString source = files.Path(QStringLiteral("media/pic.png"));
    // The length is given explicitly, 12 bytes for the escaped first byte and the eleven
    // characters after it.
    WriteFileBytes(source, QByteArray("\x89PNG picture", 12));
    TNVDataUnit unit;
    unit.ItemType = 1;
    unit.ItemName = source;
    // Saving does more than produce bytes: it puts a copy of the file in the "out.files" folder
    // and replaces the unit's ItemName by the bare name. The next checks look at both effects.
    const QByteArray bytes = WriteRecord(files, unit);
    EXPECT_EQ(unit.ItemName, QStringLiteral("pic.png"));
    EXPECT_EQ(ReadFileBytes(files.Path(QStringLiteral("out.files/pic.png"))), QByteArray("\x89PNG picture", 12));
    // The name is stored as 07 and seven characters, with no folder, so the record does not depend
    // on where the picture came from.
    EXPECT_EQ(bytes, FromHex("01000000 01000000 00 00000000 07 7069632e706e67 00 00"));
}

TEST(CommonValuesAttachments, MissingFileWarnsAndSavesAnEmptyItem)
{
    // Has to exist before the record is written, as it counts the warnings raised during saving.
    TUiHooksRecorder hooks;
    TStreamFiles files;
    TNVDataUnit unit;
    unit.ItemType = 2;
    unit.ItemName = files.Path(QStringLiteral("nowhere/gone.wav"));
    // A file that cannot be found does not stop the save. The unit is turned into an empty one,
    // its name is cleared, and the stream gets the single zero integer that the reader takes as an
    // empty unit.
    EXPECT_EQ(WriteRecord(files, unit), FromHex("00000000"));
    EXPECT_EQ(unit.ItemType, 0);
    EXPECT_TRUE(unit.ItemName.isEmpty());
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 1);
}

// ---------------------------------------------------------------------------------------
// Texts that hold a formatted document

const QByteArray kPicture("\x89PNG\r\n\x1a\n\x00\xff pixels", 18);

TEST(CommonValuesDocument, DocumentWithPictureRoundTripsThroughTheStream)
{
    TStreamFiles files;
    TNorvaneTextData text;
    // Starts as plain text to show that SetDocument itself switches the type to 2.
    text.TextType = 0;
    // The markup covers what the plain form has to deal with: the style block is left out, the
    // entity &amp; becomes "&", the <br> becomes a line break, and the paragraph with just a
    // picture adds no line of its own.
    const QString html = QStringLiteral("<html><head><style>p {color: red}</style></head><body>"
                                        "<p>Привет, <b>мир</b> &amp; всё</p><p><img src=\"pic1.png\"></p>"
                                        "<p>вторая&nbsp;строка<br>третья</p></body></html>");
    text.SetDocument(html, {{QStringLiteral("pic1.png"), kPicture}});
    EXPECT_EQ(text.TextType, 2);
    EXPECT_EQ(text.Text, QStringLiteral("Привет, мир & всё\r\nвторая строка\r\nтретья")) << "the builder sets the plain form";
    EXPECT_TRUE(text.HasOwnDocument());
    EXPECT_FALSE(text.IsEmpty());

    auto back = ReadInto<TNorvaneTextData>(files, WriteRecord(files, text));
    // For type 2 this compares the text and not the document bytes, so the document is opened and
    // compared part by part below.
    EXPECT_TRUE(back->IsEqual(&text));
    const auto doc = back->Document();
    // Asserted, not expected, because the optional is dereferenced next.
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->Html, html);
    // The count must be right before Pictures[0] may be touched.
    ASSERT_EQ(doc->Pictures.size(), 1u);
    EXPECT_EQ(doc->Pictures[0].Name, QStringLiteral("pic1.png"));
    EXPECT_EQ(doc->Pictures[0].Bytes, kPicture);
}

TEST(CommonValuesDocument, ForeignBlobSurvivesUnchangedAndShowsItsPlainText)
{
    TStreamFiles files;
    const QByteArray rtf("{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\\f0 Hello\\par}\x00\x01", 41);
    TNorvaneTextData text;
    text.TextType = 2;
    text.Text = QStringLiteral("Hello");
    text.Data->Assign(rtf);
    // Bytes that are not in this program's own document form give no document, but they are not an
    // error: the record keeps them as they are, and Text still supplies something to show.
    EXPECT_FALSE(text.HasOwnDocument());
    EXPECT_FALSE(text.Document().has_value());

    const QByteArray first = WriteRecord(files, text);
    auto back = ReadInto<TNorvaneTextData>(files, first);
    EXPECT_EQ(back->Data->Data(), rtf);
    EXPECT_EQ(back->Text, QStringLiteral("Hello"));
    EXPECT_FALSE(back->HasOwnDocument());
    // Writing what was read must give the first bytes again, so loading and saving does not alter
    // a document that the program cannot open.
    EXPECT_EQ(WriteRecord(files, *back), first) << "written again byte for byte";
}

TEST(CommonValuesDocument, StaleDocumentBytesDoNotSurviveALoad)
{
    TStreamFiles files;
    struct TRow {
        const char *Name;
        const char *Hex;
        QByteArray Expected;
    };
    const TRow rows[] = {
        {"shorter document", "02000000 00000000 0300000000000000 58595a 00", QByteArray("XYZ")},
        {"empty document", "02000000 00000000 0000000000000000 00", QByteArray()},
        {"plain text", "00000000 01000000 61 00", QByteArray()},
    };
    for (const TRow &row : rows) {
        auto stale = std::make_unique<TNorvaneTextData>();
        // One hundred bytes, more than the new document has, so a reader that overwrote without
        // truncating would leave Z characters at the end.
        stale->Data->Assign(QByteArray(100, 'Z'));
        // The position is moved to the middle to catch a reader that writes from the current
        // position instead of the start. In that case the new bytes would land at offset 50.
        stale->Data->SetPosition(50);
        auto t = ReadInto<TNorvaneTextData>(files, FromHex(row.Hex), std::move(stale));
        // The plain text row has no document in its stream at all, and still the old bytes must be
        // gone.
        EXPECT_EQ(t->Data->Data(), row.Expected) << row.Name;
    }

    // The same inside a record that reads its text as a part of its own form.
    auto q = std::make_unique<TNVRepresentationItem>();
    q->Data->Assign(QByteArray(100, 'Z'));
    // The inner text record holds a document of one byte, 41, and its own end byte; the unit count
    // 0 and the outer end byte follow. The clearing must also happen when the text is read as this
    // inner part.
    q = ReadInto<TNVRepresentationItem>(files, FromHex("02000000 00000000 0100000000000000 41 00 00000000 00"), std::move(q));
    EXPECT_EQ(q->Data->Data(), QByteArray("A"));
}

TEST(CommonValuesDocument, EmptyDocumentIsZeroBytes)
{
    for (const QString &html : {QString(), QStringLiteral("<html><body><p> </p></body></html>")}) {
        TNorvaneTextData t;
        // Old bytes are put in first, so a size of zero proves that SetDocument clears them and
        // does not just skip an empty document.
        t.Data->Assign(QByteArray("old"));
        // Markup that leaves neither visible text nor a picture counts as no document, so nothing
        // is stored for a paragraph holding one space.
        t.SetDocument(html);
        EXPECT_EQ(t.Data->Size(), 0) << html.toStdString();
        EXPECT_TRUE(t.IsEmpty());
    }
    TNorvaneTextData picture;
    picture.SetDocument(QStringLiteral("<img src=\"p\">"), {{QStringLiteral("p"), kPicture}});
    EXPECT_FALSE(picture.IsEmpty()) << "a picture alone is content";
}

// ---------------------------------------------------------------------------------------
// Registry forms

TEST(CommonValuesRegistry, StandAloneDataUnitNamesAndRoundTrip)
{
    TTempRegistry store;
    // The options key must be open before values are saved, read or looked up; without it the rest
    // of the test would mean nothing, so it stops here.
    ASSERT_TRUE(OpenOptionsKey());
    const QString prefix = QStringLiteral("pa_AnalyseItems_AnalyseItem2");
    TNVDataUnit unit;
    FillUnit(unit);
    unit.Descript = QStringLiteral("long\r\nline");
    unit.SaveToRegistry(prefix);
    for (const char *field : {"ItemType", "PlaceType", "Caption", "Descript", "ItemName", "ItemApp", "IsAutoShow"})
        EXPECT_TRUE(OptionsRegistry->ValueExists(prefix + QStringLiteral("_DataUnit_") + QLatin1String(field))) << field;
    // A unit outside a collection has no number in its value names. Inside one, its place starting
    // at 1 is added, as in "P_DataUnit1_ItemType"; the chain test below covers that.
    EXPECT_FALSE(OptionsRegistry->ValueExists(prefix + QStringLiteral("_DataUnit1_ItemType")));
    // The break in Descript is joined with a space on the way to the registry, as in the stream
    // form.
    EXPECT_EQ(OptionsRegistry->ReadString(prefix + QStringLiteral("_DataUnit_Descript")), QStringLiteral("long line"));
    CloseOptionsKey();

    // The key is closed and opened again, so the values are read through a new session and not the
    // one that wrote them.
    ASSERT_TRUE(OpenOptionsKey());
    TNVDataUnit back;
    back.LoadFromRegistry(prefix);
    // The source still holds the broken line, so it is brought to the stored form before the
    // comparison.
    unit.Descript = QStringLiteral("long line");
    EXPECT_TRUE(back.IsEqual(&unit));
    CloseOptionsKey();
}

TEST(CommonValuesRegistry, DataUnitChainAndDefaults)
{
    TTempRegistry store;
    ASSERT_TRUE(OpenOptionsKey());
    TNVCollection<TNVDataUnit> units;
    TNVDataUnit *empty = units.Add();
    // A type without a file name: saving sets the type to 0, stores that one value and leaves the
    // caption out.
    empty->ItemType = 1;
    empty->Caption = QStringLiteral("not stored");
    TNVDataUnit *image = units.Add();
    image->ItemType = 1;
    image->ItemName = QStringLiteral("i.png");
    // Type 1 has no application field, so no ItemApp value may appear among the names below.
    image->ItemApp = QStringLiteral("not stored either");
    empty->SaveToRegistry(QStringLiteral("P"));
    image->SaveToRegistry(QStringLiteral("P"));

    EXPECT_EQ(empty->ItemType, 0);
    QStringList names = OptionsRegistry->GetValueNames();
    // Sorted so that the comparison does not depend on the order in which the store lists its
    // names.
    names.sort();
    // The full list is compared, which also proves that nothing else was written: one value for
    // the empty unit and six for the image.
    EXPECT_EQ(names, (QStringList{QStringLiteral("P_DataUnit1_ItemType"), QStringLiteral("P_DataUnit2_Caption"),
                                  QStringLiteral("P_DataUnit2_Descript"), QStringLiteral("P_DataUnit2_IsAutoShow"),
                                  QStringLiteral("P_DataUnit2_ItemName"), QStringLiteral("P_DataUnit2_ItemType"),
                                  QStringLiteral("P_DataUnit2_PlaceType")}));
    EXPECT_EQ(OptionsRegistry->ReadInteger(QStringLiteral("P_DataUnit1_ItemType")), 0);

    // Only the item type stored: the placement reads as 1 and the chain goes on.
    OptionsRegistry->WriteInteger(QStringLiteral("Q_DataUnit_ItemType"), 3);
    TNVDataUnit partial;
    // Both fields are set against the defaults first. They must read as 1 and false afterwards, so
    // a missing value resets a field instead of leaving it.
    partial.PlaceType = 0;
    partial.IsAutoShow = true;
    partial.LoadFromRegistry(QStringLiteral("Q"));
    EXPECT_EQ(partial.ItemType, 3);
    EXPECT_EQ(partial.PlaceType, 1);
    EXPECT_FALSE(partial.IsAutoShow);

    TNVDataUnit none;
    none.LoadFromRegistry(QStringLiteral("Nothing"));
    EXPECT_EQ(none.ItemType, 0);
    CloseOptionsKey();
}

TEST(CommonValuesRegistry, InstalledReportsAndLanguageReadWithDefaults)
{
    TTempRegistry store;
    ASSERT_TRUE(OpenOptionsKey());
    // The count is written by hand because each item saves only its own values;
    // ReadOptionCollection below needs it to know how many items there are.
    OptionsRegistry->WriteInteger(QStringLiteral("InstalledReports_ItemCount"), 2);
    TNVCollection<TReportItem> written;
    TReportItem *first = written.Add();
    first->FileName = QStringLiteral("Отчёт.frf");
    // The three values differ from the defaults (empty, true, 0), so reading them back is not
    // confused with values that were never stored.
    first->IsUsed = false;
    first->AppModeID = 4;
    first->SaveToRegistry(QStringLiteral("InstalledReports"));
    EXPECT_TRUE(OptionsRegistry->ValueExists(QStringLiteral("InstalledReports_ReportItem1_FileName")));
    // The second item holds one value of its own; the others read their defaults.
    OptionsRegistry->WriteString(QStringLiteral("InstalledReports_ReportItem2_FileName"), QString());

    TNVCollection<TReportItem> reports;
    // Fills the empty collection from the stored count and numbered items; the second item exists
    // because the count says so, with defaults for what it lacks.
    ReadOptionCollection(QStringLiteral("InstalledReports"), &reports);
    ASSERT_EQ(reports.Count(), 2);
    EXPECT_EQ(reports.Items(0)->FileName, QStringLiteral("Отчёт.frf"));
    EXPECT_FALSE(reports.Items(0)->IsUsed);
    EXPECT_EQ(reports.Items(0)->AppModeID, 4);
    EXPECT_TRUE(reports.Items(1)->FileName.isEmpty());
    EXPECT_TRUE(reports.Items(1)->IsUsed);
    EXPECT_EQ(reports.Items(1)->AppModeID, 0);

    TLanguageItem language;
    // Set first to show that a load with nothing stored puts the default "Russian" in place of the
    // earlier name.
    language.Name = QStringLiteral("x");
    language.LoadFromRegistry(QStringLiteral("L"));
    EXPECT_EQ(language.Name, QStringLiteral("Russian"));
    language.Ext = QStringLiteral("ENG");
    language.SaveToRegistry(QStringLiteral("L"));
    EXPECT_EQ(OptionsRegistry->ReadString(QStringLiteral("L_LanguageItem_Ext")), QStringLiteral("ENG"));
    TLanguageItem back;
    back.LoadFromRegistry(QStringLiteral("L"));
    EXPECT_TRUE(back.IsEqual(&language));
    CloseOptionsKey();
}

TEST(CommonValuesRegistry, WithoutRegistryObjectNothingHappens)
{
    TTempRegistry store;
    // Drops the registry object itself, which goes further than a closed key. The save and load
    // calls below must then return without touching their records.
    OptionsRegistry.reset();
    TNVDataUnit unit;
    unit.ItemType = 2; // no file: would become 0 if the form ran
    unit.SaveToRegistry(QStringLiteral("P"));
    unit.LoadFromRegistry(QStringLiteral("P"));
    EXPECT_EQ(unit.ItemType, 2);
    TReportItem report;
    // The default is true, so the flag would flip if the load ran and filled in defaults.
    report.IsUsed = false;
    report.LoadFromRegistry(QStringLiteral("R"));
    EXPECT_FALSE(report.IsUsed);
}

// ---------------------------------------------------------------------------------------
// Data-set forms on SQLite

class CommonValuesDataSet : public ::testing::Test {
protected:
    // Declared before the database so that it is destroyed after it, and the folder goes away
    // last.
    QTemporaryDir dir;
    // The data sets open by this name and so share the connection made in SetUp.
    const QString connection = QStringLiteral("common-values-db");
    QSqlDatabase db;

    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(CreateSqliteFile(dir.filePath(QStringLiteral("values.sqlite")), connection, db, &error)) << error.toStdString();
        ASSERT_TRUE(CreateDatabaseSchema(db, TSqlDialect::SQLite, &error)) << error.toStdString();
        QSqlQuery q(db);
        // Lacks owner_id and most unit columns, for the test of missing columns.
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE ShortUnits (id INTEGER PRIMARY KEY, ItemType INTEGER, ItemName TEXT)")));
        // Holds four of the developer's eight fields; Organisation and EMail, among others, have
        // no column.
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE Cards (id INTEGER PRIMARY KEY, owner_id INTEGER, Dev_Name TEXT, "
                                          "Dev_WWW TEXT, Dev_OtherContacts TEXT, Dev_Copyright TEXT)")));
    }
    void TearDown() override
    {
        db.close();
        // Qt wants no QSqlDatabase copy alive when a connection is removed, so the member is reset
        // first. The queries and data sets are locals of the helpers and are gone by now.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    }

    // The ASSERT leaves just this helper, not the calling test, so a failed statement is reported
    // and the test runs on.
    void Exec(const QString &sql)
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }

    // The order matters: Append starts the new row, SaveToDataSet fills its fields and Post stores
    // it. Taking the record by non-const reference allows for the change that saving makes to a
    // unit without a file.
    template <class T> void Insert(const QString &table, T &record, int ownerId)
    {
        TNVDataSet ds(connection);
        ds.OpenTable(table);
        ds.Append();
        record.SaveToDataSet(&ds, ownerId, QStringLiteral("owner_id"));
        ds.Post();
    }

    // Reads the one row that matches. The row count is checked so that a look-up by a value used
    // twice, or not at all, is reported.
    template <class T> std::unique_ptr<T> Load(const QString &table, const QString &column, const QVariant &value)
    {
        TNVDataSet ds(connection);
        ds.OpenWhere(table, column, value);
        EXPECT_EQ(ds.RecordCount(), 1);
        auto record = std::make_unique<T>();
        record->LoadFromDataSet(&ds);
        return record;
    }

    // Returns the first column of the first row. For a stored NULL the result answers isNull(),
    // which is how the tests tell a column left out from one holding an empty text.
    QVariant Column(const QString &sql)
    {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql) && q.next()) << sql.toStdString();
        return q.value(0);
    }
};

TEST_F(CommonValuesDataSet, DataUnitRowRoundTrip)
{
    TNVDataUnit unit;
    FillUnit(unit);
    unit.Descript = QStringLiteral("long\r\nline");
    Insert(QStringLiteral("DataUnits"), unit, 42);
    EXPECT_EQ(Column(QStringLiteral("SELECT Descript FROM DataUnits WHERE owner_id = 42")).toString(), QStringLiteral("long line"));

    auto back = Load<TNVDataUnit>(QStringLiteral("DataUnits"), QStringLiteral("owner_id"), 42);
    // The row holds the joined description, so the expected unit is adjusted to it; the other
    // fields must match unchanged.
    unit.Descript = QStringLiteral("long line");
    EXPECT_TRUE(back->IsEqual(&unit));
}

TEST_F(CommonValuesDataSet, DataUnitChainOnWriting)
{
    TNVDataUnit noFile;
    noFile.ItemType = 1;
    noFile.Caption = QStringLiteral("c");
    Insert(QStringLiteral("DataUnits"), noFile, 1);
    // Without a file the unit is stored as type 0, and the chain stops there: placement and
    // caption remain NULL instead of getting defaults.
    EXPECT_EQ(Column(QStringLiteral("SELECT ItemType FROM DataUnits WHERE owner_id = 1")).toInt(), 0);
    EXPECT_TRUE(Column(QStringLiteral("SELECT PlaceType FROM DataUnits WHERE owner_id = 1")).isNull());
    EXPECT_TRUE(Column(QStringLiteral("SELECT Caption FROM DataUnits WHERE owner_id = 1")).isNull());

    TNVDataUnit type5;
    // Type 5 has no application field in this form either, while its name is stored as usual.
    type5.ItemType = 5;
    type5.ItemName = QStringLiteral("doc.pdf");
    type5.ItemApp = QStringLiteral("viewer");
    Insert(QStringLiteral("DataUnits"), type5, 2);
    EXPECT_TRUE(Column(QStringLiteral("SELECT ItemApp FROM DataUnits WHERE owner_id = 2")).isNull());
    EXPECT_EQ(Column(QStringLiteral("SELECT ItemName FROM DataUnits WHERE owner_id = 2")).toString(), QStringLiteral("doc.pdf"));
}

TEST_F(CommonValuesDataSet, NullAndMissingColumnsGiveTheDefaults)
{
    // PlaceType, Caption and IsAutoShow are not named, so they are NULL in the row.
    Exec(QStringLiteral("INSERT INTO DataUnits (owner_id, ItemType, ItemName) VALUES (7, 2, 's.wav')"));
    auto unit = Load<TNVDataUnit>(QStringLiteral("DataUnits"), QStringLiteral("owner_id"), 7);
    EXPECT_EQ(unit->ItemType, 2);
    EXPECT_EQ(unit->PlaceType, 1) << "a NULL placement reads as 1";
    EXPECT_EQ(unit->ItemName, QStringLiteral("s.wav"));
    EXPECT_TRUE(unit->Caption.isEmpty());
    EXPECT_FALSE(unit->IsAutoShow);

    Exec(QStringLiteral("INSERT INTO DataUnits (owner_id, ItemType, PlaceType) VALUES (8, NULL, 3)"));
    // A NULL type reads as 0, so the row counts as an empty unit even though it has a placement.
    EXPECT_EQ(Load<TNVDataUnit>(QStringLiteral("DataUnits"), QStringLiteral("owner_id"), 8)->ItemType, 0);

    // A table that lacks most columns: writing skips them, reading gives the defaults.
    TNVDataUnit full;
    FillUnit(full);
    // The owner 9 has no column to go to in this table and is skipped without error. That is why
    // the row is found by its name "n" afterwards.
    Insert(QStringLiteral("ShortUnits"), full, 9);
    auto shortUnit = Load<TNVDataUnit>(QStringLiteral("ShortUnits"), QStringLiteral("ItemName"), QStringLiteral("n"));
    EXPECT_EQ(shortUnit->ItemType, 7);
    // The unit was saved with placement 2, application "a" and the show flag set. None of these
    // had a column, so the defaults come back: 1, empty and false.
    EXPECT_EQ(shortUnit->PlaceType, 1);
    EXPECT_TRUE(shortUnit->ItemApp.isEmpty());
    EXPECT_FALSE(shortUnit->IsAutoShow);
}

TEST_F(CommonValuesDataSet, DeveloperCardColumns)
{
    TDeveloper dev;
    FillDeveloper(dev);
    // Contains a line break to show that the data-set form stores it unchanged, where the stream
    // form would give "tel fax".
    dev.OtherContacts = QStringLiteral("tel\r\nfax");
    Insert(QStringLiteral("Cards"), dev, 5);
    EXPECT_EQ(Column(QStringLiteral("SELECT Dev_OtherContacts FROM Cards WHERE owner_id = 5")).toString(),
              QStringLiteral("tel\r\nfax"))
        << "the card's texts are stored as they are";
    EXPECT_EQ(Column(QStringLiteral("SELECT Dev_Copyright FROM Cards WHERE owner_id = 5")).toString(), QStringLiteral("8"));

    // Written directly by SQL, so the surrounding spaces and the tab are certain to be in the row
    // and their removal is the work of the reader.
    Exec(QStringLiteral("UPDATE Cards SET Dev_Name = '  Имя \t' WHERE owner_id = 5"));
    auto back = Load<TDeveloper>(QStringLiteral("Cards"), QStringLiteral("owner_id"), 5);
    EXPECT_EQ(back->Name, QStringLiteral("Имя")) << "read without surrounding blanks";
    EXPECT_EQ(back->WWW, QStringLiteral("3"));
    // Trimming touches just the ends: the break inside the text is still there.
    EXPECT_EQ(back->OtherContacts, QStringLiteral("tel\r\nfax"));
    EXPECT_TRUE(back->Organisation.isEmpty()) << "a missing column reads as empty";
    EXPECT_TRUE(back->EMail.isEmpty());
}

} // namespace
