// The writing half of the JSON form of a test: the fields of a TTest that differ from a
// fresh record, in the description's shape.

#include "testmodel/QVTestJson.h"
#include "testmodel/QVTestJsonInternal.h"

#include "foundation/UCommonFuncs.h"

#include <QJsonArray>

namespace quorvina {

using namespace testjson;

namespace {

// =======================================================================================
// Writing: fields that differ from a fresh record

class TOut {
public:
    // Public so that writers can insert a value directly when its presence carries meaning of its
    // own and must not depend on a comparison with the default.
    QJsonObject O;
    // Adds the key only when the value differs from the default, so a missing key means "same as
    // the baseline". The other typed writers below follow this rule with their own test of
    // equality.
    void Bool(const char *key, bool v, bool def)
    {
        if (v != def)
            O.insert(QLatin1String(key), v);
    }
    // Takes every integer field widened to 64 bits, so bytes, enumerations cast to integers and
    // plain ints share one path and are compared by numeric value.
    void Int(const char *key, std::int64_t v, std::int64_t def)
    {
        if (v != def)
            O.insert(QLatin1String(key), qint64(v));
    }
    // Plain != would report a NaN as different from itself and would miss -0.0 against 0.0, so the
    // test goes through SameBits. The value goes through FloatToJson because JSON numbers have no
    // form for NaN or infinity.
    void Float(const char *key, double v, double def)
    {
        if (!SameBits(v, def))
            O.insert(QLatin1String(key), FloatToJson(v));
    }
    // QString's != treats a null and an empty string as equal, so that difference never reaches
    // the output.
    void Str(const char *key, const QString &v, const QString &def)
    {
        if (v != def)
            O.insert(QLatin1String(key), v);
    }
    // A finite value is written by DateToJson. NaN and infinity name no calendar date, so they are
    // written as floats instead.
    void Date(const char *key, TDateTime v, TDateTime def)
    {
        if (!SameBits(v.Value, def.Value))
            O.insert(QLatin1String(key), std::isfinite(v.Value) ? DateToJson(v) : FloatToJson(v.Value));
    }
    // A nested writer returns an empty object when nothing differs from its baseline, so dropping
    // it here loses nothing.
    void Obj(const char *key, const QJsonObject &o)
    {
        if (!o.isEmpty())
            O.insert(QLatin1String(key), o);
    }
    // Only an array with no items at all is dropped. Items equal to their default stay as {}
    // inside the array, because removing them would change the count and shift later positions:
    // three items with only the middle one at default give [{...},{},{...}].
    void Arr(const char *key, const QJsonArray &a)
    {
        if (!a.isEmpty())
            O.insert(QLatin1String(key), a);
    }
    // Merges the fields of a base part.
    void Merge(const QJsonObject &part)
    {
        // The part's keys land at the same level as the record's own, with no nesting. An insert
        // replaces an equal key, so a base part and its derived record must not use one name for
        // different fields.
        for (auto it = part.constBegin(); it != part.constEnd(); ++it)
            O.insert(it.key(), it.value());
    }
};

// Turns a collection into an array of the same length and order by calling writeItem(item,
// default) for each entry. The callback returns just the differences, so an entry may come out as
// an empty object.
template <class T, class F> QJsonArray WriteItems(const TNVCollection<T> &items, F writeItem)
{
    QJsonArray a;
    TNVCollection<T> fresh; // each item is compared with a fresh one at the same place
    // The baseline collection grows by one on each pass, so at i = 2 the item is compared with the
    // third one added.
    for (int i = 0; i < items.Count(); ++i)
        a.append(writeItem(*items.Items(i), *fresh.Add()));
    return a;
}

QJsonObject WriteDuplex(const TDuplexInteger &p, const TDuplexInteger &d)
{
    TOut o;
    o.Int("Value1", p.Value1, d.Value1);
    o.Int("Value2", p.Value2, d.Value2);
    o.Bool("Demo", p.Demo, d.Demo);
    return o.O;
}

QJsonObject WriteSynonym(const TKeyWordSynonym &s, const TKeyWordSynonym &d)
{
    TOut o;
    o.Str("Text", s.Text, d.Text);
    o.Float("Weight", s.Weight, d.Weight);
    return o.O;
}

// A bound may hold a TDateTime or a plain number. The stored type is checked first, and anything
// else is read as the numeric day value, which is 0 when the variant cannot be converted.
TDateTime VariantDate(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<TDateTime>())
        return v.value<TDateTime>();
    return TDateTime(v.toDouble());
}

// Kind and Condition decide which of the remaining fields mean anything. Values left in fields
// that the current combination does not use are not written, so they do not survive a round trip
// through JSON.
QJsonObject WriteLimit(const TNVLimit &l, const TNVLimit &d)
{
    TOut o;
    o.Int("Kind", l.Kind, d.Kind);
    if (l.Kind == 0)
        return o.O;
    o.Int("Condition", l.Condition, d.Condition);
    // Kinds 1 and 4 carry operands only under conditions 3 and 4, while other kinds carry them
    // under any nonzero condition. Kind 1 with Condition 2 therefore stops here, but Kind 2 with
    // Condition 2 goes on to its bounds.
    if (l.Condition == 0 || ((l.Kind == 1 || l.Kind == 4) && l.Condition != 3 && l.Condition != 4))
        return o.O;
    // The mask clears bit 7 for choosing the operand type, so a Kind of 130 takes the same branch
    // as 2. The Kind written above keeps the full value.
    switch (l.Kind & 127) {
    case 1:
        o.Str("Text", l.Text, d.Text);
        o.Int("MatchMode", l.MatchMode, d.MatchMode);
        // These two switches are written only for match mode 0; in other modes their values are
        // dropped.
        if (l.MatchMode == 0) {
            o.Bool("CaseSensitive", l.CaseSensitive, d.CaseSensitive);
            o.Bool("WholeText", l.WholeText, d.WholeText);
        }
        o.Arr("Synonyms", WriteItems(*l.Synonyms, WriteSynonym));
        break;
    case 2:
        // The bounds are compared with a literal zero, not with d, so a missing key stands for 0.
        // An unset variant also converts to 0 and is left out in the same way.
        o.Int("LowValue", l.LowValue.toInt(), 0);
        o.Int("HighValue", l.HighValue.toInt(), 0);
        break;
    case 3:
        o.Float("LowValue", l.LowValue.toDouble(), 0.0);
        o.Float("HighValue", l.HighValue.toDouble(), 0.0);
        break;
    case 4:
        // This kind has a single operand, so HighValue is not written.
        o.Bool("LowValue", l.LowValue.toBool(), false);
        break;
    case 5:
    case 6:
    case 7:
        // The baseline for both bounds is a default-constructed TDateTime, whatever type the
        // variant holds.
        o.Date("LowValue", VariantDate(l.LowValue), TDateTime());
        o.Date("HighValue", VariantDate(l.HighValue), TDateTime());
        break;
    default:
        break;
    }
    return o.O;
}

// ItemType and PlaceType act as gates: when either is 0 the remaining fields are skipped, even if
// they still hold values.
QJsonObject WriteDataUnit(const TNVDataUnit &u, const TNVDataUnit &d)
{
    TOut o;
    o.Int("ItemType", u.ItemType, d.ItemType);
    if (u.ItemType == 0)
        return o.O;
    o.Int("PlaceType", u.PlaceType, d.PlaceType);
    if (u.PlaceType == 0)
        return o.O;
    o.Str("Caption", u.Caption, d.Caption);
    o.Str("Descript", u.Descript, d.Descript);
    o.Str("ItemName", u.ItemName, d.ItemName);
    // The application name is written for item type 7 alone.
    if (u.ItemType == 7)
        o.Str("ItemApp", u.ItemApp, d.ItemApp);
    o.Bool("IsAutoShow", u.IsAutoShow, d.IsAutoShow);
    return o.O;
}

// Writes the text part shared by questions, answers, tips and standalone texts. TextType selects
// the form: 0 is text alone, 1 adds a format name, and 2 adds a formatted document held as bytes.
// Any other type leaves just the TextType key.
QJsonObject WriteTextData(const TNorvaneTextData &t, const TNorvaneTextData &d)
{
    TOut o;
    o.Int("TextType", t.TextType, d.TextType);
    switch (t.TextType) {
    case 0:
        // Text is compared with an empty string here and not with d.Text, so a missing key means
        // empty text even if the baseline has some.
        o.Str("Text", t.Text, QString());
        break;
    case 1:
        o.Str("Text", t.Text, QString());
        o.Str("FormatName", t.FormatName, d.FormatName);
        break;
    case 2: {
        // A null Data pointer is treated like an empty document, which then falls back to the text
        // alone.
        const QByteArray bytes = t.Data ? t.Data->Data() : QByteArray();
        // The readable Html and Pictures form is chosen only if building a document from the
        // parsed parts gives back exactly the same bytes. A document that cannot be parsed, or
        // that would change even by one byte when rebuilt, is kept whole as base64 further down.
        const std::optional<TFormattedDocument> doc = ReadFormattedDocument(bytes);
        if (bytes.isEmpty()) {
            o.Str("Text", t.Text, QString());
        } else if (doc && BuildFormattedDocument(doc->Html, doc->Pictures) == bytes) {
            QJsonObject data;
            data.insert(QStringLiteral("Html"), doc->Html);
            QJsonArray pictures;
            // Pictures are kept in document order, because that order is part of what the rebuild
            // check above compared.
            for (const TEmbeddedPicture &p : doc->Pictures) {
                QJsonObject picture;
                picture.insert(QStringLiteral("Name"), p.Name);
                picture.insert(QStringLiteral("Bytes"), QString::fromLatin1(p.Bytes.toBase64()));
                pictures.append(picture);
            }
            if (!pictures.isEmpty())
                data.insert(QStringLiteral("Pictures"), pictures);
            // Inserted directly, so the Data key is present even when the Html is empty; its
            // presence tells this form from the text-only one.
            o.O.insert(QStringLiteral("Data"), data);
            // Here a missing Text means "derive it from the Html", not "empty". That is why the
            // insert bypasses Str: an empty Text beside Html that does contain words must still be
            // written as "".
            if (t.Text != PlainTextFromHtml(doc->Html))
                o.O.insert(QStringLiteral("Text"), t.Text);
        } else {
            // Data is a JSON string in this form and an object in the readable one, so the value's
            // type tells the two apart. Nothing is derived from raw bytes, so a missing Text means
            // empty again.
            o.O.insert(QStringLiteral("Data"), QString::fromLatin1(bytes.toBase64()));
            o.Str("Text", t.Text, QString());
        }
        break;
    }
    default:
        break;
    }
    return o.O;
}

// The text keys are merged flat beside DataUnits. Questions, answers and tips merge this result
// into their own object in turn, so all of these keys share one namespace.
QJsonObject WriteRepresentation(const TNVRepresentationItem &r, const TNVRepresentationItem &d)
{
    TOut o;
    o.Merge(WriteTextData(r, d));
    o.Arr("DataUnits", WriteItems(*r.DataUnits, WriteDataUnit));
    return o.O;
}

QJsonObject WriteDeveloper(const TDeveloper &v, const TDeveloper &d)
{
    TOut o;
    o.Str("Name", v.Name, d.Name);
    o.Str("Organisation", v.Organisation, d.Organisation);
    o.Str("WWW", v.WWW, d.WWW);
    o.Str("EMail", v.EMail, d.EMail);
    o.Str("OtherContacts", v.OtherContacts, d.OtherContacts);
    o.Str("Awards", v.Awards, d.Awards);
    o.Str("Additional", v.Additional, d.Additional);
    o.Str("CopyrightText", v.CopyrightText, d.CopyrightText);
    return o.O;
}

QJsonObject WriteLanguage(const TLanguageItem &l, const TLanguageItem &d)
{
    TOut o;
    o.Str("Name", l.Name, d.Name);
    o.Str("LocaleID", l.LocaleID, d.LocaleID);
    o.Str("Ext", l.Ext, d.Ext);
    return o.O;
}

QJsonObject WriteTranslation(const TTranslationItem &t, const TTranslationItem &d)
{
    TOut o;
    o.Obj("Language", WriteLanguage(*t.Language, *d.Language));
    // Bypasses Arr so that an empty list is still written as [] when the baseline has strings;
    // otherwise it would read as unchanged.
    if (t.Strings != d.Strings)
        o.O.insert(QStringLiteral("Strings"), QJsonArray::fromStringList(t.Strings));
    return o.O;
}

// KeyKind selects which parts are written, and the ranges overlap. Kind 1 writes AnswerIndex, kind
// 3 writes Pairs, kind 7 writes Limit, and kind 14 writes both Limit and Limits. A new kind must
// be added to each range whose part it uses.
QJsonObject WriteKey(const TNVKey &k, const TNVKey &d)
{
    TOut o;
    o.Int("KeyKind", k.KeyKind, d.KeyKind);
    if (k.KeyKind == 1)
        o.Int("AnswerIndex", k.AnswerIndex, d.AnswerIndex);
    if (k.KeyKind >= 2 && k.KeyKind <= 4)
        o.Arr("Pairs", WriteItems(*k.Pairs, WriteDuplex));
    if (k.KeyKind >= 5 && k.KeyKind <= 18)
        o.Obj("Limit", WriteLimit(*k.Limit, *d.Limit));
    if (k.KeyKind >= 12 && k.KeyKind <= 18)
        o.Arr("Limits", WriteItems(*k.Limits, WriteLimit));
    return o.O;
}

QJsonObject WriteAnswer(const TAnswer &a, const TAnswer &d)
{
    TOut o;
    o.Merge(WriteRepresentation(a, d));
    o.Str("Ident", a.Ident, d.Ident);
    o.Int("AnswerKind", a.AnswerKind, d.AnswerKind);
    o.Float("Value", a.Value, d.Value);
    return o.O;
}

QJsonObject WriteTip(const TTip &t, const TTip &d)
{
    TOut o;
    o.Merge(WriteRepresentation(t, d));
    o.Int("TipFlag", t.TipFlag, d.TipFlag);
    o.Str("Name", t.Name, d.Name);
    o.Float("Cost", t.Cost, d.Cost);
    return o.O;
}

// The shared text part comes first and the question's own fields follow in the same object. Key,
// Feedback and Intro stay nested, and they vanish when they equal their baseline.
QJsonObject WriteQuestion(const TQuestion &q, const TQuestion &d)
{
    TOut o;
    o.Merge(WriteRepresentation(q, d));
    o.Str("Ident", q.Ident, d.Ident);
    o.Int("Kind", q.Kind, d.Kind);
    o.Float("Weight", q.Weight, d.Weight);
    o.Str("AnswerList", q.AnswerList, d.AnswerList);
    o.Bool("QuestionFlag", q.QuestionFlag, d.QuestionFlag);
    o.Bool("HasTimeLimit", q.HasTimeLimit, d.HasTimeLimit);
    // The limit value is written only while its flag is on; a value left behind by a switched-off
    // limit is dropped.
    if (q.HasTimeLimit)
        o.Int("TimeLimit", q.TimeLimit, d.TimeLimit);
    o.Str("LeftItems", q.LeftItems, d.LeftItems);
    o.Obj("Key", WriteKey(*q.Key, *d.Key));
    // Feedback has the same shape as the question's own text part, so it needs its own object to
    // keep the keys from colliding.
    o.Obj("Feedback", WriteRepresentation(*q.Feedback, *d.Feedback));
    o.Arr("Tips", WriteItems(*q.Tips, WriteTip));
    o.Bool("HasIntro", q.HasIntro, d.HasIntro);
    // All intro details depend on the flag, so switching it off also drops the text and the dates
    // from the output.
    if (q.HasIntro) {
        o.Obj("Intro", WriteTextData(*q.Intro, *d.Intro));
        o.Bool("IntroUntilDate", q.IntroUntilDate, d.IntroUntilDate);
        o.Date("IntroDate", q.IntroDate, d.IntroDate);
        o.Bool("IntroAutoClose", q.IntroAutoClose, d.IntroAutoClose);
        o.Date("IntroAutoCloseTime", q.IntroAutoCloseTime, d.IntroAutoCloseTime);
    }
    return o.O;
}

QJsonObject WriteSection(const TSection &s, const TSection &d)
{
    TOut o;
    o.Str("Name", s.Name, d.Name);
    o.Str("Description", s.Description, d.Description);
    o.Str("QuestionList", s.QuestionList, d.QuestionList);
    o.Bool("UseAll", s.UseAll, d.UseAll);
    o.Int("DrawCount", s.DrawCount, d.DrawCount);
    return o.O;
}

QJsonObject WriteSubItem(const TAnalyseSubItem &s, const TAnalyseSubItem &d)
{
    TOut o;
    o.Int("QuestionIndex", s.QuestionIndex, d.QuestionIndex);
    o.Int("AnswerIndex", s.AnswerIndex, d.AnswerIndex);
    o.Float("Weight", s.Weight, d.Weight);
    return o.O;
}

// Also supplies the base part of a final analysis and the items of a score system, so a key added
// here appears in all three places.
QJsonObject WriteOutcome(const TAnalyseItem &a, const TAnalyseItem &d)
{
    TOut o;
    o.Bool("IsSexLimit", a.IsSexLimit, d.IsSexLimit);
    o.Bool("IsAgeLimit", a.IsAgeLimit, d.IsAgeLimit);
    if (a.IsSexLimit)
        o.Int("Sex", a.Sex, d.Sex);
    if (a.IsAgeLimit) {
        o.Float("AgeMin", a.AgeMin, d.AgeMin);
        o.Float("AgeMax", a.AgeMax, d.AgeMax);
    }
    o.Float("IntervalMin", a.IntervalMin, d.IntervalMin);
    o.Float("IntervalMax", a.IntervalMax, d.IntervalMax);
    o.Float("PresCoeff", a.PresCoeff, d.PresCoeff);
    o.Bool("IsAttest", a.IsAttest, d.IsAttest);
    // The estimation is written only when IsAttest is false.
    if (!a.IsAttest)
        o.Float("ResultEstimation", a.ResultEstimation, d.ResultEstimation);
    o.Str("ResultFormulation", a.ResultFormulation, d.ResultFormulation);
    o.Obj("ResultDescription", WriteTextData(*a.ResultDescription, *d.ResultDescription));
    o.Obj("ResultLookAt", WriteDataUnit(*a.ResultLookAt, *d.ResultLookAt));
    return o.O;
}

// A scheme of kind 0 yields no more than its kind. SubItems belong to kinds 1 and 2, while
// AnalyseItems are written for every nonzero kind: kind 3 gives AnalyseItems without SubItems.
QJsonObject WriteScheme(const TAnalyseScheme &s, const TAnalyseScheme &d)
{
    TOut o;
    o.Int("SchemeKind", s.SchemeKind, d.SchemeKind);
    if (s.SchemeKind == 0)
        return o.O;
    if (s.SchemeKind == 1 || s.SchemeKind == 2)
        o.Arr("SubItems", WriteItems(s.SubItems, WriteSubItem));
    o.Arr("AnalyseItems", WriteItems(s.AnalyseItems, WriteOutcome));
    o.Int("ModifierKind", s.ModifierKind, d.ModifierKind);
    // ModifierValue is written only when a modifier is selected.
    if (s.ModifierKind != 0)
        o.Float("ModifierValue", s.ModifierValue, d.ModifierValue);
    return o.O;
}

QJsonObject WriteCombItem(const TFinalAnalyseCombItem &c, const TFinalAnalyseCombItem &d)
{
    TOut o;
    o.Int("SectionIndex", c.SectionIndex, d.SectionIndex);
    o.Float("MinValue", c.MinValue, d.MinValue);
    o.Float("MaxValue", c.MaxValue, d.MaxValue);
    o.Int("ValueKind", c.ValueKind, d.ValueKind);
    return o.O;
}

// The outcome fields are merged flat, so a final analysis reads like an ordinary outcome with
// FinalKind and AggregateKind added. CombItems follow only for kind 1.
QJsonObject WriteFinal(const TFinalAnalyse &f, const TFinalAnalyse &d)
{
    TOut o;
    o.Int("FinalKind", f.FinalKind, d.FinalKind);
    o.Int("AggregateKind", f.AggregateKind, d.AggregateKind);
    o.Merge(WriteOutcome(f, d));
    if (f.FinalKind == 1)
        o.Arr("CombItems", WriteItems(f.CombItems, WriteCombItem));
    return o.O;
}

QJsonObject WriteBranching(const TBranchingItem &b, const TBranchingItem &d)
{
    TOut o;
    o.Int("QuestionIndex", b.QuestionIndex, d.QuestionIndex);
    o.Int("RightTarget", b.RightTarget, d.RightTarget);
    o.Int("WrongTarget", b.WrongTarget, d.WrongTarget);
    return o.O;
}

QJsonObject WritePEBranch(const TPEBranch &b, const TPEBranch &d)
{
    TOut o;
    o.Float("MinPercent", b.MinPercent, d.MinPercent);
    o.Float("MaxPercent", b.MaxPercent, d.MaxPercent);
    o.Str("Sections", b.Sections, d.Sections);
    return o.O;
}

// Each branch is compared with a fresh branch, so one left at its defaults still takes its place
// in the array as {}.
QJsonObject WriteEstimate(const TPreliminaryEstimate &e, const TPreliminaryEstimate &d)
{
    TOut o;
    o.Int("PreliminarySection", e.PreliminarySection, d.PreliminarySection);
    o.Int("Basis", e.Basis, d.Basis);
    o.Arr("Branches", WriteItems(e.Branches, WritePEBranch));
    return o.O;
}

QJsonObject WriteScoreSystem(const TPredeterminedAnalyse &s, const TPredeterminedAnalyse &d)
{
    TOut o;
// Each list macro applies one of these to every field name it holds. The name is used both as the
// member and, through #name, as the JSON key, so renaming such a field also changes the stored
// format.
#define QV_WRITE_FLOAT(name) o.Float(#name, s.name, d.name);
#define QV_WRITE_BOOL(name) o.Bool(#name, s.name, d.name);
#define QV_WRITE_INT(name) o.Int(#name, s.name, d.name);
    QV_SCORE_FLOATS(QV_WRITE_FLOAT)
    QV_SCORE_BOOLS(QV_WRITE_BOOL)
    QV_SCORE_INTS(QV_WRITE_INT)
#undef QV_WRITE_FLOAT
#undef QV_WRITE_BOOL
#undef QV_WRITE_INT
    o.Int("ss_ScoreSystemType", std::uint8_t(s.ss_ScoreSystemType), std::uint8_t(d.ss_ScoreSystemType));
    o.Arr("pa_AnalyseItems", WriteItems(s.pa_AnalyseItems, WriteOutcome));
    return o.O;
}

// Writes a fixed-size array whole or not at all. The function `one` turns an element into its JSON
// value and also serves the comparison, so element types need no equality operator of their own.
template <class T, size_t N, class F> void WriteArray(TOut &o, const char *key, const std::array<T, N> &v, const std::array<T, N> &d, F one)
{
    bool same = true;
    for (size_t i = 0; i < N; ++i)
        same = same && one(v[i]) == one(d[i]);
    if (same)
        return;
    // One changed element brings out all N, defaults included, since the position in the array is
    // the only thing that identifies an element.
    QJsonArray a;
    for (size_t i = 0; i < N; ++i)
        a.append(one(v[i]));
    o.O.insert(QLatin1String(key), a);
}

// Compares with 0 and empty text because WriteArray passes it no default. A blank pair becomes {},
// and it still holds its place when another pair in the array differs.
QJsonValue KeptPairJson(const TTestKeptPair &p)
{
    TOut o;
    o.Int("Code", p.Code, 0);
    o.Str("Text", p.Text, QString());
    return o.O;
}


} // namespace

namespace testjson {

// Compares t with d field by field. The nested parts of both are dereferenced without a check, so
// they must exist. QJsonObject keeps its keys sorted, so the order of the calls does not affect
// the output.
QJsonObject WriteTest(const TTest &t, const TTest &d)
{
    TOut o;
    o.Int("Version", t.Version, d.Version);
    o.Int("CodingLevel", t.CodingLevel, d.CodingLevel);
    o.Bool("IsValid", t.IsValid, d.IsValid);
    o.Date("Created", t.Created, d.Created);
    o.Date("Modified", t.Modified, d.Modified);
    o.Int("TestKind", t.TestKind, d.TestKind);
    o.Int("TestQuestionCount", t.TestQuestionCount, d.TestQuestionCount);
    o.Int("TestRating", t.TestRating, d.TestRating);
    o.Str("TestName", t.TestName, d.TestName);
    o.Str("AltName", t.AltName, d.AltName);
    o.Str("TID", t.TID, d.TID);
    o.Str("Category", t.Category, d.Category);
    o.Str("SubCategory", t.SubCategory, d.SubCategory);
    o.Int("KeptField12", t.KeptField12, d.KeptField12);
    o.Bool("HasTimeLimit", t.HasTimeLimit, d.HasTimeLimit);
    // Written only while the flag is on, as are the sex and age limits that follow.
    if (t.HasTimeLimit)
        o.Date("TimeLimit", t.TimeLimit, d.TimeLimit);
    o.Bool("IsSexLimit", t.IsSexLimit, d.IsSexLimit);
    if (t.IsSexLimit)
        o.Int("Sex", t.Sex, d.Sex);
    o.Bool("IsAgeLimit", t.IsAgeLimit, d.IsAgeLimit);
    if (t.IsAgeLimit) {
        o.Float("AgeMin", t.AgeMin, d.AgeMin);
        o.Float("AgeMax", t.AgeMax, d.AgeMax);
    }
    // Element converters for the WriteArray calls below, one for each kind of element.
    auto str = [](const QString &s) { return QJsonValue(s); };
    auto num = [](auto v) { return QJsonValue(qint64(v)); };
    auto real = [](double v) { return FloatToJson(v); };
    // Makes the same split as TOut::Date, so dates inside arrays have the same form as single date
    // fields.
    auto date = [](TDateTime v) { return std::isfinite(v.Value) ? DateToJson(v) : FloatToJson(v.Value); };
    WriteArray(o, "KeptField19", t.KeptField19, d.KeptField19, str);
    o.Int("HeaderCode", t.HeaderCode, d.HeaderCode);
    o.Int("KeptField21", t.KeptField21, d.KeptField21);
    o.Int("KeptField22Byte", t.KeptField22Byte, d.KeptField22Byte);
    o.Str("KeptField22Text", t.KeptField22Text, d.KeptField22Text);
    WriteArray(o, "KeptField23", t.KeptField23, d.KeptField23, KeptPairJson);
    o.Int("KeptField24First", t.KeptField24First, d.KeptField24First);
    o.Bool("AllowedInAgent", t.AllowedInAgent, d.AllowedInAgent);
    o.Int("KeptField24Third", t.KeptField24Third, d.KeptField24Third);
    o.Bool("HasRegistrationPassword", t.HasRegistrationPassword, d.HasRegistrationPassword);
    o.Str("RegistrationPassword", t.RegistrationPassword, d.RegistrationPassword);
    WriteArray(o, "KeptField26", t.KeptField26, d.KeptField26, KeptPairJson);
    o.Bool("HasTestingPassword", t.HasTestingPassword, d.HasTestingPassword);
    o.Str("TestingPassword", t.TestingPassword, d.TestingPassword);
    o.Bool("IsBlocked", t.IsBlocked, d.IsBlocked);
    o.Bool("NotificationRequired", t.NotificationRequired, d.NotificationRequired);
    WriteArray(o, "KeptField29", t.KeptField29, d.KeptField29, num);
    WriteArray(o, "KeptShortStrings", t.KeptShortStrings, d.KeptShortStrings, str);
    WriteArray(o, "KeptLongStrings", t.KeptLongStrings, d.KeptLongStrings, str);
    WriteArray(o, "KeptIntegers", t.KeptIntegers, d.KeptIntegers, num);
    WriteArray(o, "KeptFloats", t.KeptFloats, d.KeptFloats, real);
    WriteArray(o, "KeptDateTimes", t.KeptDateTimes, d.KeptDateTimes, date);

    // The individual settings are written whatever the state of UseGlobalFeedbackSettings, so a
    // test's own choices are kept while the global ones are in force. The result settings further
    // down work the same way.
    o.Bool("UseGlobalFeedbackSettings", t.UseGlobalFeedbackSettings, d.UseGlobalFeedbackSettings);
    o.Bool("AnswerRefusalEnabled", t.AnswerRefusalEnabled, d.AnswerRefusalEnabled);
    o.Bool("TipsEnabled", t.TipsEnabled, d.TipsEnabled);
    o.Bool("ShowQuestionAnswerResult", t.ShowQuestionAnswerResult, d.ShowQuestionAnswerResult);
    o.Bool("ShowAnswerCorrectionInfo", t.ShowAnswerCorrectionInfo, d.ShowAnswerCorrectionInfo);
    o.Bool("ShowGettingPointsInfo", t.ShowGettingPointsInfo, d.ShowGettingPointsInfo);
    o.Bool("ShowMaxAvailablePointsInfo", t.ShowMaxAvailablePointsInfo, d.ShowMaxAvailablePointsInfo);
    o.Bool("ShowRightAnswerMessage", t.ShowRightAnswerMessage, d.ShowRightAnswerMessage);
    o.Str("RightAnswerMessage", t.RightAnswerMessage, d.RightAnswerMessage);
    o.Bool("ShowWrongAnswerMessage", t.ShowWrongAnswerMessage, d.ShowWrongAnswerMessage);
    o.Str("WrongAnswerMessage", t.WrongAnswerMessage, d.WrongAnswerMessage);
    o.Bool("PlayRightAnswerSound", t.PlayRightAnswerSound, d.PlayRightAnswerSound);
    o.Str("RightAnswerSoundFileName", t.RightAnswerSoundFileName, d.RightAnswerSoundFileName);
    o.Bool("PlayWrongAnswerSound", t.PlayWrongAnswerSound, d.PlayWrongAnswerSound);
    o.Str("WrongAnswerSoundFileName", t.WrongAnswerSoundFileName, d.WrongAnswerSoundFileName);
    o.Bool("LetFeedBack", t.LetFeedBack, d.LetFeedBack);
    o.Bool("BackActionDisabled", t.BackActionDisabled, d.BackActionDisabled);
    o.Str("BackDisabledList", t.BackDisabledList, d.BackDisabledList);

    o.Bool("UseGlobalResultSettings", t.UseGlobalResultSettings, d.UseGlobalResultSettings);
    o.Bool("ShowSessionResult", t.ShowSessionResult, d.ShowSessionResult);
    o.Bool("ShowSessionResultOutcomePage", t.ShowSessionResultOutcomePage, d.ShowSessionResultOutcomePage);
    o.Bool("ShowSessionResultAnswersPage", t.ShowSessionResultAnswersPage, d.ShowSessionResultAnswersPage);
    o.Bool("ShowSessionResultChartPage", t.ShowSessionResultChartPage, d.ShowSessionResultChartPage);
    o.Bool("AllowCopySessionResult", t.AllowCopySessionResult, d.AllowCopySessionResult);
    o.Bool("AllowSaveSessionResult", t.AllowSaveSessionResult, d.AllowSaveSessionResult);
    o.Bool("AllowPreviewSessionReport", t.AllowPreviewSessionReport, d.AllowPreviewSessionReport);
    o.Bool("AllowPrintSessionReport", t.AllowPrintSessionReport, d.AllowPrintSessionReport);
    o.Bool("SaveSessionData", t.SaveSessionData, d.SaveSessionData);
    o.Bool("AutoSendSessionDataByEMail", t.AutoSendSessionDataByEMail, d.AutoSendSessionDataByEMail);
    o.Str("SupervisorEMail", t.SupervisorEMail, d.SupervisorEMail);
    o.Int("ResendEMailCount", t.ResendEMailCount, d.ResendEMailCount);
    o.Bool("AllowSendSessionDataByEMail", t.AllowSendSessionDataByEMail, d.AllowSendSessionDataByEMail);
    o.Bool("AllowUnloadSessionData", t.AllowUnloadSessionData, d.AllowUnloadSessionData);
    o.Int("TestSessionView", t.TestSessionView, d.TestSessionView);
    o.Bool("SaveUncompletedSessions", t.SaveUncompletedSessions, d.SaveUncompletedSessions);
    o.Bool("SaveSessionAfterEachAnswer", t.SaveSessionAfterEachAnswer, d.SaveSessionAfterEachAnswer);

    o.Obj("Purpose", WriteTextData(*t.Purpose, *d.Purpose));
    o.Obj("Instruction", WriteTextData(*t.Instruction, *d.Instruction));
    o.Obj("Developer", WriteDeveloper(*t.Developer, *d.Developer));
    o.Int("KeptField62", t.KeptField62, d.KeptField62);
    o.Obj("LegalInfo", WriteTextData(*t.LegalInfo, *d.LegalInfo));
    o.Bool("ShuffleQuestions", t.ShuffleQuestions, d.ShuffleQuestions);
    o.Bool("ShuffleAnswers", t.ShuffleAnswers, d.ShuffleAnswers);
    o.Obj("Language", WriteLanguage(*t.Language, *d.Language));
    o.Arr("Translations", WriteItems(*t.Translations, WriteTranslation));
    o.Obj("Splash", WriteDataUnit(*t.Splash, *d.Splash));
    o.Arr("Questions", WriteItems(*t.Questions, WriteQuestion));
    o.Arr("Answers", WriteItems(*t.Answers, WriteAnswer));
    o.Arr("Sections", WriteItems(*t.Sections, WriteSection));
    // TestKind decides which evaluation parts are stored. Kind 1 has a single Scheme; kind 2 has
    // KeptField72, SectionSchemes and FinalAnalyses; kind 3 may have a ScoreSystem; kind 4 has
    // KeptField72 and may have a ScoreSystem. Parts filled in under another kind are left out.
    if (t.TestKind == 2 || t.TestKind == 4)
        o.Int("KeptField72", t.KeptField72, d.KeptField72);
    if (t.TestKind == 1)
        o.Obj("Scheme", WriteScheme(*t.Scheme, *d.Scheme));
    if (t.TestKind == 2) {
        o.Arr("SectionSchemes", WriteItems(*t.SectionSchemes, WriteScheme));
        o.Arr("FinalAnalyses", WriteItems(*t.FinalAnalyses, WriteFinal));
    }
    o.Bool("UseGlobalScoreSystem", t.UseGlobalScoreSystem, d.UseGlobalScoreSystem);
    // A test that uses the global score system does not store its own, even when that one differs
    // from the baseline.
    if ((t.TestKind == 3 || t.TestKind == 4) && !t.UseGlobalScoreSystem)
        o.Obj("ScoreSystem", WriteScoreSystem(*t.ScoreSystem, *d.ScoreSystem));

    // Unlike a question's intro, the test's intro fields do not depend on HasIntro, so text and
    // dates prepared in advance are kept while the intro is off.
    o.Obj("IntroText", WriteTextData(*t.IntroText, *d.IntroText));
    o.Bool("HasIntro", t.HasIntro, d.HasIntro);
    o.Bool("IntroUntilDate", t.IntroUntilDate, d.IntroUntilDate);
    o.Date("IntroDate", t.IntroDate, d.IntroDate);
    o.Bool("IntroAutoClose", t.IntroAutoClose, d.IntroAutoClose);
    o.Date("IntroAutoCloseTime", t.IntroAutoCloseTime, d.IntroAutoCloseTime);
    o.Int("ProfileMode", t.ProfileMode, d.ProfileMode);
    o.Int("ProfileCount", t.ProfileCount, d.ProfileCount);
    o.Int("ProfileValueKind", t.ProfileValueKind, d.ProfileValueKind);
    // Branching, run limit and period fields are also written whatever their switches say, so
    // turning a switch off does not lose its values.
    o.Bool("BranchingOn", t.BranchingOn, d.BranchingOn);
    o.Int("BranchingKind", t.BranchingKind, d.BranchingKind);
    o.Arr("BranchingRules", WriteItems(*t.BranchingRules, WriteBranching));
    o.Obj("PreliminaryEstimate", WriteEstimate(*t.PreliminaryEstimate, *d.PreliminaryEstimate));
    o.Str("KeptBlock5Text", t.KeptBlock5Text, d.KeptBlock5Text);
    o.Int("KeptBlock5Integer", t.KeptBlock5Integer, d.KeptBlock5Integer);
    o.Bool("RunLimitOn", t.RunLimitOn, d.RunLimitOn);
    o.Int("MaxRuns", t.MaxRuns, d.MaxRuns);
    o.Bool("PeriodLimitOn", t.PeriodLimitOn, d.PeriodLimitOn);
    o.Date("PeriodFrom", t.PeriodFrom, d.PeriodFrom);
    o.Date("PeriodTo", t.PeriodTo, d.PeriodTo);
    o.Int("KeptBlock5AfterPeriod", t.KeptBlock5AfterPeriod, d.KeptBlock5AfterPeriod);
    o.Bool("AgentBan", t.AgentBan, d.AgentBan);
    o.Int("KeptBlock5Byte", t.KeptBlock5Byte, d.KeptBlock5Byte);
    WriteArray(o, "KeptBlock5Long", t.KeptBlock5Long, d.KeptBlock5Long, str);
    return o.O;
}

} // namespace testjson

// A test equal to the baseline gives an empty object.
QJsonObject TestToJson(const TTest &test)
{
    TTest baseline;
    // The baseline must be complete before the comparison, since every omitted key relies on it.
    // Reading the JSON back gives the same test only if it starts from the same baseline, so
    // changing these defaults changes the meaning of JSON already stored.
    MakeBaseline(baseline);
    return WriteTest(test, baseline);
}

} // namespace quorvina
