#pragma once
// The record of one session of a test: who took which test when, in which question
// order, every answer and the result with one result per section.

#include "foundation/NVDateTime.h"
#include "foundation/UCommonTypes.h"
#include "foundation/UCommonValues.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace quorvina {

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
};

class TTestResult : public TSectionResult {
public:
    explicit TTestResult(TNorvaneCollection *collection = nullptr) : TSectionResult(collection) {}
    std::unique_ptr<TNVCollection<TSectionResult>> SectionResults = std::make_unique<TNVCollection<TSectionResult>>();

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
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

    void Assign(const TNorvaneCollectionItem *source) override;
    bool IsEqual(const TNorvaneCollectionItem *other) const override;
    void StreamFields(TNVStreamIO &io) override;
};

} // namespace quorvina
