// A session stored after each answer, its agent killed part-way: a child agent
// (quorvina_kill_session_child) on a demo folder takes the psychology demo with the
// session saved after every accepted answer, in the local files and then in the SQLite
// network file, and is killed with SIGKILL at a named point inside a store (the data
// file's write points, the session save's points) or at a random instant after a chosen
// number of accepted answers. A new agent in this process then launches the same test:
// the resume is offered whenever the session was stored, Yes brings back every answer the
// child reported accepted (at most the one in flight more), the data file or the
// database reads cleanly, the session completes in place, and no other record changed.
//
// The trials are drawn from a seed printed with each case; QUORVINA_KILL_SEED replays it.

#include "foundation/NVDataSet.h"
#include "foundation/NVStream.h"
#include "foundation/USettings.h"
#include "foundation/UdmDB.h"
#include "platform/NVRegistry.h"
#include "shell/USessionFlow.h"
#include "shell/UTestLauncher.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTest.h"
#include "testmodel/uFileDataStorage.h"
#include "tests/kill/KillSessionSupport.h"
#include "tests/shell/AgentTestSupport.h"
#include "tests/testmodel/SessionTablesSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <map>
#include <set>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

const QString kPsychology = QStringLiteral("Общительность и тревожность");
const QString kPsychologyFile = QStringLiteral("psychology.test");
const QString kSurveyTID = QStringLiteral("DEMO-SRV-01");
const QString kOtherPID = QStringLiteral("0-241110140009-OTHER0000001");
constexpr int kTrials = 10;

const QStringList kLocalPoints{QStringLiteral("after-backup"), QStringLiteral("after-half"), QStringLiteral("before-rename")};
const QStringList kDatabasePoints{QStringLiteral("session-row"),  QStringLiteral("section-rows"),
                                  QStringLiteral("old-answers-deleted"), QStringLiteral("half-answers"),
                                  QStringLiteral("before-commit"), QStringLiteral("committed")};
const QStringList kFirstDatabasePoints{QStringLiteral("session-row"), QStringLiteral("section-rows"),
                                       QStringLiteral("before-commit"), QStringLiteral("committed")};

quint32 SuiteSeed()
{
    static const quint32 seed = [] {
        const quint32 s = quint32(qEnvironmentVariableIntValue("QUORVINA_KILL_SEED")) ?: QRandomGenerator::global()->generate();
        std::printf("session kill trials seed %u (QUORVINA_KILL_SEED; trial n draws from the seed plus n)\n", s);
        return s;
    }();
    return seed;
}

// One trial: where the child stops, drawn from the trial's seed.
struct TTrial {
    quint32 Seed = 0;
    bool Named = false;
    QString Point; // named: the point
    int Store = 0; // named: the store of the point (0 before the first answer)
    int After = 0; // random: the accepted answers awaited before the delay
    int DelayUs = 0;

    QString Stop() const { return Named ? QStringLiteral("%1@%2").arg(Point).arg(Store) : QStringLiteral("free"); }
    std::string Text() const
    {
        return (Named ? QStringLiteral("seed %1: at %2").arg(Seed).arg(Stop())
                      : QStringLiteral("seed %1: %2 us after %3 accepted answers").arg(Seed).arg(DelayUs).arg(After))
            .toStdString();
    }
};

// points: those of every store; firstPoints: those the store before the first answer
// reaches (a session without answer records writes no answer rows).
// The random instants fall within maxDelayUs after the awaited answer: a few answers'
// stores of the storage.
TTrial DrawTrial(int index, const QStringList &points, const QStringList &firstPoints, int questions, int maxDelayUs)
{
    TTrial t;
    t.Seed = SuiteSeed() + quint32(index);
    QRandomGenerator random(t.Seed);
    t.Named = index % 2 == 0;
    t.Store = int(random.bounded(quint32(questions + 1)));
    const QStringList &from = t.Store == 0 ? firstPoints : points;
    t.Point = from[int(random.bounded(quint32(from.size())))];
    t.After = int(random.bounded(quint32(questions)));
    t.DelayUs = int(random.bounded(quint32(maxDelayUs)));
    return t;
}

// What the child reported before it died.
struct TChildRun {
    std::vector<TAcceptedAnswer> Accepted;
    bool Killed = false;
    int ExitCode = 0;
    QString Errors;
};

TChildRun RunChild(const QString &mode, const TTrial &trial, const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(QUORVINA_KILL_SESSION_CHILD),
                {AppFolder, mode, kPsychology, QString::number(trial.Seed), trial.Stop()});
    EXPECT_TRUE(child.waitForStarted(30000));
    QByteArray out;
    auto accepted = [&out] { return int(out.count("accepted ")); };
    if (!trial.Named) {
        // The child says "launching" when the launch begins.
        QElapsedTimer waited;
        waited.start();
        while (child.state() == QProcess::Running && (!out.contains("launching\n") || accepted() < trial.After) &&
               waited.elapsed() < 60000) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        EXPECT_LT(waited.elapsed(), 60000) << "the child did not get to its answers";
        QThread::usleep(unsigned(trial.DelayUs));
        child.kill();
    }
    if (!child.waitForFinished(60000)) {
        ADD_FAILURE() << "the child did not end";
        child.kill();
        child.waitForFinished(10000);
    }
    out += child.readAllStandardOutput();
    TChildRun run;
    run.Killed = child.exitStatus() == QProcess::CrashExit;
    run.ExitCode = child.exitCode();
    run.Errors = QString::fromUtf8(child.readAllStandardError());
    for (const QByteArray &line : out.split('\n')) {
        TAcceptedAnswer a;
        if (ParseAcceptedLine(QString::fromUtf8(line), a)) {
            EXPECT_EQ(a.Count, int(run.Accepted.size()) + 1) << line.toStdString();
            run.Accepted.push_back(a);
        }
    }
    return run;
}

int AnsweredCount(const TSessionAccount &s)
{
    int n = 0;
    for (int i = 0; i < s.UserAnswers->Count(); ++i)
        n += s.UserAnswers->Items(i)->IsChoosen;
    return n;
}

// Every answer the child reported accepted is in the session as it reported it.
QString MissingAccepted(const TSessionAccount &s, const std::vector<TAcceptedAnswer> &accepted)
{
    for (const TAcceptedAnswer &a : accepted) {
        if (a.Record < 0 || a.Record >= s.UserAnswers->Count())
            return QStringLiteral("accepted answer %1: no record %2").arg(a.Count).arg(a.Record);
        const TUserAnswer &r = *s.UserAnswers->Items(a.Record);
        if (!r.IsChoosen || r.AnswerID != a.AnswerID || PairsText(r) != a.Pairs)
            return QStringLiteral("accepted answer %1 (record %2, answer %3, pairs %4) is stored as chosen %5, answer %6, pairs %7")
                .arg(a.Count)
                .arg(a.Record)
                .arg(a.AnswerID)
                .arg(a.Pairs)
                .arg(r.IsChoosen)
                .arg(r.AnswerID)
                .arg(PairsText(r));
    }
    return QString();
}

// Sessions of other persons, tests and states that every trial's storage holds.
std::vector<std::unique_ptr<TSessionAccount>> OtherSessions(const QString &person, const QString &tid, const QString &crc)
{
    std::vector<std::unique_ptr<TSessionAccount>> others;
    auto add = [&](char version, int answers, const QString &pid, const QString &testId, int completeness, const QString &sid) {
        auto s = std::make_unique<TSessionAccount>();
        FillSession(*s, version, answers);
        s->PID = pid;
        s->TID = testId;
        s->TestCRC = testId == tid ? crc : s->TestCRC;
        s->SessionCompleteness = completeness;
        s->SID = sid;
        others.push_back(std::move(s));
    };
    add('A', 6, kOtherPID, tid, 0, QStringLiteral("0-250301100000-OTHERPERSON1"));     // another person, unfinished
    add('B', 8, person, kSurveyTID, 0, QStringLiteral("0-250302100000-OTHERTEST001"));   // another test, unfinished
    add('A', 6, person, tid, 100, QStringLiteral("0-250303100000-FINISHED0001"));        // this test, finished
    return others;
}

// Every row of the four session tables, as text, by the session it belongs to (-1: a
// child row of no session). Read through a connection of its own, which may write: a
// transaction the killed child left open is rolled back by the first connection that
// may write, as the agent's own would.
using TSessionRows = std::map<int, QStringList>;

TSessionRows ReadSessionRows(const QString &file, QString *integrity)
{
    TSessionRows rows;
    const QString name = QStringLiteral("kill-trial-reader");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open()) {
            *integrity = QStringLiteral("the database does not open");
        } else {
            QSqlQuery q(db);
            *integrity = q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next() ? q.value(0).toString() : QStringLiteral("no answer");
            auto line = [](const QSqlRecord &r) {
                QStringList values;
                for (int i = 0; i < r.count(); ++i)
                    values.append(r.fieldName(i) + QLatin1Char('=') + (r.isNull(i) ? QStringLiteral("NULL") : r.value(i).toString()));
                return values.join(QLatin1Char('|'));
            };
            std::set<int> sessions;
            q.exec(QStringLiteral("SELECT * FROM Sessions ORDER BY id"));
            while (q.next()) {
                const int id = q.value(QStringLiteral("SessionID")).toInt();
                sessions.insert(id);
                rows[id].append(line(q.record()));
            }
            auto owner = [&sessions](int id) { return sessions.count(id) ? id : -1; };
            q.exec(QStringLiteral("SELECT * FROM SectionResults ORDER BY id"));
            while (q.next())
                rows[owner(q.value(QStringLiteral("SessionID")).toInt())].append(line(q.record()));
            std::map<int, int> answerSession;
            q.exec(QStringLiteral("SELECT * FROM UserAnswers ORDER BY id"));
            while (q.next()) {
                const int session = owner(q.value(QStringLiteral("SessionID")).toInt());
                answerSession[q.value(QStringLiteral("UserAnswerID")).toInt()] = session;
                rows[session].append(line(q.record()));
            }
            q.exec(QStringLiteral("SELECT * FROM UserMultiAnswers ORDER BY id"));
            while (q.next()) {
                const auto at = answerSession.find(q.value(QStringLiteral("UserAnswerID")).toInt());
                rows[at == answerSession.end() ? -1 : at->second].append(line(q.record()));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

class KillSessionFlow : public ::testing::Test {
protected:
    std::unique_ptr<TAgentFolder> Folder;
    std::unique_ptr<TUiHooksRecorder> Hooks;
    QString Person, Tid, Crc;
    int Questions = 0;
    // The questions the new agent asked.
    QStringList AgainQuestions;

    // A fresh demo folder as the demo tool lays it out, its psychology demo storing the
    // session after each answer.
    void LayOut()
    {
        Hooks.reset();
        Folder.reset();
        Folder = std::make_unique<TAgentFolder>();
        Hooks = std::make_unique<TUiHooksRecorder>();
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUORVINA_REGISTRY_DIR"), Folder->Registry.Folder());
        environment.remove(QStringLiteral("QUORVINA_INITIAL_PASSWORD"));
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral(QUORVINA_DEMO_TOOL), {QStringLiteral("layout"), Folder->App.path(), QStringLiteral("--tests-from"),
                                                         QStringLiteral(QUORVINA_DEMO_TESTS_DIR)});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        OptionsRegistry = std::make_unique<TRegistry>(); // what the tool wrote, read afresh
        TAgentFolder::ClearState();

        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(GetRegistryRoot() + QStringLiteral("\\Options")));
        Person = reg.ReadString(QStringLiteral("AgentPID"));
        ASSERT_FALSE(Person.isEmpty());
        const QString file = TestsFolder() + kPsychologyFile;
        TTest test;
        ASSERT_TRUE(test.LoadFromFile(file));
        ASSERT_TRUE(test.SaveSessionData);
        test.SaveSessionAfterEachAnswer = true;
        test.SaveToFile(file);
        Tid = test.TID;
        Crc = test.GetTestCRC();
        Questions = test.Questions->Count();
        ASSERT_GT(Questions, 1);
    }

    QProcessEnvironment ChildEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUORVINA_REGISTRY_DIR"), Folder->Registry.Folder());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    // The new agent: the same test launched, the resume answered Yes, the session taken
    // to its end. What its run view was handed stays in views.
    void LaunchAgain(TEngineRunViews &views, bool network, const QString &login = {}, const QString &password = {})
    {
        TAgentFolder::ClearState();
        Hooks->Events.clear();
        Hooks->Answers = {true};
        TFakeAgentView view;
        TAgentModes modes(view);
        modes.Create();
        if (network) {
            view.Checked = smNetwork;
            ASSERT_TRUE(modes.ModeNetwork()) << Hooks->Texts(QStringLiteral("warning")).join('|').toStdString();
            view.Login = login;
            view.Password = password;
            ASSERT_TRUE(modes.LogOn());
        }
        view.SelectedRow = -1;
        for (size_t i = 0; i < view.Rows.size(); ++i)
            if (view.Rows[i].Name == kPsychology)
                view.SelectedRow = int(i);
        ASSERT_GE(view.SelectedRow, 0);
        TAgentLauncherHost host(modes, view, [&view] { return view.Rows[size_t(view.SelectedRow)].Name; });
        TSessionFlow flow(host, [&modes](int index) { modes.SetResumeIndex(index); }, &views,
                          [](const TTest &, const TSessionAccount &, const QString &) {});
        TTestLauncher launcher(host, flow, [](const QString &, const QString &) { return false; });
        launcher.actTestsRunSessionExecute();
        AgainQuestions = Hooks->Texts(QStringLiteral("question"));
        ASSERT_EQ(views.Runs, 1);
        EXPECT_EQ(views.Problem, QString());
        EXPECT_TRUE(views.HadCallback);
        EXPECT_TRUE(Hooks->Texts(QStringLiteral("warning")).isEmpty()) << Hooks->Texts(QStringLiteral("warning")).join('|').toStdString();
        EXPECT_TRUE(Hooks->Texts(QStringLiteral("information")).isEmpty())
            << Hooks->Texts(QStringLiteral("information")).join('|').toStdString();
        modes.Close();
    }

    // What the child left: its session (when it was stored) holds every answer it reported
    // accepted and at most one more.
    void CheckKilledSession(const TSessionAccount *stored, const TChildRun &run)
    {
        const int accepted = int(run.Accepted.size());
        if (!stored) {
            EXPECT_EQ(accepted, 0) << "answers were accepted, but no session is stored";
            return;
        }
        EXPECT_EQ(stored->PID, Person);
        EXPECT_EQ(stored->TID, Tid);
        EXPECT_EQ(stored->TestCRC, Crc);
        EXPECT_EQ(stored->SessionCompleteness, 0);
        EXPECT_EQ(MissingAccepted(*stored, run.Accepted), QString());
        const int answered = AnsweredCount(*stored);
        EXPECT_GE(answered, accepted);
        EXPECT_LE(answered, accepted + 1) << "more answers stored than accepted";
    }

    // The new agent's run: offered the resume exactly when the session was stored, given
    // every stored answer back, and the session stored completed.
    void CheckResumedRun(const TEngineRunViews &views, const TSessionAccount *stored, const TSessionAccount &after,
                         const TChildRun &run)
    {
        if (stored) {
            EXPECT_EQ(AgainQuestions, QStringList{kResumeSessionQuestion});
            EXPECT_TRUE(views.SawResume);
            ASSERT_TRUE(views.AtStart);
            EXPECT_EQ(views.AtStart->SID, stored->SID);
            EXPECT_EQ(KeptDifference(*stored, *views.AtStart), QString());
            EXPECT_EQ(MissingAccepted(*views.AtStart, run.Accepted), QString());
            EXPECT_EQ(after.SID, stored->SID) << "the resumed session is written in place";
        } else {
            EXPECT_TRUE(AgainQuestions.isEmpty()) << AgainQuestions.join('|').toStdString();
            EXPECT_FALSE(views.SawResume);
        }
        EXPECT_EQ(after.SessionCompleteness, 100);
        EXPECT_EQ(AnsweredCount(after), after.UserAnswers->Count());
        EXPECT_EQ(MissingAccepted(after, run.Accepted), QString());
    }
};

// ---------------------------------------------------------------------------------------

TEST_F(KillSessionFlow, LocalFilesKilledAtWritePointsAndRandomInstants)
{
    int stored = 0;
    for (int index = 0; index < kTrials; ++index) {
        LayOut();
        ASSERT_FALSE(HasFatalFailure());
        const TTrial trial = DrawTrial(index, kLocalPoints, kLocalPoints, Questions, 15000);
        SCOPED_TRACE(trial.Text());
        std::printf("local trial %d, %s\n", index, trial.Text().c_str());

        // The storage before the trial: the sessions of others.
        FileDataStorage.LoadAll();
        auto others = OtherSessions(Person, Tid, Crc);
        std::vector<QByteArray> otherBytes;
        for (auto &s : others) {
            FileDataStorage.SessionAccounts.Add()->Assign(s.get());
            otherBytes.push_back(SessionRecordBytes(*s));
        }
        ASSERT_TRUE(FileDataStorage.SaveSessionAccounts());
        TAgentFolder::ClearState();
        // The other data files, which a session never writes.
        std::map<QString, QByteArray> otherFiles;
        for (TDataFile f : kDataFilesInLoadOrder)
            if (f != TDataFile::SessionAccounts)
                otherFiles[DataFilePath(f)] = QFile::exists(DataFilePath(f)) ? ReadFileBytes(DataFilePath(f)) : QByteArray();

        const TChildRun run = RunChild(QStringLiteral("local"), trial, ChildEnvironment());
        ASSERT_TRUE(run.Killed) << "exit " << run.ExitCode << ": " << run.Errors.toStdString();
        if (trial.Named) {
            EXPECT_EQ(int(run.Accepted.size()), std::max(trial.Store - 1, 0)) << "killed inside the store of answer " << trial.Store;
        }

        // The files as the child left them: they read without a damage message, the
        // others' records as they were, the child's session as it reported it.
        auto readBack = [&](std::unique_ptr<TSessionAccount> &session) {
            TAgentFolder::ClearState();
            Hooks->Events.clear();
            try {
                FileDataStorage.LoadAll();
            } catch (const EDataFilesError &e) {
                ADD_FAILURE() << "the data files are damaged: " << e.Message().toStdString();
            }
            EXPECT_TRUE(FileDataStorage.DamagedFiles().isEmpty());
            EXPECT_TRUE(Hooks->Texts(QStringLiteral("warning")).isEmpty()) << Hooks->Texts(QStringLiteral("warning")).join('|').toStdString();
            const auto &sessions = FileDataStorage.SessionAccounts;
            ASSERT_GE(sessions.Count(), int(others.size()));
            ASSERT_LE(sessions.Count(), int(others.size()) + 1);
            for (size_t i = 0; i < others.size(); ++i) {
                TSessionAccount *s = sessions.Items(int(i));
                EXPECT_TRUE(s->IsEqual(others[i].get())) << "record " << i << ": " << KeptDifference(*others[i], *s).toStdString();
                EXPECT_EQ(SessionRecordBytes(*s), otherBytes[i]) << "record " << i;
            }
            session.reset();
            if (sessions.Count() > int(others.size())) {
                session = std::make_unique<TSessionAccount>();
                session->Assign(sessions.Items(sessions.Count() - 1));
            }
        };
        for (const auto &[path, bytes] : otherFiles)
            EXPECT_EQ(QFile::exists(path) ? ReadFileBytes(path) : QByteArray(), bytes) << path.toStdString();
        std::unique_ptr<TSessionAccount> killed;
        readBack(killed);
        ASSERT_FALSE(HasFatalFailure());
        CheckKilledSession(killed.get(), run);
        stored += bool(killed);

        TEngineRunViews views;
        views.Seed = trial.Seed + 1;
        LaunchAgain(views, false);
        ASSERT_FALSE(HasFatalFailure());
        std::unique_ptr<TSessionAccount> after;
        readBack(after);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(after) << "the new agent stored no session";
        CheckResumedRun(views, killed.get(), *after, run);
        if (HasFailure()) {
            std::printf("child's output on failure:\n%s\n", qPrintable(run.Errors));
            break;
        }
    }
    std::printf("local trials with a stored session: %d of %d\n", stored, kTrials);
}

TEST_F(KillSessionFlow, SqliteNetworkFileKilledAtSavePointsAndRandomInstants)
{
    const QString login = QStringLiteral("ivanov");
    const QString password = QStringLiteral("secret1");
    const QString profile = QStringLiteral("1-000000000001-PROFILE00001");
    int stored = 0, insideWrite = 0;
    for (int index = 0; index < kTrials; ++index) {
        LayOut();
        ASSERT_FALSE(HasFatalFailure());
        const TTrial trial = DrawTrial(index, kDatabasePoints, kFirstDatabasePoints, Questions, 30000);
        SCOPED_TRACE(trial.Text());
        std::printf("network trial %d, %s\n", index, trial.Text().c_str());

        // The shared database file: the person's account, the test, the sessions of others.
        const QString file = Folder->Path(QStringLiteral("Data/shared.sqlite"));
        TNetworkDatabase net;
        QUORVINA_CREATE_SCRATCH_DATABASE(net.Db, TBackend::SQLite, file, QString());
        net.AddProfile(profile);
        net.AddAccount(login, Person, password, profile);
        net.AddUser(Person, QStringLiteral("Иванова"), QStringLiteral("Анна"), QStringLiteral("G1"), 2);
        net.Exec(QStringLiteral("INSERT INTO Tests (IsUsing, TID, TestName, FileName, TestType, RestrictedByUserGroup) "
                                "VALUES (1, '%1', '%2', '%3', 2, 0)")
                     .arg(Tid, kPsychology, kPsychologyFile));
        ASSERT_FALSE(HasFatalFailure());
        Folder->WriteDescriptor(net.Db.ConnectionString);
        ASSERT_TRUE(ConnectTo(net.Db.ConnectionString)) << dmDB.DBConnection->LastError.toStdString();
        for (auto &s : OtherSessions(Person, Tid, Crc)) {
            TNVDataSet *ds = dmDB.SessionsDataSet.get();
            ASSERT_TRUE(OpenQuery(ds, QStringLiteral("SELECT * FROM Sessions WHERE SessionID = ?"), {-1}, QStringLiteral("Sessions")));
            ds->Append();
            ASSERT_TRUE(s->SaveToDataBase(ds));
        }
        FreeDataObjects();
        QString integrity;
        const TSessionRows before = ReadSessionRows(file, &integrity);
        ASSERT_EQ(before.size(), 3u);
        ASSERT_EQ(before.count(-1), 0u);

        QProcessEnvironment environment = ChildEnvironment();
        environment.insert(QStringLiteral("QUORVINA_KILL_LOGIN"), login);
        environment.insert(QStringLiteral("QUORVINA_KILL_PASSWORD"), password);
        const TChildRun run = RunChild(QStringLiteral("network"), trial, environment);
        ASSERT_TRUE(run.Killed) << "exit " << run.ExitCode << ": " << run.Errors.toStdString();
        if (trial.Named) {
            EXPECT_EQ(int(run.Accepted.size()), std::max(trial.Store - 1, 0)) << "killed inside the store of answer " << trial.Store;
        }

        // A kill inside a transaction leaves its journal, rolled back by the next writer.
        if (QFileInfo(file + QStringLiteral("-journal")).size() > 0)
            ++insideWrite;

        // The database as the child left it: the program's connection opens it (a
        // transaction left open is rolled back) and reads every session whole; the file
        // passes its integrity check, the others' rows are as they were, the child's
        // session as it reported it.
        auto readBack = [&](std::unique_ptr<TSessionAccount> &session) {
            session.reset();
            std::map<int, std::unique_ptr<TSessionAccount>> loaded;
            ASSERT_TRUE(ConnectTo(net.Db.ConnectionString)) << dmDB.DBConnection->LastError.toStdString();
            {
                TNVDataSet ds(dmDB.DBConnection->Name());
                ASSERT_TRUE(OpenQuery(&ds, QStringLiteral("SELECT * FROM Sessions ORDER BY SessionID")));
                for (ds.First(); !ds.Eof(); ds.Next()) {
                    auto s = std::make_unique<TSessionAccount>();
                    const int id = GetFieldInteger(&ds, QStringLiteral("SessionID"), -1);
                    EXPECT_TRUE(s->LoadFromDataBase(&ds)) << "session " << id << " does not read back";
                    loaded[id] = std::move(s);
                }
                ds.Close();
            }
            FreeDataObjects();
            QString check;
            const TSessionRows rows = ReadSessionRows(file, &check);
            EXPECT_EQ(check, QStringLiteral("ok"));
            EXPECT_EQ(rows.count(-1), 0u) << "rows of no session: " << rows.at(-1).join('\n').toStdString();
            int own = -1;
            for (const auto &[id, lines] : rows) {
                if (id < 0)
                    continue;
                if (before.count(id)) {
                    EXPECT_EQ(lines, before.at(id)) << "session " << id;
                } else {
                    EXPECT_EQ(own, -1) << "a second new session " << id;
                    own = id;
                }
            }
            EXPECT_EQ(rows.size(), before.size() + (own >= 0 ? 1 : 0));
            EXPECT_EQ(loaded.size(), rows.size() - rows.count(-1));
            if (own >= 0 && loaded.count(own))
                session = std::move(loaded[own]);
        };
        std::unique_ptr<TSessionAccount> killed;
        readBack(killed);
        ASSERT_FALSE(HasFatalFailure());
        CheckKilledSession(killed.get(), run);
        stored += bool(killed);

        TEngineRunViews views;
        views.Seed = trial.Seed + 1;
        LaunchAgain(views, true, login, password);
        ASSERT_FALSE(HasFatalFailure());
        FreeDataObjects();
        std::unique_ptr<TSessionAccount> after;
        readBack(after);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(after) << "the new agent stored no session";
        CheckResumedRun(views, killed.get(), *after, run);
        if (HasFailure()) {
            std::printf("child's output on failure:\n%s\n", qPrintable(run.Errors));
            break;
        }
    }
    std::printf("network trials with a stored session: %d of %d, killed inside a transaction: %d\n", stored, kTrials, insideWrite);
}

} // namespace
