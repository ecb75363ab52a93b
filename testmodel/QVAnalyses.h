#pragma once
// Analysis definitions: how a test turns answers into results and how it steers the
// order of its questions.
//
//   TAnalyseSubItem        one weighted key of a scheme (question, option, weight)
//   TAnalyseItem           an outcome: a result interval with its texts and medium
//   TAnalyseScheme         an analysis scheme: weighted keys and the outcomes
//   TFinalAnalyseCombItem  one section range of a combination
//   TFinalAnalyse          an outcome chosen over all section results
//   TBranchingItem         a rule of rule branching
//   TPEBranch              a range of the preliminary result and the sections it uses
//   TPreliminaryEstimate   the adaptive state of a test
//
// Every record describes its stream form once (StreamFields) for both directions.
// Enumerations held as one byte are written as 32-bit integers and read back into their
// low byte. Collections are compared item by item (same count, same item class, every
// item equal to the one at the same place).
//
// Outcomes also have a registry form and a database-row form (the program-wide score
// system reads its outcomes from the registry and from the tables "Outcomes" and
// "DataUnits").

#include "foundation/UCommonTypes.h"
#include "foundation/UCommonValues.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace quorvina {

class TNVStreamIO;
class TNVDataSet;

// One weighted key of a scheme: the weight that one answer of one question brings.
class TAnalyseSubItem : public TNorvaneCollectionItem {
public:
    explicit TAnalyseSubItem(TNorvaneCollection *collection = nullptr);

    std::int32_t QuestionIndex = -1; // running position in the scored range
    std::int32_t AnswerIndex = -1;   // option position; in a key-match scheme -1 is any answer
    double Weight = 0.0;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// An outcome: a result interval with a formulation, a description and a medium,
// optionally limited to one sex or an age range.
//
// Stream form: IsSexLimit, IsAgeLimit (bytes); Sex (integer) when IsSexLimit; AgeMin,
// AgeMax when IsAgeLimit; IntervalMin, IntervalMax, PresCoeff; IsAttest (byte);
// ResultEstimation when IsAttest is false; ResultFormulation (short); the description's
// form; the medium's form; end byte.
class TAnalyseItem : public TNorvaneCollectionItem {
public:
    explicit TAnalyseItem(TNorvaneCollection *collection = nullptr);
    ~TAnalyseItem() override;

    bool IsSexLimit = false;
    bool IsAgeLimit = false;
    std::uint8_t Sex = 0;      // 1 male, 2 female
    double AgeMin = 1.0;       // years
    double AgeMax = 150.0;     // years
    double IntervalMin = 0.0;
    double IntervalMax = 0.0;
    double PresCoeff = 1.0;    // least share of the maximum (1 = 100 %)
    bool IsAttest = false;     // the estimation is the points themselves
    double ResultEstimation = 0.0;
    QString ResultFormulation;
    std::unique_ptr<TNorvaneTextData> ResultDescription; // text type 0 when created
    std::unique_ptr<TNVDataUnit> ResultLookAt;
    std::int32_t LinkId = -1;  // memory only; copied by Assign, never stored or compared

    // Every field; the description and the medium by their own Assign.
    void Assign(const TNorvaneCollectionItem *source) override;
    // Every stored field except PresCoeff; the description and the medium by their own IsEqual.
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;

    QString RegistryTag() const override; // "AnalyseItem"
    // Values of the options key named base + "_IsSexLimit" ... base + "_ResultDescription",
    // base = RegistryBaseName(prefix), then the medium's registry form under base. Nothing
    // when the options registry object does not exist.
    void SaveToRegistry(const QString &prefix) override;
    void LoadFromRegistry(const QString &prefix) override;
    // The columns named like the registry values; then the medium in the row of
    // "DataUnits" whose owner_id is this row's id (older rows of that owner are deleted).
    // The own row is posted first and put back into edit state.
    void SaveToDataSet(TNVDataSet *dataSet, int ownerId, const QString &ownerField) override;
    // Missing columns (and NULL values) give the defaults; the medium is read from the
    // first "DataUnits" row of this row's id.
    void LoadFromDataSet(TNVDataSet *dataSet) override;

protected:
    // The outcome fields alone (what Assign and IsEqual of this class cover).
    void AssignOutcome(const TAnalyseItem &source);
    bool OutcomeEqual(const TAnalyseItem &other) const;
};

// An analysis scheme: scores the questions of a psychological test or of one section by
// weighted keys, then picks one of its outcomes.
//
// Stream form: SchemeKind; nothing more when it is 0 (not even the end byte); SubItems
// when it is 1 or 2; AnalyseItems; ModifierKind; ModifierValue when ModifierKind is not
// 0; end byte.
class TAnalyseScheme : public TNorvaneCollectionItem {
public:
    explicit TAnalyseScheme(TNorvaneCollection *collection = nullptr);

    // 0 none; 1 weighted keys; 2 key matches; 3 outcomes without per-question scoring.
    std::uint8_t SchemeKind = 0;
    TNVCollection<TAnalyseSubItem> SubItems;
    TNVCollection<TAnalyseItem> AnalyseItems;
    // Applied to points and maximum: 1 add, 2 subtract, 3 multiply, 4 divide (skipped
    // when ModifierValue is 0); other values nothing.
    std::uint8_t ModifierKind = 0;
    double ModifierValue = 0.0;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// One section range of a combination.
//
// Stream form: SectionIndex, MinValue, MaxValue, byte 1, ValueKind, end byte 0. A form
// that ends with 0 right after MaxValue (older writers) reads with ValueKind 1.
class TFinalAnalyseCombItem : public TNorvaneCollectionItem {
public:
    explicit TFinalAnalyseCombItem(TNorvaneCollection *collection = nullptr);

    std::int32_t SectionIndex = -1;
    double MinValue = 0.0;
    double MaxValue = 0.0;
    // Which value of the section result is tested: 0 points / maximum, 1 points, 2 estimation.
    std::uint8_t ValueKind = 1;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// An outcome chosen over all section results: by an aggregate of them or by a
// combination of section ranges.
//
// Stream form: FinalKind, AggregateKind, the whole outcome form (with its end byte),
// CombItems when FinalKind is 1, end byte. Its registry and row forms are those of the
// outcome (FinalKind, AggregateKind and CombItems are not part of them).
class TFinalAnalyse : public TAnalyseItem {
public:
    explicit TFinalAnalyse(TNorvaneCollection *collection = nullptr);

    std::uint8_t FinalKind = 0;     // 0 aggregate of the section results; 1 combination
    // Aggregate only: 0 sum of estimations, 1 sum of points with the sum of maxima,
    // 2 mean estimation, 3 mean points with the mean maximum.
    std::uint8_t AggregateKind = 0;
    TNVCollection<TFinalAnalyseCombItem> CombItems;

    // The outcome part; from another final analysis also FinalKind, AggregateKind and CombItems.
    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// A rule of rule branching. Targets: 0 the next question, 1 the end of the session,
// n >= 2 the question of index n - 2.
class TBranchingItem : public TNorvaneCollectionItem {
public:
    explicit TBranchingItem(TNorvaneCollection *collection = nullptr);

    std::int32_t QuestionIndex = -1; // index in the test
    std::int32_t RightTarget = 0;
    std::int32_t WrongTarget = 0;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// A range of the preliminary percent and the sections used for it.
class TPEBranch : public TNorvaneCollectionItem {
public:
    explicit TPEBranch(TNorvaneCollection *collection = nullptr);

    double MinPercent = 0.0;
    double MaxPercent = 100.0;
    QString Sections; // section indices joined by ";"

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// The adaptive state of a test: a preliminary section, then a main phase chosen by the
// preliminary percent. Always stands alone: the constructor ignores its collection
// argument and never joins one.
class TPreliminaryEstimate : public TNorvaneCollectionItem {
public:
    explicit TPreliminaryEstimate(TNorvaneCollection *collection = nullptr);

    std::int32_t PreliminarySection = 0;
    // How the preliminary percent is computed: 0 share of right answers, 1 points / maximum.
    std::uint8_t Basis = 0;
    TNVCollection<TPEBranch> Branches;
    // Run-time state, never stored or copied: 1 preliminary, 2 main.
    std::int32_t Phase = 1;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

} // namespace quorvina
