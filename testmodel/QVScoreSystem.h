#pragma once
// The score system: how an answer of each answer kind turns into points, what a used tip
// costs, and how the session total becomes a result (a percentage with a pass level, or
// an outcome chosen from an ordered list).
//
// Every test owns one (its own, read from its file, or the defaults); besides them there
// is the program-wide GlobalScoreSystem, refilled by every settings load from the options
// registry key (local data files) or from the tables "ScoreSystem" and "Outcomes"
// (database storage modes). The program reads score systems and never stores one; the
// stream form is described once for both directions so its layout is fixed in one place.
//
// Stream block: fields 1 to 54 in table order (Double 8 bytes, Boolean 1 byte, Integer 4
// bytes), the outcomes as a collection, then a byte: 0 ends the block (the type, the pass
// level and the general points keep their values); 1 announces ss_ScoreSystemType
// (Integer, low byte used), pa_PassLevel, the three general points and a final byte that
// is read and not acted on.

#include "foundation/UCommonTypes.h"
#include "testmodel/QVAnalyses.h"

#include <cstdint>

namespace quorvina {

class TNVFileStream;
class TNVStreamIO;

// How points are given (ss_ScoreSystemType), one byte.
enum class TScoreSystemType : std::uint8_t {
    QuestionWeight = 0,
    GeneralPoints = 1,
    AnswerKindValues = 2,
};

// The plain fields of a score system (everything but the outcomes); each initialiser is
// the field's default, the one a fresh object, a missing registry value and a missing
// column give.
struct TScoreSystemFields {
    // Answer kinds 1 to 4: refused, right and wrong values; "Def" flags make the value count
    // per answer option.
    double pa_Abstention1 = 0;
    double pa_TrueAnsVal1 = 1;
    bool pa_IsTrueAnsDef1 = false;
    double pa_WrongAnsVal1 = 0;
    bool pa_IsWrongAnsDef1 = false;
    double pa_Abstention2 = 0;
    double pa_TrueAnsVal2 = 1;
    bool pa_IsTrueAnsDef2 = false;
    double pa_WrongAnsVal2 = -1;
    bool pa_IsWrongAnsDef2 = false;
    double pa_Abstention3 = 0;
    double pa_TrueAnsVal3 = 1;
    bool pa_IsTrueAnsDef3 = false;
    double pa_WrongAnsVal3 = -1;
    bool pa_IsWrongAnsDef3 = false;
    double pa_PartTrueAnsVal3 = 0.5;
    bool pa_IsPartTrueAnsDef3 = false;
    double pa_PartWrongAnsVal3 = -0.5;
    bool pa_IsPartWrongAnsDef3 = false;
    double pa_Abstention4 = 0;
    double pa_TrueAnsVal4 = 1;
    bool pa_IsTrueAnsDef4 = false;
    double pa_WrongAnsVal4 = 0;
    bool pa_IsWrongAnsDef4 = false;
    // Kind 5: per option chosen in both, in one, in neither of key and answer.
    double pa_Abstention5 = 0;
    double pa_TruePosVal5 = 1;
    double pa_WrongPosVal5 = -1;
    double pa_EscWrongPosVal5 = 0;
    // Kind 6: order of the options.
    double pa_Abstention6 = 0;
    double pa_TrueSequenceVal6 = 1;
    bool pa_IsTrueSequenceDef6 = false;
    double pa_WrongSequenceVal6 = 0;
    bool pa_IsWrongSequenceDef6 = false;
    // Kind 7: matching cells.
    double pa_Abstention7 = 0;
    double pa_TruePosVal7 = 1;
    double pa_WrongPosVal7 = -1;
    double pa_EscWrongPosVal7 = 0;
    // Kinds 8 to 10: free texts.
    double pa_Abstention8 = 0;
    double pa_TrueAnsVal8 = 1;
    double pa_WrongAnsVal8 = -1;
    double pa_Abstention9 = 0;
    double pa_TrueAnsVal9 = 1;
    double pa_WrongAnsVal9 = -1;
    double pa_Abstention10 = 0;
    double pa_TrueSequenceVal10 = 1;
    bool pa_IsTrueSequenceDef10 = true;
    double pa_WrongSequenceVal10 = 1;
    bool pa_IsWrongSequenceDef10 = true;
    // Kind 11: essays rated by an expert.
    double pa_Abstention11 = 0;
    double pa_EssayMinPoint = 0;  // carried only
    double pa_EssayMaxPoint = 10;
    double pa_TipUsingPoints = -0.5; // per unit of tip cost
    bool pa_UsePercentRating = true; // false: the result is an outcome
    std::int32_t pa_MarkCount = 5;   // carried only
    // (pa_AnalyseItems, the outcomes, is a member of TPredeterminedAnalyse)
    std::int32_t pa_PassLevel = 70;  // percent
    TScoreSystemType ss_ScoreSystemType = TScoreSystemType::GeneralPoints;
    double ss_General_NoAnswerPoints = 0;
    double ss_General_RightAnswerPoints = 1;
    double ss_General_WrongAnswerPoints = 0;
};

class TPredeterminedAnalyse : public TScoreSystemFields {
public:
    // The empty outcome collection and the defaults.
    TPredeterminedAnalyse();
    TPredeterminedAnalyse(const TPredeterminedAnalyse &) = delete;
    TPredeterminedAnalyse &operator=(const TPredeterminedAnalyse &) = delete;

    TNVCollection<TAnalyseItem> pa_AnalyseItems; // the outcomes, in order

    // Every field except the outcomes back to its default.
    void SetDefaults();
    // Every field and a copy of the outcomes; a missing source is ignored.
    void Assign(const TPredeterminedAnalyse *source);

    // The score-system block of a test file; nothing for a missing stream.
    void LoadFromStream(TNVFileStream *stream);
    void SaveToStream(TNVFileStream *stream);
    void StreamFields(TNVStreamIO &io);

    // From the options key (OptionsRegistry), each missing value giving its default; the
    // outcomes under the prefix "pa_AnalyseItems". Nothing when the registry object does
    // not exist.
    void LoadFromRegistry();
    // From the first "ScoreSystem" row of the owner (rows taken by "id" ascending), a
    // missing column or a NULL giving the field's default; then the outcomes are the
    // "Outcomes" rows of that row's id (none when there is no row). With no free query
    // the overload warning is shown and nothing changes.
    void LoadFromDataBase(std::int32_t ownerId);
};

// The program-wide score system: exists, with the defaults, for the whole run.
extern TPredeterminedAnalyse GlobalScoreSystem;

// The score system in force for a test: GlobalScoreSystem when the setting
// edu_SystemSettingsScope is 1, otherwise the test's own (GlobalScoreSystem when the
// test has none).
TPredeterminedAnalyse &EffectiveScoreSystem(TPredeterminedAnalyse *testScoreSystem);

} // namespace quorvina
