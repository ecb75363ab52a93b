/*
 * Copies, compares and stores the records that define how a test is scored and how its questions
 * are ordered; the scoring itself is not done here. Each StreamFields hands its members to the
 * stream object, which fills or writes them, so the order of the calls is the stored format and a
 * member that decides what follows has to come before it. Records that hold collections pass them
 * on whole, so a scheme or a final outcome brings its smaller records along. Outcomes also go to
 * the registry and to database rows, where the medium sits in a separate table tied to the outcome
 * by its row id.
 */
#include "testmodel/QVAnalyses.h"

#include "foundation/NVDataSet.h"
#include "foundation/NVErrors.h"
#include "foundation/NVStreamIO.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UdmDB.h"
#include "foundation/USettings.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVQuestions.h"

namespace quorvina {

namespace {

// Saving and loading both find an outcome's medium through this column, so the two have to keep
// using the same name.
const QString kOwnerColumn = QStringLiteral("owner_id");

} // namespace

// ---------------------------------------------------------------------------------------
// TAnalyseSubItem

TAnalyseSubItem::TAnalyseSubItem(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

// A null source, a source of another class and the object itself all leave the fields untouched,
// because the cast gives null or the pointers match. The other Assign methods here start with the
// same guard.
void TAnalyseSubItem::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TAnalyseSubItem *>(source);
    if (!s || s == this)
        return;
    QuestionIndex = s->QuestionIndex;
    AnswerIndex = s->AnswerIndex;
    Weight = s->Weight;
}

// Weights are compared exactly, without a tolerance: 0.1 + 0.2 and 0.3 count as different. The
// same holds for the other floating-point fields compared in this code.
bool TAnalyseSubItem::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TAnalyseSubItem *>(other);
    return o && QuestionIndex == o->QuestionIndex && AnswerIndex == o->AnswerIndex && Weight == o->Weight;
}

void TAnalyseSubItem::StreamFields(TNVStreamIO &io)
{
    io.Integer(QuestionIndex);
    io.Integer(AnswerIndex);
    io.Float(Weight);
    io.End();
}

// ---------------------------------------------------------------------------------------
// TAnalyseItem

TAnalyseItem::TAnalyseItem(TNorvaneCollection *collection)
    : TNorvaneCollectionItem(collection), ResultDescription(std::make_unique<TNorvaneTextData>()),
      ResultLookAt(std::make_unique<TNVDataUnit>())
{
    // Neither the registry form nor the row form carries a text type, so both loaders set this
    // same 0 again before taking the text.
    ResultDescription->TextType = 0;
}

TAnalyseItem::~TAnalyseItem() = default;

// Copies the contents of the description and the medium, not the pointers, so each outcome goes on
// owning its own two objects. Both pointers are filled by the constructor and used without a null
// check throughout, so they must never be reset.
void TAnalyseItem::AssignOutcome(const TAnalyseItem &s)
{
    IsSexLimit = s.IsSexLimit;
    IsAgeLimit = s.IsAgeLimit;
    Sex = s.Sex;
    AgeMin = s.AgeMin;
    AgeMax = s.AgeMax;
    IntervalMin = s.IntervalMin;
    IntervalMax = s.IntervalMax;
    PresCoeff = s.PresCoeff;
    IsAttest = s.IsAttest;
    ResultEstimation = s.ResultEstimation;
    ResultFormulation = s.ResultFormulation;
    ResultDescription->Assign(s.ResultDescription.get());
    ResultLookAt->Assign(s.ResultLookAt.get());
    LinkId = s.LinkId;
}

// PresCoeff and LinkId are left out although AssignOutcome copies them: two outcomes that differ
// only in PresCoeff, say 0.5 and 1.0, are equal here.
bool TAnalyseItem::OutcomeEqual(const TAnalyseItem &o) const
{
    return IsSexLimit == o.IsSexLimit && IsAgeLimit == o.IsAgeLimit && Sex == o.Sex && AgeMin == o.AgeMin
           && AgeMax == o.AgeMax && IntervalMin == o.IntervalMin && IntervalMax == o.IntervalMax
           && ResultEstimation == o.ResultEstimation && ResultFormulation == o.ResultFormulation
           && ResultDescription->IsEqual(o.ResultDescription.get()) && IsAttest == o.IsAttest
           && ResultLookAt->IsEqual(o.ResultLookAt.get());
}

void TAnalyseItem::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TAnalyseItem *>(source);
    if (!s || s == this)
        return;
    AssignOutcome(*s);
}

// A final analysis passes this cast too and is then compared by its outcome fields alone, whereas
// TFinalAnalyse::IsEqual rejects a plain outcome.
bool TAnalyseItem::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TAnalyseItem *>(other);
    return o && OutcomeEqual(*o);
}

void TAnalyseItem::StreamFields(TNVStreamIO &io)
{
    io.Boolean(IsSexLimit);
    io.Boolean(IsAgeLimit);
    // Both flags are already known at this point, also when reading, so they tell which limits
    // follow. With IsSexLimit false and IsAgeLimit true, the two flag bytes are followed directly
    // by AgeMin and AgeMax. A limit that is skipped while reading keeps the value the object had.
    if (IsSexLimit)
        io.ByteAsInteger(Sex);
    if (IsAgeLimit) {
        io.Float(AgeMin);
        io.Float(AgeMax);
    }
    io.Float(IntervalMin);
    io.Float(IntervalMax);
    io.Float(PresCoeff);
    io.Boolean(IsAttest);
    // IsAttest has to be streamed before this test, since a reader learns from it whether an
    // estimation follows.
    if (!IsAttest)
        io.Float(ResultEstimation);
    io.Short(ResultFormulation);
    io.Part(*ResultDescription);
    io.Part(*ResultLookAt);
    io.End();
}

QString TAnalyseItem::RegistryTag() const { return QStringLiteral("AnalyseItem"); }

// Values that do not apply are skipped, not removed: a "_Sex" value from an earlier save stays in
// the registry, but LoadFromRegistry reads it only when the "_IsSexLimit" flag is set.
void TAnalyseItem::SaveToRegistry(const QString &prefix)
{
    if (!OptionsRegistry)
        return;
    const QString b = RegistryBaseName(prefix);
    WriteOptionBool(b + QStringLiteral("_IsSexLimit"), IsSexLimit);
    WriteOptionBool(b + QStringLiteral("_IsAgeLimit"), IsAgeLimit);
    if (IsSexLimit)
        WriteOptionInteger(b + QStringLiteral("_Sex"), Sex);
    if (IsAgeLimit) {
        WriteOptionFloat(b + QStringLiteral("_AgeMin"), AgeMin);
        WriteOptionFloat(b + QStringLiteral("_AgeMax"), AgeMax);
    }
    WriteOptionFloat(b + QStringLiteral("_IntervalMin"), IntervalMin);
    WriteOptionFloat(b + QStringLiteral("_IntervalMax"), IntervalMax);
    WriteOptionFloat(b + QStringLiteral("_PresCoeff"), PresCoeff);
    WriteOptionBool(b + QStringLiteral("_IsAttest"), IsAttest);
    if (!IsAttest)
        WriteOptionFloat(b + QStringLiteral("_ResultEstimation"), ResultEstimation);
    WriteOptionString(b + QStringLiteral("_ResultFormulation"), ResultFormulation);
    // The text is stored as JoinWrappedLines returns it, and loading takes the stored string as it
    // is, so line breaks changed by the joining do not come back.
    WriteOptionString(b + QStringLiteral("_ResultDescription"), JoinWrappedLines(ResultDescription->Text));
    ResultLookAt->SaveToRegistry(b);
}

void TAnalyseItem::LoadFromRegistry(const QString &prefix)
{
    if (!OptionsRegistry)
        return;
    const QString b = RegistryBaseName(prefix);
    IsSexLimit = ReadOptionBool(b + QStringLiteral("_IsSexLimit"), false);
    IsAgeLimit = ReadOptionBool(b + QStringLiteral("_IsAgeLimit"), false);
    // Only the low byte is kept, as the field is one byte wide: a stored 258 becomes 2.
    if (IsSexLimit)
        Sex = std::uint8_t(ReadOptionInteger(b + QStringLiteral("_Sex"), 0) & 0xFF);
    if (IsAgeLimit) {
        // The fallbacks equal the initial values of the fields in the class, so a missing value
        // gives the same range as a new outcome. Change them together, here and in
        // LoadFromDataSet.
        AgeMin = ReadOptionFloat(b + QStringLiteral("_AgeMin"), 1.0);
        AgeMax = ReadOptionFloat(b + QStringLiteral("_AgeMax"), 150.0);
    }
    IntervalMin = ReadOptionFloat(b + QStringLiteral("_IntervalMin"), 0.0);
    IntervalMax = ReadOptionFloat(b + QStringLiteral("_IntervalMax"), 0.0);
    PresCoeff = ReadOptionFloat(b + QStringLiteral("_PresCoeff"), 1.0);
    IsAttest = ReadOptionBool(b + QStringLiteral("_IsAttest"), false);
    if (!IsAttest)
        ResultEstimation = ReadOptionFloat(b + QStringLiteral("_ResultEstimation"), 0.0);
    ResultFormulation = ReadOptionString(b + QStringLiteral("_ResultFormulation"), QString());
    ResultDescription->TextType = 0;
    ResultDescription->Text = ReadOptionString(b + QStringLiteral("_ResultDescription"), QString());
    ResultLookAt->LoadFromRegistry(b);
}

// The caller must have put the data set into insert or edit state, since fields are set at once.
// The row is posted midway to obtain its id and is in edit state again on return, so the caller
// still has to finish that edit.
void TAnalyseItem::SaveToDataSet(TNVDataSet *ds, int ownerId, const QString &ownerField)
{
    if (!ds)
        return;
    SetFieldInteger(ds, ownerField, ownerId);
    SetFieldBoolean(ds, QStringLiteral("IsSexLimit"), IsSexLimit);
    SetFieldBoolean(ds, QStringLiteral("IsAgeLimit"), IsAgeLimit);
    if (IsSexLimit)
        SetFieldInteger(ds, QStringLiteral("Sex"), Sex);
    if (IsAgeLimit) {
        SetFieldFloat(ds, QStringLiteral("AgeMin"), AgeMin);
        SetFieldFloat(ds, QStringLiteral("AgeMax"), AgeMax);
    }
    SetFieldFloat(ds, QStringLiteral("IntervalMin"), IntervalMin);
    SetFieldFloat(ds, QStringLiteral("IntervalMax"), IntervalMax);
    SetFieldFloat(ds, QStringLiteral("PresCoeff"), PresCoeff);
    SetFieldBoolean(ds, QStringLiteral("IsAttest"), IsAttest);
    if (!IsAttest)
        SetFieldFloat(ds, QStringLiteral("ResultEstimation"), ResultEstimation);
    SetFieldString(ds, QStringLiteral("ResultFormulation"), ResultFormulation);
    SetFieldString(ds, QStringLiteral("ResultDescription"), JoinWrappedLines(ResultDescription->Text));

    // The own row first: its key owns the medium's row.
    ds->Post();
    // The id links the medium to this row. It is -1 when the key column is missing or NULL.
    const std::int32_t id = ColumnInteger(ds, KeyFieldName, -1);
    // Done before the medium is touched, so the early returns below also hand the row back in edit
    // state.
    ds->Edit();

    TPooledQuery pooled; // shows the overload warning when every query is busy
    TNVDataSet *q = pooled.Query();
    if (!q)
        return;
    // Only a failure to open the table is swallowed here, and the outcome row posted above stays
    // stored without a change to its medium. Errors from the deletes and the append further down
    // reach the caller.
    try {
        q->OpenWhere(DataUnitsTableName, kOwnerColumn, id);
    } catch (const ENVError &) {
        return; // the media table cannot be read: the medium is not stored
    }
    // Each pass deletes the first remaining row until none is left: with two old rows it runs
    // twice. Together with the single Append below, this leaves one medium row for the owner.
    for (q->First(); !q->IsEmpty(); q->First())
        q->Delete();
    q->Append();
    // The appended row is posted even when filling it fails, so the query is not left with a
    // pending insert; the error then goes on to the caller.
    try {
        ResultLookAt->SaveToDataSet(q, id, kOwnerColumn);
    } catch (...) {
        q->Post();
        throw;
    }
    q->Post();
}

// Reads the row the data set stands on and does not move it. The flags are read first because they
// decide which limit columns are looked at; limits that are skipped keep their current values.
void TAnalyseItem::LoadFromDataSet(TNVDataSet *ds)
{
    if (!ds)
        return;
    IsSexLimit = ColumnBoolean(ds, QStringLiteral("IsSexLimit"), false);
    IsAgeLimit = ColumnBoolean(ds, QStringLiteral("IsAgeLimit"), false);
    if (IsSexLimit)
        Sex = std::uint8_t(ColumnInteger(ds, QStringLiteral("Sex"), 0) & 0xFF);
    if (IsAgeLimit) {
        AgeMin = ColumnFloat(ds, QStringLiteral("AgeMin"), 1.0);
        AgeMax = ColumnFloat(ds, QStringLiteral("AgeMax"), 150.0);
    }
    IntervalMin = ColumnFloat(ds, QStringLiteral("IntervalMin"), 0.0);
    IntervalMax = ColumnFloat(ds, QStringLiteral("IntervalMax"), 0.0);
    PresCoeff = ColumnFloat(ds, QStringLiteral("PresCoeff"), 1.0);
    IsAttest = ColumnBoolean(ds, QStringLiteral("IsAttest"), false);
    if (!IsAttest)
        ResultEstimation = ColumnFloat(ds, QStringLiteral("ResultEstimation"), 0.0);
    ResultFormulation = ColumnString(ds, QStringLiteral("ResultFormulation"), QString());
    ResultDescription->TextType = 0;
    ResultDescription->Text = ColumnString(ds, QStringLiteral("ResultDescription"), QString());
    // Has to be the key of the same row, since SaveToDataSet stored the medium under it.
    const std::int32_t id = ColumnInteger(ds, KeyFieldName, -1);

    TPooledQuery pooled;
    TNVDataSet *q = pooled.Query();
    if (!q)
        return;
    try {
        q->OpenWhere(DataUnitsTableName, kOwnerColumn, id);
    } catch (const ENVError &) {
        return;
    }
    // Without a matching row the medium object stays as it was.
    if (!q->IsEmpty()) {
        q->First();
        ResultLookAt->LoadFromDataSet(q);
    }
}

// ---------------------------------------------------------------------------------------
// TAnalyseScheme

TAnalyseScheme::TAnalyseScheme(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

// Copies both collections whatever the kind is, while StreamFields writes only those the kind
// calls for.
void TAnalyseScheme::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TAnalyseScheme *>(source);
    if (!s || s == this)
        return;
    SchemeKind = s->SchemeKind;
    SubItems.Assign(s->SubItems);
    AnalyseItems.Assign(s->AnalyseItems);
    ModifierKind = s->ModifierKind;
    ModifierValue = s->ModifierValue;
}

bool TAnalyseScheme::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TAnalyseScheme *>(other);
    return o && SchemeKind == o->SchemeKind && ModifierKind == o->ModifierKind && ModifierValue == o->ModifierValue
           && CompareTestItemCollections(&SubItems, &o->SubItems) && CompareTestItemCollections(&AnalyseItems, &o->AnalyseItems);
}

void TAnalyseScheme::StreamFields(TNVStreamIO &io)
{
    io.ByteAsInteger(SchemeKind);
    // The kind decides the whole layout, so it is tested right after being streamed. A reader has
    // to stop here as well, because looking for an end byte would take a byte of whatever comes
    // next.
    if (SchemeKind == 0)
        return; // an empty scheme: nothing else, not even the end byte
    // A scheme of kind 3 has no weighted keys in its form: its kind is followed directly by the
    // outcomes.
    if (SchemeKind == 1 || SchemeKind == 2)
        io.Collection(&SubItems);
    io.Collection(&AnalyseItems);
    io.ByteAsInteger(ModifierKind);
    // With ModifierKind 0 the end byte follows at once, and a reader leaves ModifierValue
    // unchanged.
    if (ModifierKind != 0)
        io.Float(ModifierValue);
    io.End();
}

// ---------------------------------------------------------------------------------------
// TFinalAnalyseCombItem

TFinalAnalyseCombItem::TFinalAnalyseCombItem(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

void TFinalAnalyseCombItem::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TFinalAnalyseCombItem *>(source);
    if (!s || s == this)
        return;
    SectionIndex = s->SectionIndex;
    MinValue = s->MinValue;
    MaxValue = s->MaxValue;
    ValueKind = s->ValueKind;
}

bool TFinalAnalyseCombItem::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TFinalAnalyseCombItem *>(other);
    return o && SectionIndex == o->SectionIndex && MinValue == o->MinValue && MaxValue == o->MaxValue
           && ValueKind == o->ValueKind;
}

void TFinalAnalyseCombItem::StreamFields(TNVStreamIO &io)
{
    io.Integer(SectionIndex);
    io.Float(MinValue);
    io.Float(MaxValue);
    // When reading, a 0 found here is already the end byte, so End must not be called again and
    // ValueKind keeps its value, 1 in a new item. When writing, the block is announced first and
    // then closed by End.
    if (io.NextBlock()) {
        io.ByteAsInteger(ValueKind);
        io.End();
    }
}

// ---------------------------------------------------------------------------------------
// TFinalAnalyse

TFinalAnalyse::TFinalAnalyse(TNorvaneCollection *collection) : TAnalyseItem(collection) {}

// Accepts a plain outcome as the source too. In that case only the outcome fields change, and the
// kinds and the combination items of this object stay.
void TFinalAnalyse::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TAnalyseItem *>(source);
    if (!s || s == this)
        return;
    AssignOutcome(*s);
    if (const auto *f = dynamic_cast<const TFinalAnalyse *>(source)) {
        FinalKind = f->FinalKind;
        AggregateKind = f->AggregateKind;
        CombItems.Assign(f->CombItems);
    }
}

// The combination items are compared even when FinalKind is 0, although the stream form leaves
// them out then.
bool TFinalAnalyse::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TFinalAnalyse *>(other);
    return o && OutcomeEqual(*o) && FinalKind == o->FinalKind && AggregateKind == o->AggregateKind
           && CompareTestItemCollections(&CombItems, &o->CombItems);
}

void TFinalAnalyse::StreamFields(TNVStreamIO &io)
{
    // Its own two kinds come before the outcome's whole form.
    io.ByteAsInteger(FinalKind);
    // Streamed for both kinds, so the position of the outcome form does not depend on FinalKind.
    io.ByteAsInteger(AggregateKind);
    // The base call writes or reads an end byte of its own, so the End below is a second one, and
    // both belong to the format.
    TAnalyseItem::StreamFields(io);
    if (FinalKind == 1)
        io.Collection(&CombItems);
    io.End();
}

// ---------------------------------------------------------------------------------------
// TBranchingItem

TBranchingItem::TBranchingItem(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

void TBranchingItem::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TBranchingItem *>(source);
    if (!s || s == this)
        return;
    QuestionIndex = s->QuestionIndex;
    RightTarget = s->RightTarget;
    WrongTarget = s->WrongTarget;
}

bool TBranchingItem::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TBranchingItem *>(other);
    return o && QuestionIndex == o->QuestionIndex && RightTarget == o->RightTarget && WrongTarget == o->WrongTarget;
}

// Targets are streamed in their coded form, without conversion: a rule leading to the question of
// index 3 holds 5.
void TBranchingItem::StreamFields(TNVStreamIO &io)
{
    io.Integer(QuestionIndex);
    io.Integer(RightTarget);
    io.Integer(WrongTarget);
    io.End();
}

// ---------------------------------------------------------------------------------------
// TPEBranch

TPEBranch::TPEBranch(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

void TPEBranch::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TPEBranch *>(source);
    if (!s || s == this)
        return;
    MinPercent = s->MinPercent;
    MaxPercent = s->MaxPercent;
    Sections = s->Sections;
}

// Sections is compared as text, so "0;1" and "1;0" differ although they name the same sections.
bool TPEBranch::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TPEBranch *>(other);
    return o && MinPercent == o->MinPercent && MaxPercent == o->MaxPercent && Sections == o->Sections;
}

void TPEBranch::StreamFields(TNVStreamIO &io)
{
    io.Float(MinPercent);
    io.Float(MaxPercent);
    io.Short(Sections);
    io.End();
}

// ---------------------------------------------------------------------------------------
// TPreliminaryEstimate

TPreliminaryEstimate::TPreliminaryEstimate(TNorvaneCollection *) : TNorvaneCollectionItem(nullptr) {}

// Phase is left alone, so an object that is already in its main phase stays in it after taking
// over another definition.
void TPreliminaryEstimate::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TPreliminaryEstimate *>(source);
    if (!s || s == this)
        return;
    PreliminarySection = s->PreliminarySection;
    Basis = s->Basis;
    Branches.Assign(s->Branches);
}

// Phase is not looked at, so a running estimate equals its stored definition.
bool TPreliminaryEstimate::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *o = dynamic_cast<const TPreliminaryEstimate *>(other);
    return o && PreliminarySection == o->PreliminarySection && Basis == o->Basis
           && CompareTestItemCollections(&Branches, &o->Branches);
}

// The branches carry their own stream form, and their order in the collection is kept and also
// counts in IsEqual.
void TPreliminaryEstimate::StreamFields(TNVStreamIO &io)
{
    io.Integer(PreliminarySection);
    io.ByteAsInteger(Basis);
    io.Collection(&Branches);
    io.End();
}

} // namespace quorvina
