#pragma once
// Shared by the session-table suites: sample sessions, the comparison of what the tables
// keep, raw row counts, and the writer process that the kill trials run and stop.
//
// The writer process is the test binary run again with QUORVINA_SESSION_WRITER set (the
// job) and QUORVINA_SESSION_WRITER_DB (the connection string), filtered to its writer
// test. The database holds one session row, written by the parent. Job "point NAME": one
// save of version B over it, with the save's test hook raising SIGKILL at the point NAME.
// Job "loop": saves B, C, A, B, ... over it until killed, printing "saved N" after the
// N-th save has returned.

#include "foundation/NVDataSet.h"
#include "foundation/UdmDB.h"
#include "testmodel/QVSessions.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace quorvina::testkit {

inline constexpr char kWriterJobVariable[] = "QUORVINA_SESSION_WRITER";
inline constexpr char kWriterDbVariable[] = "QUORVINA_SESSION_WRITER_DB";

// A session whose every kept column holds a value of its own. Version 'A' and version 'B'
// differ in every column and in the number of section results, answers and pairs;
// `answers` sets how many answers there are (at least five: the kinds below come first).
inline void FillSession(TSessionAccount &s, char version, int answers)
{
    const bool a = version == 'A';
    const QString v = QString(QLatin1Char(version));
    s.SID = QStringLiteral("0-240305140709-00000000000") + v;
    s.SessionState = a ? 1 : 0;
    s.SessionStarted = TDateTime(45356.58828703704 + (a ? 0 : 1.25));
    s.SessionDuration = a ? 300 : 4711;
    s.TID = QStringLiteral("1-TEST-") + v;
    s.TestCRC = QStringLiteral("CRC;") + QString(300, QLatin1Char(a ? 'c' : 'd')); // long text
    s.PID = QStringLiteral("0-PERSON-") + v;
    s.Demo = !a;
    s.SessionCompleteness = a ? 40 : 100;
    s.ComputerName = QStringLiteral("хост-") + v;
    s.ComputerUser = QStringLiteral("user-") + v;
    s.ComputerIP = a ? QStringLiteral("127.0.0.1") : QStringLiteral("10.0.0.2");
    QStringList used, expert;
    for (int i = 0; i < answers; ++i)
        used << QString::number((i * 7 + (a ? 3 : 5)) % 1000 + 100);
    for (int i = 0; i < 80; ++i)
        expert << QString::number(i * (a ? 3 : 5) + 1000);
    s.RealUsedQuestions = used.join(QLatin1Char(';'));
    s.NeedExpertQuestionIDs = expert.join(QLatin1Char(';')); // well over 255 characters

    TTestResult &r = *s.Result;
    r.IsResultDetermined = a;
    r.IntermediatePoint = a ? 7.0 / 3.0 : 12.125;
    r.MaxPossiblePoint = a ? 10 : 20.5;
    r.ResultEstimation = a ? 70.3333333333333 : 59.1463414634146;
    r.ResultFormulation = a ? QStringLiteral("Хорошо") : QStringLiteral("Удовлетворительно");
    r.ResultDescription->TextType = 0;
    r.ResultDescription->Text = a ? QStringLiteral("Описание итога\r\nвторая строка") : QStringLiteral("Другое описание");
    r.IsResultSignificant = !a;
    r.ResultLookAt->ItemName = a ? QStringLiteral("итог.png") : QStringLiteral("result.mp3");
    r.Demo = s.Demo; // the session row's Demo column is the result's as well
    r.CertRes = a;
    r.SectionResults->Clear();
    const int sections = a ? 3 : 2;
    for (int i = 0; i < sections; ++i) {
        TSectionResult *sr = r.SectionResults->Add();
        sr->SectionName = QStringLiteral("Раздел %1%2").arg(i + 1).arg(v);
        sr->IsResultDetermined = (i % 2 == 0) == a;
        sr->IntermediatePoint = i + (a ? 0.5 : 0.25);
        sr->MaxPossiblePoint = 10 + i;
        sr->ResultEstimation = (i + 1) * (a ? 11.1 : 9.9);
        sr->ResultFormulation = QStringLiteral("Оценка %1").arg(i) + v;
        sr->ResultDescription->TextType = 0;
        sr->ResultDescription->Text = QStringLiteral("Текст раздела %1").arg(i) + v;
        sr->IsResultSignificant = i == 1;
        sr->ResultLookAt->ItemName = i == 0 ? QStringLiteral("раздел.jpg") : QString();
        sr->Demo = (i == 2) != a;
        sr->CertRes = (i % 2 == 1) == a;
    }

    s.UserAnswers->Clear();
    for (int i = 0; i < answers; ++i) {
        TUserAnswer *ua = s.UserAnswers->Add();
        ua->IsChoosen = i % 4 != 3;
        ua->IsRefused = i % 4 == 3;
        ua->State = TAnswerState(ua->IsRefused ? 1 : (i + (a ? 0 : 1)) % 2 == 0 ? 2 : 3);
        ua->AnswerTime = 1.5 * i + (a ? 0.125 : 0.75);
        ua->ExpertPoints = kNotRatedByExpert;
        ua->Demo = (i % 3 == 0) != a;
        ua->Comments = i % 2 == 0 ? QStringLiteral("комментарий %1").arg(i) + v : QString();
        ua->UsedTips = i % 5 == 1 ? QStringLiteral("0;2") : QString();
        switch (i % 5) {
        case 0: // one chosen option
            ua->QuestionType = 1;
            ua->AnswerID = (i + (a ? 1 : 2)) % 4;
            break;
        case 1: // several options: pairs
        case 2: // order: pairs
            ua->QuestionType = i % 5 == 1 ? 2 : 6;
            ua->AnswerID = -1;
            for (int p = 0; p < (a ? 2 : 3) + i % 3; ++p) {
                TDuplexInteger *pair = ua->AnswerPairs->Add();
                pair->Value1 = p;
                pair->Value2 = (p * 3 + i + (a ? 0 : 1)) % 7;
                pair->Demo = p % 2 == 1;
            }
            break;
        case 3: // typed words
            ua->QuestionType = 8;
            ua->AnswerID = -1;
            ua->AnswerText = QStringLiteral("слово;другое;") + v;
            break;
        default: // essay, rated by an expert
            ua->QuestionType = 11;
            ua->AnswerID = -1;
            ua->AnswerText = QStringLiteral("Эссе номер %1\nвторая строка ").arg(i) + v + QStringLiteral(" конец");
            ua->ExpertPoints = a ? 4.5 : 2.25;
            break;
        }
    }
}

// The first difference between two sessions in what the session tables keep (empty when
// there is none). Pairs are kept only for answers without a chosen option.
inline QString KeptDifference(const TSessionAccount &e, const TSessionAccount &g)
{
    auto text = [](const QString &name, const QString &x, const QString &y) {
        return x == y ? QString() : QStringLiteral("%1: expected \"%2\", got \"%3\"").arg(name, x, y);
    };
    auto number = [](const QString &name, double x, double y) {
        return x == y ? QString() : QStringLiteral("%1: expected %2, got %3").arg(name).arg(x, 0, 'g', 17).arg(y, 0, 'g', 17);
    };
    auto result = [&](const QString &at, const TSectionResult &x, const TSectionResult &y) {
        for (const QString &d :
             {text(at + QStringLiteral("SectionName"), x.SectionName, y.SectionName),
              number(at + QStringLiteral("IsResultDetermined"), x.IsResultDetermined, y.IsResultDetermined),
              number(at + QStringLiteral("IntermediatePoint"), x.IntermediatePoint, y.IntermediatePoint),
              number(at + QStringLiteral("MaxPossiblePoint"), x.MaxPossiblePoint, y.MaxPossiblePoint),
              number(at + QStringLiteral("ResultEstimation"), x.ResultEstimation, y.ResultEstimation),
              text(at + QStringLiteral("ResultFormulation"), x.ResultFormulation, y.ResultFormulation),
              text(at + QStringLiteral("ResultDescription"), x.ResultDescription->Text, y.ResultDescription->Text),
              number(at + QStringLiteral("IsResultSignificant"), x.IsResultSignificant, y.IsResultSignificant),
              text(at + QStringLiteral("ResultLookAt"), x.ResultLookAt->ItemName, y.ResultLookAt->ItemName),
              number(at + QStringLiteral("Demo"), x.Demo, y.Demo), number(at + QStringLiteral("CertRes"), x.CertRes, y.CertRes)})
            if (!d.isEmpty())
                return d;
        return QString();
    };
    for (const QString &d :
         {text(QStringLiteral("SID"), e.SID, g.SID), number(QStringLiteral("SessionState"), e.SessionState, g.SessionState),
          number(QStringLiteral("SessionStarted"), e.SessionStarted.Value, g.SessionStarted.Value),
          number(QStringLiteral("SessionDuration"), e.SessionDuration, g.SessionDuration), text(QStringLiteral("TID"), e.TID, g.TID),
          text(QStringLiteral("TestCRC"), e.TestCRC, g.TestCRC), text(QStringLiteral("PID"), e.PID, g.PID),
          text(QStringLiteral("NeedExpertQuestionIDs"), e.NeedExpertQuestionIDs, g.NeedExpertQuestionIDs),
          text(QStringLiteral("RealUsedQuestions"), e.RealUsedQuestions, g.RealUsedQuestions),
          number(QStringLiteral("Demo"), e.Demo, g.Demo),
          number(QStringLiteral("SessionCompleteness"), e.SessionCompleteness, g.SessionCompleteness),
          text(QStringLiteral("ComputerName"), e.ComputerName, g.ComputerName),
          text(QStringLiteral("ComputerUser"), e.ComputerUser, g.ComputerUser),
          text(QStringLiteral("ComputerIP"), e.ComputerIP, g.ComputerIP), result(QStringLiteral("Result."), *e.Result, *g.Result),
          number(QStringLiteral("section results"), e.Result->SectionResults->Count(), g.Result->SectionResults->Count()),
          number(QStringLiteral("answers"), e.UserAnswers->Count(), g.UserAnswers->Count())})
        if (!d.isEmpty())
            return d;
    for (int i = 0; i < e.Result->SectionResults->Count(); ++i) {
        const QString d = result(QStringLiteral("Section %1.").arg(i), *e.Result->SectionResults->Items(i), *g.Result->SectionResults->Items(i));
        if (!d.isEmpty())
            return d;
    }
    for (int i = 0; i < e.UserAnswers->Count(); ++i) {
        const TUserAnswer &x = *e.UserAnswers->Items(i), &y = *g.UserAnswers->Items(i);
        const QString at = QStringLiteral("Answer %1.").arg(i);
        for (const QString &d :
             {number(at + QStringLiteral("State"), x.State, y.State), number(at + QStringLiteral("IsChoosen"), x.IsChoosen, y.IsChoosen),
              number(at + QStringLiteral("AnswerTime"), x.AnswerTime, y.AnswerTime),
              number(at + QStringLiteral("QuestionType"), x.QuestionType, y.QuestionType),
              number(at + QStringLiteral("AnswerID"), x.AnswerID, y.AnswerID), text(at + QStringLiteral("AnswerText"), x.AnswerText, y.AnswerText),
              text(at + QStringLiteral("Comments"), x.Comments, y.Comments), number(at + QStringLiteral("IsRefused"), x.IsRefused, y.IsRefused),
              text(at + QStringLiteral("UsedTips"), x.UsedTips, y.UsedTips),
              number(at + QStringLiteral("ExpertPoints"), x.ExpertPoints, y.ExpertPoints), number(at + QStringLiteral("Demo"), x.Demo, y.Demo)})
            if (!d.isEmpty())
                return d;
        const int kept = x.AnswerID == -1 ? x.AnswerPairs->Count() : 0;
        if (kept != y.AnswerPairs->Count())
            return at + QStringLiteral("pairs: expected %1, got %2").arg(kept).arg(y.AnswerPairs->Count());
        for (int p = 0; p < kept; ++p) {
            const TDuplexInteger &px = *x.AnswerPairs->Items(p), &py = *y.AnswerPairs->Items(p);
            if (px.Value1 != py.Value1 || px.Value2 != py.Value2 || px.Demo != py.Demo)
                return at + QStringLiteral("pair %1 differs").arg(p);
        }
    }
    return QString();
}

// The rows one statement counts ("SELECT COUNT(*) ..."), on the program's connection.
inline int CountRows(const QString &sql, const QVariantList &values = {})
{
    TNVDataSet raw(dmDB.DBConnection->Name());
    raw.Open(sql, values);
    return raw.Value(raw.FieldNames().value(0)).toInt();
}

// How many rows the four session tables hold, as "sessions/sections/answers/pairs".
inline QString TableShape()
{
    return QStringLiteral("%1/%2/%3/%4")
        .arg(CountRows(QStringLiteral("SELECT COUNT(*) FROM Sessions")))
        .arg(CountRows(QStringLiteral("SELECT COUNT(*) FROM SectionResults")))
        .arg(CountRows(QStringLiteral("SELECT COUNT(*) FROM UserAnswers")))
        .arg(CountRows(QStringLiteral("SELECT COUNT(*) FROM UserMultiAnswers")));
}

// The shape the tables have when they hold exactly this one session.
inline QString ShapeOf(const TSessionAccount &s)
{
    int pairs = 0;
    for (int i = 0; i < s.UserAnswers->Count(); ++i)
        pairs += s.UserAnswers->Items(i)->AnswerPairs->Count();
    return QStringLiteral("1/%1/%2/%3").arg(s.Result->SectionResults->Count()).arg(s.UserAnswers->Count()).arg(pairs);
}

// Opens the program's sessions data set on the whole table.
inline TNVDataSet *OpenSessions()
{
    TNVDataSet *ds = dmDB.SessionsDataSet.get();
    return OpenTable(ds, QStringLiteral("Sessions")) ? ds : nullptr;
}

// Loads the session of a row of the sessions table (in key order) into a fresh record,
// through a data set of its own.
inline std::unique_ptr<TSessionAccount> LoadRow(int row, bool *loaded = nullptr)
{
    auto s = std::make_unique<TSessionAccount>();
    TNVDataSet ds(dmDB.DBConnection->Name());
    const bool ok = OpenTable(&ds, QStringLiteral("Sessions")) && ds.MoveTo(row) && s->LoadFromDataBase(&ds);
    if (loaded)
        *loaded = ok;
    return s;
}

// Connects the program's data objects to a database.
inline bool ConnectTo(const QString &connection)
{
    FreeDataObjects();
    return CreateDataObjects() && OpenConnection(dmDB.DBConnection.get(), connection);
}

// The writer's versions: A (30 answers), B (45) and C (38, B's numbers with texts of
// its own).
inline void FillVersion(TSessionAccount &s, char version)
{
    FillSession(s, version, version == 'A' ? 30 : version == 'B' ? 45 : 38);
}

// The version the writer's n-th save of its loop stores over A: B, C, A, B, C, ...; 0
// stands for A, there before the loop.
inline char LoopVersion(int n) { return n == 0 ? 'A' : "BCA"[(n - 1) % 3]; }

namespace writer {
inline QByteArray KillPoint;
inline void KillAtPoint(const char *point)
{
    if (KillPoint == point)
        std::raise(SIGKILL);
}
} // namespace writer

// The writer process's work (see the top of this file).
inline void RunSessionWriter()
{
    const QString job = qEnvironmentVariable(kWriterJobVariable);
    if (job.isEmpty())
        GTEST_SKIP() << "runs only as the writer process of the session-table kill trials";
    ASSERT_TRUE(ConnectTo(qEnvironmentVariable(kWriterDbVariable))) << dmDB.DBConnection->LastError.toStdString();
    TSessionAccount a, b, c;
    FillVersion(a, 'A');
    FillVersion(b, 'B');
    FillVersion(c, 'C');
    auto saveOver = [](TSessionAccount &s) {
        TNVDataSet *ds = OpenSessions();
        if (!ds || ds->RecordCount() != 1)
            return false;
        ds->First();
        ds->Edit();
        return s.SaveToDataBase(ds);
    };
    if (job.startsWith(QLatin1String("point "))) {
        writer::KillPoint = job.mid(6).toLatin1();
        SessionSaveTestHook = writer::KillAtPoint;
        const bool saved = saveOver(b);
        SessionSaveTestHook = nullptr;
        ASSERT_TRUE(saved);
        std::printf("saved without being stopped\n");
        std::fflush(stdout);
        return;
    }
    ASSERT_EQ(job, QStringLiteral("loop"));
    for (int n = 1;; ++n) {
        const char version = LoopVersion(n);
        ASSERT_TRUE(saveOver(version == 'A' ? a : version == 'B' ? b : c)) << "save " << n;
        std::printf("saved %d\n", n);
        std::fflush(stdout);
    }
}

inline std::unique_ptr<QProcess> StartSessionWriter(const QString &job, const QString &connection, const QString &writerTest)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kWriterJobVariable), job);
    env.insert(QString::fromLatin1(kWriterDbVariable), connection);
    process->setProcessEnvironment(env);
    process->start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), {QStringLiteral("--gtest_filter=") + writerTest});
    return process;
}

// How many "saved N" lines the output holds (complete lines only).
inline int SavedCount(const QByteArray &output)
{
    int n = 0;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("saved "))
            ++n;
    if (!output.endsWith('\n') && output.mid(output.lastIndexOf('\n') + 1).startsWith("saved "))
        --n;
    return n;
}

} // namespace quorvina::testkit
