#pragma once
// The record of one session of a test: who took which test when, in which question
// order, every answer and the result with one result per section. The database members
// (the session tables) are in QVSessionTables.cpp.

#include "foundation/NVDateTime.h"
#include "foundation/UCommonTypes.h"
#include "foundation/UCommonValues.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace quorvina {

class TNVDataSet;
class TNVStreamIO;

// Answer states: 0 undetermined, 1 refused, 2 right, 3 wrong.
using TAnswerState = std::uint8_t;
inline constexpr double kNotRatedByExpert = -10000;

// An index list ("3;10;12") as a short string holds it: cut after the last whole word
// that fits 255 bytes, never inside a number. Lists that fit are returned unchanged.
QString IndexListForShortString(const QString &list);

class TUserAnswer : public TNorvaneCollectionItem {
public:
    explicit TUserAnswer(TNorvaneCollection *collection = nullptr);
    bool IsChoosen = false;     // the person gave an answer
    bool IsRefused = false;
    double TimeLimit = 0;       // seconds allowed; -1 none
    TAnswerState State = 0;
    double AnswerTime = 0;      // seconds spent
    double TimeLeft = 0;        // -1 without a limit
    bool IsTimeOut = false;
    std::uint8_t QuestionType = 0;
    std::int32_t AnswerID = -1; // chosen option position; -1 none
    std::unique_ptr<TNVCollection<TDuplexInteger>> AnswerPairs = std::make_unique<TNVCollection<TDuplexInteger>>();
    QString AnswerText;         // typed words joined by ";", or the essay
    QString UsedTips;           // tip positions joined by ";"
    QString Comments;
    double ExpertPoints = kNotRatedByExpert;
    bool Demo = false;

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

class TSectionResult : public TNorvaneCollectionItem {
public:
    explicit TSectionResult(TNorvaneCollection *collection = nullptr);
    QString SectionName;
    bool IsResultDetermined = false;
    double IntermediatePoint = 0;
    double MaxPossiblePoint = 0;
    double ResultEstimation = 0;
    QString ResultFormulation;
    std::unique_ptr<TNorvaneTextData> ResultDescription = std::make_unique<TNorvaneTextData>();
    bool IsResultSignificant = false;
    std::unique_ptr<TNVDataUnit> ResultLookAt = std::make_unique<TNVDataUnit>();
    bool Demo = false;
    bool CertRes = false; // the pass level was reached

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;

    // Reads the current row of a "SectionResults" selection, CertRes included; a column
    // the row lacks or holds as NULL gives the field's default. True.
    virtual bool LoadFromQuery(const TNVDataSet *query);
};

class TTestResult : public TSectionResult {
public:
    explicit TTestResult(TNorvaneCollection *collection = nullptr) : TSectionResult(collection) {}
    std::unique_ptr<TNVCollection<TSectionResult>> SectionResults = std::make_unique<TNVCollection<TSectionResult>>();

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;

    // Reads the result columns of the current "Sessions" row, then the session's
    // "SectionResults" rows. False when a step stopped (no free pooled query, a failing
    // selection).
    bool LoadFromQuery(const TNVDataSet *sessionRow) override;
};

class TSessionAccount : public TNorvaneCollectionItem {
public:
    explicit TSessionAccount(TNorvaneCollection *collection = nullptr);
    QString SID;                  // the placeholder until first written
    std::uint8_t SessionState = 0;
    TDateTime SessionStarted;     // the moment the record was made
    std::int32_t SessionDuration = 0;
    QString TID;
    QString TestFileName;         // not stored: looked up by TID in the test caches
    QString TestCRC;
    QString PID;
    std::unique_ptr<TTestResult> Result = std::make_unique<TTestResult>();
    QString RealUsedQuestions;
    std::unique_ptr<TNVCollection<TUserAnswer>> UserAnswers = std::make_unique<TNVCollection<TUserAnswer>>();
    QString NeedExpertQuestionIDs;
    bool Demo = false;
    std::int32_t SessionCompleteness = 0;
    QString ComputerName, ComputerUser, ComputerIP;

    // Right answers x 100 / answers in states 1 to 3; 0 when there is none.
    double GetRightAnswerPercent() const;
    // TestFileName from the test caches by TID (letter case ignored); kept when the TID
    // is not there.
    void LookUpTestFileName();

    // Writes the session into the caller's "Sessions" data set, which is positioned and
    // in insert or edit state, and replaces the session's rows in "SectionResults",
    // "UserAnswers" and "UserMultiAnswers", all in one transaction. After an insert the
    // row's "id" becomes its SessionID (and each answer row's "id" its UserAnswerID).
    // True when the whole session was stored. A save that stops (no free pooled query,
    // a failing statement) is rolled back: the tables hold the previous save whole and
    // the data set is as the caller handed it over. False, with nothing written, without
    // a data set in insert or edit state on the program's connection (dmDB).
    bool SaveToDataBase(TNVDataSet *sessionDataSet);
    // Reads the session from the current row of a "Sessions" data set and its child
    // rows. False when a step stopped (no free pooled query, a failing selection): the
    // record then holds only part of the session and must not be resumed from.
    bool LoadFromDataBase(const TNVDataSet *sessionDataSet);

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

// Called at named points of SaveToDataBase, so a test can stop a writer there: "session-row"
// (the session row is written), "section-rows", "old-answers-deleted", "half-answers",
// "before-commit" and "committed". Null in the program.
extern void (*SessionSaveTestHook)(const char *point);

} // namespace quorvina
