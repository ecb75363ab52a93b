/*
 * Moves the scoring rules of a test between memory and three stores: a file stream, the options
 * registry and a database row. Two ordered tables pair the name of a field with a pointer to its
 * member, and the load and save paths walk these tables, so a table entry serves all three stores.
 * The pass level, the system type and the outcome collection are handled by hand beside them.
 * Values missing from the registry or the row take their defaults from one shared object.
 * EffectiveScoreSystem then chooses between the global rules and those of the test.
 */
#include "testmodel/QVScoreSystem.h"

#include "foundation/NVDataSet.h"
#include "foundation/NVErrors.h"
#include "foundation/NVStreamIO.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UdmDB.h"
#include "foundation/USettings.h"
#include "testmodel/QVDef.h"

#include <variant>
#include <vector>

namespace quorvina {

// Constructed during static initialisation, before the string constants further down. That works
// because the constructor needs only Defaults(), whose object is built on first call; code using
// those constants must not move into the constructor.
TPredeterminedAnalyse GlobalScoreSystem;

namespace {

using TFloatMember = double TScoreSystemFields::*;
using TBoolMember = bool TScoreSystemFields::*;
using TIntegerMember = std::int32_t TScoreSystemFields::*;

// A field stored under its own name: a registry value and a column of "ScoreSystem".
struct TScoreField {
    QString Name;
    // The alternative held here selects the stream, registry or column call of the matching type.
    std::variant<TFloatMember, TBoolMember, TIntegerMember> Member;
};

// The stored name is the spelling of the member itself, so renaming a member also changes its
// registry value and its column, and data stored under the old name is no longer found.
#define QV_SCORE_FIELD(name) TScoreField{QStringLiteral(#name), &TScoreSystemFields::name}

// Fields 1 to 54, in the order of the stream block and of the registry read.
const std::vector<TScoreField> &LeadingFields()
{
    // The stream carries no field names, only values in this order. Moving, inserting or removing
    // an entry changes the layout and makes existing streams read into the wrong fields.
    static const std::vector<TScoreField> fields = {
        QV_SCORE_FIELD(pa_Abstention1),       QV_SCORE_FIELD(pa_TrueAnsVal1),        QV_SCORE_FIELD(pa_IsTrueAnsDef1),
        QV_SCORE_FIELD(pa_WrongAnsVal1),      QV_SCORE_FIELD(pa_IsWrongAnsDef1),     QV_SCORE_FIELD(pa_Abstention2),
        QV_SCORE_FIELD(pa_TrueAnsVal2),       QV_SCORE_FIELD(pa_IsTrueAnsDef2),      QV_SCORE_FIELD(pa_WrongAnsVal2),
        QV_SCORE_FIELD(pa_IsWrongAnsDef2),    QV_SCORE_FIELD(pa_Abstention3),        QV_SCORE_FIELD(pa_TrueAnsVal3),
        QV_SCORE_FIELD(pa_IsTrueAnsDef3),     QV_SCORE_FIELD(pa_WrongAnsVal3),       QV_SCORE_FIELD(pa_IsWrongAnsDef3),
        QV_SCORE_FIELD(pa_PartTrueAnsVal3),   QV_SCORE_FIELD(pa_IsPartTrueAnsDef3),  QV_SCORE_FIELD(pa_PartWrongAnsVal3),
        QV_SCORE_FIELD(pa_IsPartWrongAnsDef3), QV_SCORE_FIELD(pa_Abstention4),       QV_SCORE_FIELD(pa_TrueAnsVal4),
        QV_SCORE_FIELD(pa_IsTrueAnsDef4),     QV_SCORE_FIELD(pa_WrongAnsVal4),       QV_SCORE_FIELD(pa_IsWrongAnsDef4),
        QV_SCORE_FIELD(pa_Abstention5),       QV_SCORE_FIELD(pa_TruePosVal5),        QV_SCORE_FIELD(pa_WrongPosVal5),
        QV_SCORE_FIELD(pa_EscWrongPosVal5),   QV_SCORE_FIELD(pa_Abstention6),        QV_SCORE_FIELD(pa_TrueSequenceVal6),
        QV_SCORE_FIELD(pa_IsTrueSequenceDef6), QV_SCORE_FIELD(pa_WrongSequenceVal6), QV_SCORE_FIELD(pa_IsWrongSequenceDef6),
        QV_SCORE_FIELD(pa_Abstention7),       QV_SCORE_FIELD(pa_TruePosVal7),        QV_SCORE_FIELD(pa_WrongPosVal7),
        QV_SCORE_FIELD(pa_EscWrongPosVal7),   QV_SCORE_FIELD(pa_Abstention8),        QV_SCORE_FIELD(pa_TrueAnsVal8),
        QV_SCORE_FIELD(pa_WrongAnsVal8),      QV_SCORE_FIELD(pa_Abstention9),        QV_SCORE_FIELD(pa_TrueAnsVal9),
        QV_SCORE_FIELD(pa_WrongAnsVal9),      QV_SCORE_FIELD(pa_Abstention10),       QV_SCORE_FIELD(pa_TrueSequenceVal10),
        QV_SCORE_FIELD(pa_IsTrueSequenceDef10), QV_SCORE_FIELD(pa_WrongSequenceVal10), QV_SCORE_FIELD(pa_IsWrongSequenceDef10),
        QV_SCORE_FIELD(pa_Abstention11),      QV_SCORE_FIELD(pa_EssayMinPoint),      QV_SCORE_FIELD(pa_EssayMaxPoint),
        QV_SCORE_FIELD(pa_TipUsingPoints),    QV_SCORE_FIELD(pa_UsePercentRating),   QV_SCORE_FIELD(pa_MarkCount),
    };
    return fields;
}

// The general points (fields 58 to 60), in the order of the newer stream block.
const std::vector<TScoreField> &GeneralFields()
{
    // Kept apart from the leading fields because a stream in the older form ends before these;
    // adding them to the first table would break reading it.
    static const std::vector<TScoreField> fields = {
        QV_SCORE_FIELD(ss_General_NoAnswerPoints),
        QV_SCORE_FIELD(ss_General_RightAnswerPoints),
        QV_SCORE_FIELD(ss_General_WrongAnswerPoints),
    };
    return fields;
}

#undef QV_SCORE_FIELD

// These values stand outside the tables: the type is an enumeration, for which TScoreField has no
// alternative, and the pass level is streamed in the second block, between the type and the
// general points.
const QString kPassLevel = QStringLiteral("pa_PassLevel");
const QString kScoreSystemType = QStringLiteral("ss_ScoreSystemType");
const QString kOutcomesPrefix = QStringLiteral("pa_AnalyseItems");

const TScoreSystemFields &Defaults()
{
    // Built on the first call, so it is ready even for a global object constructed before main.
    static const TScoreSystemFields defaults;
    return defaults;
}

// Keeps the low byte only: 258 gives 2 and -1 gives 255.
TScoreSystemType TypeFromInteger(std::int32_t value) { return TScoreSystemType(std::uint8_t(value & 0xFF)); }

// Merges several lambdas into one object whose call operators overload each other, so std::visit
// picks the one that matches the member pointer type held in the variant.
template <class... Ts> struct TOverloaded : Ts... {
    using Ts::operator()...;
};
// Lets the compiler deduce the lambda types from the braces in the calls below.
template <class... Ts> TOverloaded(Ts...) -> TOverloaded<Ts...>;

// f.*m names the member itself, not a copy, so the same call can either write it or read into it,
// depending on the direction of io.
void StreamField(TNVStreamIO &io, TScoreSystemFields &f, const TScoreField &field)
{
    std::visit(TOverloaded{[&](TFloatMember m) { io.Float(f.*m); }, [&](TBoolMember m) { io.Boolean(f.*m); },
                           [&](TIntegerMember m) { io.Integer(f.*m); }},
               field.Member);
}

void ReadFieldFromRegistry(TScoreSystemFields &f, const TScoreField &field)
{
    // The fallback is the default, not the value f holds now, so loading over an already filled
    // object does not keep old values for missing entries.
    const TScoreSystemFields &d = Defaults();
    std::visit(TOverloaded{[&](TFloatMember m) { f.*m = ReadOptionFloat(field.Name, d.*m); },
                           [&](TBoolMember m) { f.*m = ReadOptionBool(field.Name, d.*m); },
                           [&](TIntegerMember m) { f.*m = ReadOptionInteger(field.Name, d.*m); }},
               field.Member);
}

// A column that the row lacks, or that holds NULL, gives the default.
void ReadFieldFromRow(TScoreSystemFields &f, const TScoreField &field, const TNVDataSet *ds)
{
    const TScoreSystemFields &d = Defaults();
    std::visit(TOverloaded{[&](TFloatMember m) { f.*m = ColumnFloat(ds, field.Name, d.*m); },
                           [&](TBoolMember m) { f.*m = ColumnBoolean(ds, field.Name, d.*m); },
                           [&](TIntegerMember m) { f.*m = ColumnInteger(ds, field.Name, d.*m); }},
               field.Member);
}

} // namespace

TPredeterminedAnalyse::TPredeterminedAnalyse() { SetDefaults(); }

// Replaces only the plain fields of the base part; pa_AnalyseItems keeps its items, so a caller
// wanting an empty outcome list must clear it separately.
void TPredeterminedAnalyse::SetDefaults() { static_cast<TScoreSystemFields &>(*this) = Defaults(); }

void TPredeterminedAnalyse::Assign(const TPredeterminedAnalyse *source)
{
    if (!source || source == this)
        return;
    // The cast limits the assignment to the plain fields; the outcome collection is copied by its
    // own Assign in the next step.
    static_cast<TScoreSystemFields &>(*this) = *source;
    pa_AnalyseItems.Assign(source->pa_AnalyseItems);
}

void TPredeterminedAnalyse::LoadFromStream(TNVFileStream *stream)
{
    if (!stream)
        return;
    // The second argument sets the direction: false reads, true writes in SaveToStream. Both then
    // run the same StreamFields, so the two layouts cannot drift apart.
    TNVStreamIO io(stream, false);
    StreamFields(io);
}

void TPredeterminedAnalyse::SaveToStream(TNVFileStream *stream)
{
    if (!stream)
        return;
    TNVStreamIO io(stream, true);
    StreamFields(io);
}

void TPredeterminedAnalyse::StreamFields(TNVStreamIO &io)
{
    for (const TScoreField &field : LeadingFields())
        StreamField(io, *this, field);
    io.Collection(&pa_AnalyseItems);
    // A stream in the older form has no second block. The type, pass level and general points then
    // keep what they held, so defaults must be set beforehand if they are wanted.
    if (io.NextBlock()) {
        // The enumeration passes through a byte variable. When writing, the assignment back
        // changes nothing; when reading, the starting value is replaced.
        auto type = std::uint8_t(ss_ScoreSystemType);
        io.ByteAsInteger(type);
        ss_ScoreSystemType = TScoreSystemType(type);
        io.Integer(pa_PassLevel);
        for (const TScoreField &field : GeneralFields())
            StreamField(io, *this, field);
        io.End(); // read and not acted on: no further block is known
    }
}

void TPredeterminedAnalyse::LoadFromRegistry()
{
    // Without an options registry object the current values stay as they are; they are not reset
    // to defaults.
    if (!OptionsRegistry)
        return;
    const TScoreSystemFields &d = Defaults();
    ss_ScoreSystemType = TypeFromInteger(ReadOptionInteger(kScoreSystemType, std::int32_t(d.ss_ScoreSystemType)));
    for (const TScoreField &field : GeneralFields())
        ReadFieldFromRegistry(*this, field);
    for (const TScoreField &field : LeadingFields())
        ReadFieldFromRegistry(*this, field);
    pa_PassLevel = ReadOptionInteger(kPassLevel, d.pa_PassLevel);
    ReadOptionCollection(kOutcomesPrefix, &pa_AnalyseItems);
}

// Works in two steps: the row whose owner_id is ownerId supplies the plain fields, then the id of
// that row serves as the owner of the outcome records.
void TPredeterminedAnalyse::LoadFromDataBase(std::int32_t ownerId)
{
    // Stays -1 when the table cannot be opened or has no row for the owner.
    std::int32_t rowId = -1;
    {
        // The enclosing block ends the life of this object before the outcomes are loaded, so the
        // two steps do not hold it at the same time.
        TPooledQuery pooled; // shows the overload warning when every query is busy
        TNVDataSet *q = pooled.Query();
        // Leaves before the outcomes are touched, so with no query the whole object is unchanged.
        if (!q)
            return;
        bool opened = true;
        try {
            // Ordered by "id", so the first row is always the same one.
            q->OpenWhere(ScoreSystemTableName, QStringLiteral("owner_id"), ownerId);
        } catch (const ENVError &) {
            // Skips the row but does not leave the method: the plain fields keep their values and
            // the outcome load below still runs with -1.
            opened = false;
        }
        // With no row the plain fields keep their earlier values; the defaults apply only to
        // single columns of a row that was found.
        if (opened && !q->IsEmpty()) {
            q->First();
            const TScoreSystemFields &d = Defaults();
            for (const TScoreField &field : LeadingFields())
                ReadFieldFromRow(*this, field, q);
            pa_PassLevel = ColumnInteger(q, kPassLevel, d.pa_PassLevel);
            ss_ScoreSystemType = TypeFromInteger(ColumnInteger(q, kScoreSystemType, std::int32_t(d.ss_ScoreSystemType)));
            for (const TScoreField &field : GeneralFields())
                ReadFieldFromRow(*this, field, q);
            rowId = ColumnInteger(q, KeyFieldName, -1);
        }
    }
    // The owner here is the id of the score system row, not ownerId.
    LoadCollectionFromTable(OutcomesTableName, rowId, &pa_AnalyseItems, QStringLiteral("owner_id"));
}

// Gives a reference to the object in use, not a copy, so changes made through it reach the global
// rules or those of the test. Scope 1 selects the global rules even when the test has its own;
// with another scope they serve only a test that has none.
TPredeterminedAnalyse &EffectiveScoreSystem(TPredeterminedAnalyse *testScoreSystem)
{
    if (AppSettings.edu_SystemSettingsScope == 1 || !testScoreSystem)
        return GlobalScoreSystem;
    return *testScoreSystem;
}

} // namespace quorvina
