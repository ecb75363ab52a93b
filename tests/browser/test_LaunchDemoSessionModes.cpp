// End to end, offscreen, with QTest keys and clicks only, in the network and web modes: the
// agent's main window on the demo folder as the demo tool lays it out, switched to the
// mode from its toolbar, the person logged on through the log-on page, each demo test
// launched from the grid (double click, F4), answered in the test-taking window, finished,
// the result window photographed, and the stored session read back with every answer.
//
// The network mode: a shared SQLite database made by the schema tool, described in
// "Storage.dat", the demo tests registered in its Tests table and the person's group in
// Users (the sociometric survey lists them); the sessions are rows of Sessions with their
// answers. The web mode: two centres on the MariaDB peer, one giving its tests from the
// TestData blob, one as zip packages from the FTP peer; the sessions are testsessions rows.
// A web participant has no birth date, so the age-limited psychology demo is refused
// there; a centre lists no peers, so the survey's sociometric page is taken with no marks.

#include "foundation/NVDataSet.h"
#include "foundation/UdmDB.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/NVIdentifiers.h"
#include "shell/UWebTestFetch.h"
#include "testmodel/QVEvaluation.h"
#include "testmodel/UdmMySQL.h"
#include "tests/browser/DemoSessionSupport.h"
#include "tests/support/NetworkPeers.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QToolBar>

#include <unistd.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

const QString kSchemaTool = QStringLiteral(QUORVINA_DBSCHEMA_TOOL);

// The demo tests as the demo folder holds them: TID, name, file, test kind.
struct TDemoTest {
    const char *Tid;
    QString Name;
    const char *File;
    int Kind;
};
const TDemoTest kDemoTests[] = {{"DEMO-GEO-01", kGeography, "geography.test", 3},
                                {"DEMO-PSY-01", kPsychology, "psychology.test", 2},
                                {"DEMO-SRV-01", kSurvey, "survey.test", 6}};

// Clicks the toolbar button of the action, as a person switches the mode.
void ClickToolbarAction(TformQVAgentLiteUI &w, QAction *action)
{
    QWidget *button = w.ToolbarTesting()->widgetForAction(action);
    ASSERT_TRUE(button) << action->text().toStdString();
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
}

// Picks the participant whose entry begins with the name with the keyboard, types the
// password and clicks the log-on button.
void LogOnAsParticipant(TformQVAgentLiteUI &w, const QString &name, const QString &password)
{
    ASSERT_EQ(w.pagesService()->currentIndex(), kLogOnPage);
    ASSERT_EQ(w.pagesIdentity()->currentIndex(), kParticipantsPage);
    int participant = -1;
    for (int i = 0; i < w.cbUsers()->count() && participant < 0; ++i)
        if (w.cbUsers()->itemText(i).startsWith(name))
            participant = i;
    ASSERT_GE(participant, 0) << name.toStdString();
    w.cbUsers()->setFocus();
    for (int i = 0; i <= participant; ++i)
        QTest::keyClick(w.cbUsers(), Qt::Key_Down);
    ASSERT_EQ(w.cbUsers()->currentIndex(), participant);
    QTest::mouseClick(w.editPassword(), Qt::LeftButton);
    QTest::keyClicks(w.editPassword(), password);
    QTest::mouseClick(w.btnLogOn(), Qt::LeftButton);
    Settle();
    ASSERT_EQ(w.pagesService()->currentIndex(), kTestsPage);
    // The mode switch loaded the settings again: Submit stays, Ctrl+Right moves on.
    AppSettings.Testing_Auto1 = false;
}

QStringList GridNames(const TformQVAgentLiteUI &w)
{
    QStringList names;
    for (int row = 0; row < w.gridTests()->rowCount(); ++row)
        names.append(w.gridTests()->item(row, 1)->text());
    names.sort();
    return names;
}

class LaunchDemoModes : public TDemoWindowTest {
protected:
    // After the window has closed: the local data files hold no session.
    void ExpectNoLocalSessions()
    {
        CloseWindow();
        TAgentFolder::ClearState();
        FileDataStorage.LoadAll();
        EXPECT_EQ(FileDataStorage.SessionAccounts.Count(), 0);
    }
    QStringList Warnings() const { return Hooks.Texts(QStringLiteral("warning")); }
    void Later(int seconds) { ClockAt.NowValue = TDateTime(ClockAt.NowValue.Value + seconds / 86400.0); }

    // Launches the test by a double click (or F4), takes it with drive and counts the
    // windows; the result window photographed as shot.
    void Take(const QString &name, bool byF4, void (*drive)(TTestBrowserForm &, TWindowPerson &), int results,
              const QString &shot, QStringList *resultLabels = nullptr)
    {
        SCOPED_TRACE(name.toStdString());
        TLaunchWatcher watcher;
        watcher.ScreenshotName = shot;
        watcher.Drive = drive;
        Hooks.Answers = {false}; // "finish?" after the last Submit: No, Done follows
        if (byF4)
            LaunchTestByF4(*Window, name);
        else
            DoubleClickTest(*Window, name);
        EXPECT_EQ(watcher.Sessions, 1);
        EXPECT_EQ(watcher.Results, results);
        if (results)
            watcher.Print();
        if (resultLabels)
            *resultLabels = watcher.ResultLabels;
        EXPECT_TRUE(Warnings().isEmpty()) << Warnings().join('|').toStdString();
        EXPECT_TRUE(Window->actTestsRunSession()->isEnabled());
    }
};

// ---------------------------------------------------------------------------------------
// The network mode on a shared SQLite database

class LaunchDemoNetwork : public LaunchDemoModes {
protected:
    TNetworkDatabase Net;
    const QString Profile = QStringLiteral("1-000000000001-PROFILE00001");
    const QString Pid = QStringLiteral("0-250301090000-NETPERSON001");

    void SetUp() override
    {
        LaunchDemoModes::SetUp();
        if (HasFatalFailure())
            return;
        // The administrator makes the database with the schema tool.
        const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + Folder.Path(QStringLiteral("Data/shared.sqlite"));
        QProcess tool;
        tool.start(kSchemaTool, {QStringLiteral("create"), connection});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        Net.Db.ConnectionString = connection;
        Net.AddProfile(Profile);
        Net.AddAccount(QStringLiteral("sidorova"), Pid, QStringLiteral("secret1"), Profile);
        Net.AddUser(Pid, QStringLiteral("Сидорова"), QStringLiteral("Анна"), QStringLiteral("G1"), 2);
        // Her group, whom the sociometric survey lists.
        Net.AddUser(QStringLiteral("0-250301090000-NETPERSON002"), QStringLiteral("Белов"), QStringLiteral("Илья"), QStringLiteral("G1"));
        Net.AddUser(QStringLiteral("0-250301090000-NETPERSON003"), QStringLiteral("Кузнецова"), QStringLiteral("Мария"), QStringLiteral("G1"), 2);
        Net.AddUser(QStringLiteral("0-250301090000-NETPERSON004"), QStringLiteral("Орлов"), QStringLiteral("Дмитрий"), QStringLiteral("G1"));
        for (const TDemoTest &t : kDemoTests)
            Net.Exec(QStringLiteral("INSERT INTO Tests (IsUsing, TID, TestName, FileName, TestType, RestrictedByUserGroup) "
                                    "VALUES (1, '%1', '%2', '%3', %4, 0)")
                         .arg(QString::fromLatin1(t.Tid), t.Name, QString::fromLatin1(t.File))
                         .arg(t.Kind));
        // ... and points the agents of the folder at it.
        Folder.WriteDescriptor(connection);
    }

    // Every row of Sessions, by SessionID, read as the program reads a session.
    std::vector<std::unique_ptr<TSessionAccount>> StoredSessions(QStringList *ids)
    {
        std::vector<std::unique_ptr<TSessionAccount>> sessions;
        TNVDataSet q(dmDB.DBConnection->Name());
        EXPECT_TRUE(OpenQuery(&q, QStringLiteral("SELECT * FROM Sessions ORDER BY SessionID")));
        for (q.First(); !q.Eof(); q.Next()) {
            ids->append(QStringLiteral("%1:%2")
                            .arg(GetFieldInteger(&q, QStringLiteral("SessionID"), -1))
                            .arg(GetFieldInteger(&q, QStringLiteral("SessionCompleteness"), -1)));
            sessions.push_back(std::make_unique<TSessionAccount>());
            EXPECT_TRUE(sessions.back()->LoadFromDataBase(&q));
        }
        return sessions;
    }
};

TEST_F(LaunchDemoNetwork, EveryDemoTestFromTheGridIntoTheSessionsTable)
{
    TformQVAgentLiteUI &w = Open();
    ASSERT_FALSE(w.StartFailed());
    ClickToolbarAction(w, w.actModeNetworkService());
    ASSERT_TRUE(Warnings().isEmpty()) << Warnings().join('|').toStdString();
    ASSERT_TRUE(w.actModeNetworkService()->isChecked());
    LogOnAsParticipant(w, QStringLiteral("Сидорова Анна"), QStringLiteral("secret1"));
    ASSERT_EQ(w.Modes().CurrentUser()->PID, Pid);
    EXPECT_EQ(GridNames(w), (QStringList{kGeography, kPsychology, kSurvey}));
    SaveScreenshot(&w, QStringLiteral("session-flow-network-tests"));

    QStringList labels;
    Take(kGeography, false, TakeGeography, 1, QStringLiteral("session-flow-network-geography-result"), &labels);
    EXPECT_TRUE(labels.contains(kExpertRatingRequired)) << labels.join('|').toStdString();
    Take(kPsychology, true, TakePsychology, 1, QStringLiteral("session-flow-network-psychology-result"));
    Take(kSurvey, true, TakeSurvey, 0, QString());

    QStringList ids;
    const auto sessions = StoredSessions(&ids);
    ASSERT_EQ(sessions.size(), 3u) << ids.join(' ').toStdString();
    const char *tids[3] = {"DEMO-GEO-01", "DEMO-PSY-01", "DEMO-SRV-01"};
    const int answers[3] = {10, 6, 8};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(tids[i]);
        const TSessionAccount &s = *sessions[size_t(i)];
        EXPECT_TRUE(ids[i].endsWith(QStringLiteral(":100"))) << ids[i].toStdString();
        EXPECT_EQ(s.TID, QString::fromLatin1(tids[i]));
        EXPECT_EQ(s.PID, Pid);
        EXPECT_EQ(s.SessionCompleteness, 100);
        ExpectEveryAnswerGiven(s, answers[i]);
    }
    EXPECT_EQ(sessions[0]->Result->ResultFormulation, kExpertRatingRequired);
    EXPECT_EQ(sessions[1]->Result->ResultFormulation, QStringLiteral("Уверенный в общении человек"));
    EXPECT_EQ(sessions[2]->UserAnswers->Items(1)->AnswerText, QStringLiteral("Походы;Костёр;Футбол"));
    ExpectNoLocalSessions();
}

// ---------------------------------------------------------------------------------------
// The web mode against centres on the MariaDB peer

class LaunchDemoWeb : public LaunchDemoModes {
protected:
    TWebCentres Centres;
    QStringList Placed;
    // The blob centre (UTF-8 columns) and the FTP centre (Windows-1251 columns).
    static constexpr int kBlobMode = 1;
    static constexpr int kFtpMode = 0;
    const QString Pid = QStringLiteral("Участник-7");

    void SetUp() override
    {
        QUORVINA_START_WEB_CENTRES(Centres);
        QUORVINA_REQUIRE_PEER_VARIABLES("QUORVINA_TEST_FTP_PORT", "QUORVINA_TEST_FTP_ANON_ROOT");
        LaunchDemoModes::SetUp();
        if (HasFatalFailure())
            return;
        const QString tests = TestsFolder();
        for (int mode : {kBlobMode, kFtpMode}) {
            Exec(mode, QStringLiteral("INSERT INTO serviceconfig (ActiveService) VALUES (1)"));
            Exec(mode, QStringLiteral("INSERT INTO accessaccounts (UserPID, UserLogin, UserPassword, UserGroupID, FullUserName) "
                                      "VALUES (%1, 'kate', 'pw7', 'G1', %2)")
                           .arg(Text(Pid, mode), Text(QStringLiteral("Екатерина Лебедева"), mode)));
        }
        // The blob centre: the geography and psychology demos as their files' bytes, of
        // another age than the folder's copies, so they are fetched.
        for (const auto &[id, tid, file, name] : {std::tuple{11, "DEMO-GEO-01", "geography.test", kGeography},
                                                  std::tuple{12, "DEMO-PSY-01", "psychology.test", kPsychology},
                                                  std::tuple{13, "DEMO-SRV-01", "survey.test", kSurvey}}) {
            const QByteArray bytes = ReadFileBytes(tests + QString::fromLatin1(file));
            ASSERT_FALSE(bytes.isEmpty());
            Exec(kBlobMode, QStringLiteral("INSERT INTO testaccounts (TestAccountID, TID, TestName, FileName, FileAge, FileSize, TestData) "
                                           "VALUES (%1, '%2', %3, %4, 1, %5, X'%6')")
                                .arg(id)
                                .arg(QString::fromLatin1(tid), Text(name, kBlobMode), Text(QString::fromLatin1(file), kBlobMode))
                                .arg(bytes.size())
                                .arg(QString::fromLatin1(bytes.toHex())));
        }
        // The FTP centre: the geography demo as a package with its media folder.
        std::vector<TZipEntrySpec> entries{ZipFile(QStringLiteral("geography.test"), ReadFileBytes(tests + QStringLiteral("geography.test"))),
                                           ZipFolder(QStringLiteral("geography.files/"))};
        for (const QString &media : QDir(tests + QStringLiteral("geography.files")).entryList(QDir::Files | QDir::Hidden))
            entries.push_back(ZipFile(QStringLiteral("geography.files/") + media,
                                      ReadFileBytes(tests + QStringLiteral("geography.files/") + media)));
        const QString package = QStringLiteral("demo%1-geography.zip").arg(::getpid());
        const QString packagePath = qEnvironmentVariable("QUORVINA_TEST_FTP_ANON_ROOT") + QLatin1Char('/') + package;
        WriteFileBytes(packagePath, BuildZip(entries));
        Placed.append(packagePath);
        Exec(kFtpMode, QStringLiteral("INSERT INTO testaccounts (TestAccountID, TID, TestName, FileName, FileAge, FileSize, WWWLink) "
                                      "VALUES (21, 'DEMO-GEO-01', %1, %2, 1, 1, %3)")
                           .arg(Text(kGeography, kFtpMode), Text(QStringLiteral("geography.test"), kFtpMode), Text(package, kFtpMode)));

        auto blob = Centres.Centre(kBlobMode, QStringLiteral("Центр тестов из базы"));
        blob->TransferKind = 1;
        auto ftp = Centres.Centre(kFtpMode, QStringLiteral("Центр тестов по FTP"));
        ftp->TransferKind = 0;
        ftp->FtpHost2 = QStringLiteral("127.0.0.1");
        ftp->FtpPort2 = qEnvironmentVariableIntValue("QUORVINA_TEST_FTP_PORT");
        ftp->FtpAnonymous2 = true;
        TAgentFolder::WriteCentres({blob.get(), ftp.get()});
    }
    void TearDown() override
    {
        LaunchDemoModes::TearDown();
        for (const QString &p : Placed)
            QFile::remove(p);
    }

    void Exec(int mode, const QString &sql)
    {
        QString error;
        ASSERT_TRUE(Centres.Exec(mode, sql, &error)) << sql.toStdString() << ": " << error.toStdString();
    }
    static QString Text(const QString &text, int mode) { return TWebCentres::Bytes(text, mode); }

    // Picks the centre from the toolbar's centre menu, as a person does.
    void ChooseCentre(int index)
    {
        TformQVAgentLiteUI &w = *Window;
        QWidget *button = w.ToolbarTesting()->widgetForAction(w.tbsubmenuModeWebServiceAction());
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isVisible());
        QAction *item = w.CentreItems()[index];
        const bool picked = WithNextPopupMenu([button] { QTest::mouseClick(button, Qt::LeftButton); }, [item](QMenu &menu) {
            QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(item).center());
        });
        Settle();
        ASSERT_TRUE(picked);
        ASSERT_TRUE(Warnings().isEmpty()) << Warnings().join('|').toStdString();
        ASSERT_TRUE(item->isChecked());
        ASSERT_EQ(w.Modes().ServiceMode(), smWeb);
    }

    // The connected centre holds one testsessions row of the geography demo, the person's
    // finished session, every answer in its SessionData.
    void ExpectGeographyRow(int mode, int answers)
    {
        const QString tid = QStringLiteral("DEMO-GEO-01");
        QStringList sids;
        EXPECT_EQ(Rows(&sids, tid), QStringList{tid + QStringLiteral(":100")});
        ASSERT_EQ(sids.size(), 1);
        TSessionAccount back;
        ASSERT_TRUE(LoadWebSession(back, sids[0], tid, Pid, mode));
        EXPECT_EQ(back.SID, sids[0]);
        EXPECT_EQ(back.TID, tid);
        EXPECT_EQ(back.PID, Pid);
        EXPECT_EQ(back.SessionCompleteness, 100);
        ExpectEveryAnswerGiven(back, answers);
        EXPECT_EQ(back.Result->ResultFormulation, kExpertRatingRequired);
        const QStringList order = back.RealUsedQuestions.split(QLatin1Char(';'));
        ASSERT_EQ(order.size(), 10);
        EXPECT_EQ(back.UserAnswers->Items(int(order.indexOf(QStringLiteral("6"))))->AnswerText, QStringLiteral("Эверест"));
    }
    // The person's testsessions rows of the connected centre (of one test when tid is
    // given): "TID:Completeness" by SID, and the SIDs.
    QStringList Rows(QStringList *sids, const QString &tid = QString())
    {
        QSqlQuery q(QSqlDatabase::database(dmMySQL.mySQLDatabaseWebTesting.ConnectionName(), false));
        QStringList rows;
        q.prepare(QStringLiteral("SELECT SID, TID, Completeness FROM testsessions WHERE ? = '' OR TID = ? ORDER BY SID"));
        q.addBindValue(tid);
        q.addBindValue(tid);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        while (q.next()) {
            sids->append(q.value(0).toString());
            rows.append(q.value(1).toString() + QLatin1Char(':') + q.value(2).toString());
        }
        return rows;
    }
};

TEST_F(LaunchDemoWeb, DemoTestsFetchedFromTheBlobAndOverFtpIntoTestsessionsRows)
{
    TformQVAgentLiteUI &w = Open();
    ASSERT_FALSE(w.StartFailed());
    ASSERT_EQ(w.CentreItems().size(), 2);

    // The blob centre: the geography demo by a double click, from the blob alone (its
    // media folder stays behind).
    ChooseCentre(0);
    LogOnAsParticipant(w, QStringLiteral("Екатерина Лебедева"), QStringLiteral("pw7"));
    EXPECT_EQ(w.Modes().CurrentUser()->PID, Pid);
    EXPECT_EQ(GridNames(w), (QStringList{kGeography, kPsychology, kSurvey}));
    SaveScreenshot(&w, QStringLiteral("session-flow-web-tests"));
    const QString blobFolder = AppFolder + QStringLiteral("Temp/") + DateStamp(ClockAt.NowValue) + QLatin1Char('/');
    QStringList labels;
    Take(kGeography, false, TakeGeography, 1, QStringLiteral("session-flow-web-blob-geography-result"), &labels);
    EXPECT_TRUE(labels.contains(kExpertRatingRequired)) << labels.join('|').toStdString();
    EXPECT_EQ(ReadFileBytes(blobFolder + QStringLiteral("geography.test")), ReadFileBytes(TestsFolder() + QStringLiteral("geography.test")))
        << "fetched from the blob";
    ExpectGeographyRow(kBlobMode, 10);

    // The psychology demo asks for an age between 14 and 99; a web participant's account
    // holds no birth date, so the launch stops at its warning and stores nothing.
    Later(60);
    {
        TLaunchWatcher watcher;
        LaunchTestByF4(w, kPsychology);
        EXPECT_EQ(watcher.Sessions, 0);
        EXPECT_EQ(Warnings(), QStringList{QStringLiteral("Данный тест предназначен исключительно для лиц в возрасте от 14 до 99 лет!")});
        Hooks.Events.clear();
    }
    ExpectGeographyRow(kBlobMode, 10);

    // The survey by F4: the centre offers nobody for its sociometric page, which is taken
    // with no marks; the session is finished and stored whole (no evaluation, no result
    // window).
    Later(60);
    Take(kSurvey, true, TakeSurveyWithoutPeers, 0, QString());
    {
        const QString tid = QStringLiteral("DEMO-SRV-01");
        QStringList sids;
        EXPECT_EQ(Rows(&sids, tid), QStringList{tid + QStringLiteral(":100")});
        ASSERT_EQ(sids.size(), 1);
        TSessionAccount back;
        ASSERT_TRUE(LoadWebSession(back, sids[0], tid, Pid, kBlobMode));
        EXPECT_EQ(back.SessionCompleteness, 100);
        ExpectEveryAnswerGiven(back, 8);
        for (int i = 0; i < back.UserAnswers->Count(); ++i)
            EXPECT_EQ(back.UserAnswers->Items(i)->AnswerPairs->Count(), 0) << i;
    }
    ExpectGeographyRow(kBlobMode, 10);

    // The FTP centre: the geography demo again, from its package with the media folder.
    Later(60);
    ChooseCentre(1);
    LogOnAsParticipant(w, QStringLiteral("Екатерина Лебедева"), QStringLiteral("pw7"));
    EXPECT_EQ(GridNames(w), QStringList{kGeography});
    const QString ftpFolder = AppFolder + QStringLiteral("Temp/") + DateStamp(ClockAt.NowValue) + QLatin1Char('/');
    Take(kGeography, false, TakeGeography, 1, QStringLiteral("session-flow-web-ftp-geography-result"), &labels);
    EXPECT_TRUE(labels.contains(kExpertRatingRequired)) << labels.join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(ftpFolder + QStringLiteral("geography.test"))) << "fetched over FTP";
    EXPECT_TRUE(QFileInfo::exists(ftpFolder + QStringLiteral("geography.files/globe.png")));
    ExpectGeographyRow(kFtpMode, 10);
    ExpectNoLocalSessions();
}

} // namespace
