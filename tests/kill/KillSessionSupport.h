#pragma once
// What the session kill trials share between the child agent and the parent: the run view
// that takes a session through the real session engine without a window, as a person
// answers it (each open question in turn, one row of its list chosen and accepted), and
// the line the child writes after each accepted answer's store has returned.
//
// No GoogleTest here: the child program links the program's libraries only.

#include "session/engine/UBrowserEngine.h"
#include "shell/UTestLauncher.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTest.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvina::testkit {

// One accepted answer as the child reports it: "accepted N record K answer A pairs P",
// N counting the answers accepted in the run, K the answer record, A its AnswerID and P
// its pairs ("v1-v2" joined by ",", "-" for none).
struct TAcceptedAnswer {
    int Count = 0;
    int Record = -1;
    int AnswerID = -1;
    QString Pairs;
};

inline QString PairsText(const TUserAnswer &answer)
{
    QStringList pairs;
    for (int i = 0; i < answer.AnswerPairs->Count(); ++i)
        pairs.append(QStringLiteral("%1-%2").arg(answer.AnswerPairs->Items(i)->Value1).arg(answer.AnswerPairs->Items(i)->Value2));
    return pairs.isEmpty() ? QStringLiteral("-") : pairs.join(QLatin1Char(','));
}

inline QString AcceptedLine(const TAcceptedAnswer &a)
{
    return QStringLiteral("accepted %1 record %2 answer %3 pairs %4").arg(a.Count).arg(a.Record).arg(a.AnswerID).arg(a.Pairs);
}

// False when the line is not an accepted line.
inline bool ParseAcceptedLine(const QString &line, TAcceptedAnswer &a)
{
    const QStringList w = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.size() != 8 || w[0] != QLatin1String("accepted") || w[2] != QLatin1String("record") ||
        w[4] != QLatin1String("answer") || w[6] != QLatin1String("pairs"))
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    a.Count = w[1].toInt(&ok1);
    a.Record = w[3].toInt(&ok2);
    a.AnswerID = w[5].toInt(&ok3);
    a.Pairs = w[7];
    return ok1 && ok2 && ok3;
}

// The row of the list the person picks for the n-th answer of a run (varied by the
// trial's seed, so trials store different answers).
inline int TrialRow(std::uint32_t seed, int n, int rows)
{
    return rows > 0 ? int((seed / 7u + std::uint32_t(n) * 3u) % std::uint32_t(rows)) : 0;
}

// Takes the session through the engine: every open answer record in turn, the row of
// TrialRow chosen with a double click and accepted (the engine then calls the flow's
// per-answer callback). With every question answered, AllAnswered runs; then Done ends
// the session completed when Finish is set, else Cancel ends it interrupted.
class TEngineRunViews final : public ITestRunViews {
public:
    std::uint32_t Seed = 0;
    bool Finish = true;
    // When the run begins (the flow's store before the first answer has returned).
    std::function<void()> Started;
    // After each accepted answer, once the flow's store has returned.
    std::function<void(const TAcceptedAnswer &)> Accepted;
    std::function<void()> AllAnswered;

    // What the last run was handed, and what went wrong in it (empty: nothing).
    int Runs = 0;
    bool SawResume = false;
    bool HadCallback = false;
    std::unique_ptr<TSessionAccount> AtStart;
    QString Problem;

    void ShowIntroduction(const TTest &) override {}

    bool RunTestSession(TSessionAccount &account, TTest &test, const TUser *user, bool resume,
                        TAnswerAcceptedEvent onAnswer) override
    {
        ++Runs;
        SawResume = resume;
        HadCallback = bool(onAnswer);
        AtStart = std::make_unique<TSessionAccount>();
        AtStart->Assign(&account);
        Problem.clear();
        if (Started)
            Started();
        int accepted = 0;
        int current = -1;
        TTestBrowserEngine engine(test, user, account, resume, [&](TSessionAccount &running) {
            if (onAnswer)
                onAnswer(running);
            ++accepted;
            const TUserAnswer *r = current >= 0 && current < running.UserAnswers->Count() ? running.UserAnswers->Items(current) : nullptr;
            if (Accepted)
                Accepted({accepted, current, r ? r->AnswerID : -1, r ? PairsText(*r) : QStringLiteral("-")});
        });
        engine.SetUp();
        for (int n = 0; n < 1000; ++n) {
            const std::int32_t open = engine.FirstOpenRecord();
            if (open < 0)
                break;
            const std::int32_t p = engine.PositionOfRecord(open);
            if (p < 0) {
                Problem = QStringLiteral("record %1 is shown at no position").arg(open);
                break;
            }
            if (p != engine.Position())
                engine.GoToQuestion(p);
            engine.AnswerListSelectItem(TrialRow(Seed, n, int(engine.Rows().size())));
            engine.AnswerListDblClick();
            current = open;
            engine.AcceptAnswer();
            if (engine.FirstOpenRecord() == open) {
                Problem = QStringLiteral("record %1 was not accepted").arg(open);
                break;
            }
        }
        if (Problem.isEmpty() && AllAnswered)
            AllAnswered();
        if (Finish)
            engine.btnOKClick();
        else
            engine.btnCancelClick();
        engine.FinishRun(account);
        return engine.Ended() == TTestBrowserEngine::TSessionEnd::Completed;
    }
};

} // namespace quorvina::testkit
