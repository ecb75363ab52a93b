// The agent's modes without the window: the local mode on the data files, the network
// mode on an SQLite file and on the MariaDB peer, the web mode on web-testing centre
// databases of both text modes, their log-on, the lists of tests each person may take, a
// failed switch that keeps everything as it was, and the actions refused while another runs.

#include "tests/shell/AgentTestSupport.h"

#include "testmodel/QVSettings.h"

#include <QFile>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Each case plays the user: it fills a scratch folder and databases, sets fields of the fake view
// such as the checked mode, the chosen participant or the password, and calls a method of
// TAgentModes. It then compares the view, the mode object and the program-wide state (StorageMode,
// dmDB, dmMySQL, AppSettings, FileDataStorage, the caches) with what should have come out. Data,
// options, descriptor and centre list are written before Modes.Create(), which starts from them. A
// switch to the network or web mode ends on the log-on page, and LogOn() then replaces the person
// and the list of tests. After a failed switch the cases expect the former mode, rows, page and
// check mark.
const QString kPerson = QStringLiteral("0-981231120000-PERSON000001");

// Create() is left to the cases, since what each one tests is the state of the folder at that
// moment. Modes takes View by reference, so View is declared before it and destroyed after it.
class LocalMode : public ::testing::Test {
protected:
    TAgentFolder Folder;
    TUiHooksRecorder Hooks;
    TFakeAgentView View;
    TAgentModes Modes{View};

    // The initial password is not a member of the fixture and would outlive it. Left set, it would
    // unlock the account in a later case that expects a locked one.
    void TearDown() override { ClearInitialPassword(); }
};

TEST_F(LocalMode, ListsTheUsedTestsAndTestsTheAgentPersonWithSexAndAge)
{
    // The unused T-2 stands between two used tests on purpose. The expected row keys are 0 and 2,
    // so a key that merely counted the rows (0 and 1) would fail.
    TAgentFolder::AddLocalTest(QStringLiteral("Химия"), QStringLiteral("T-1"), true);
    TAgentFolder::AddLocalTest(QStringLiteral("Черновик"), QStringLiteral("T-2"), false);
    TAgentFolder::AddLocalTest(QStringLiteral("Биология"), QStringLiteral("T-3"), true, 2);
    // This person is stored ahead of the agent person, so code that simply took the first record
    // would be caught. It also puts the agent person at index 1 of the user caches.
    TAgentFolder::AddLocalPerson(QStringLiteral("0-000000000001-OTHER0000001"), QStringLiteral("Другой"), QStringLiteral("Д"), 1,
                                 TDateTime::EncodeDate(1980, 1, 1));
    TAgentFolder::AddLocalPerson(kPerson, QStringLiteral("Соколова"), QStringLiteral("Анна"), 2, TDateTime::EncodeDate(1998, 3, 14),
                                 QStringLiteral("G-1"));
    TAgentFolder::SaveLocalStorage();
    // The option names the person to be tested by PID and has to be in place before Create() picks
    // the current user.
    TAgentFolder::SetOption(QStringLiteral("AgentPID"), kPerson);

    Modes.Create();

    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty()) << Hooks.Texts(QStringLiteral("warning")).join('|').toStdString();
    EXPECT_EQ(Modes.ServiceMode(), smLocal);
    EXPECT_TRUE(Modes.IsLocalFlow());
    EXPECT_EQ(Modes.ResumeIndex(), -1);
    EXPECT_EQ(Modes.CurrentCenter(), -1);
    EXPECT_FALSE(Modes.NetworkModeAvailable());
    EXPECT_EQ(View.Page, kTestsPage);
    EXPECT_EQ(View.Checked, smLocal);
    // Used tests only, each keyed by its place in the catalogue.
    ASSERT_EQ(View.Rows.size(), 2u);
    EXPECT_EQ(View.Rows[0], (TTestGridRow{0, QStringLiteral("Химия")}));
    EXPECT_EQ(View.Rows[1], (TTestGridRow{2, QStringLiteral("Биология")}));
    EXPECT_EQ(View.TestCount, 2);
    // The person the setting names, as stored: the launch checks see a woman of her age.
    ASSERT_NE(Modes.CurrentUser(), nullptr);
    // Sex, group and age are checked beside the PID, because a user filled in with the PID alone
    // would pass the first check and still fail tests limited by sex or age.
    EXPECT_EQ(Modes.CurrentUser()->PID, kPerson);
    EXPECT_EQ(Modes.CurrentUser()->SexID, 2);
    EXPECT_EQ(Modes.CurrentUser()->GroupID, QStringLiteral("G-1"));
    // A lower bound rather than an exact age: with a birth date in March 1998 the exact figure
    // would change every year.
    EXPECT_GT(Modes.CurrentUser()->GetAge(), 20.0);
    // The caches of every user and every registered test, in storage order.
    EXPECT_EQ(UserPIDCache, (QStringList{QStringLiteral("0-000000000001-OTHER0000001"), kPerson}));
    // value() gives an empty string for a missing index, so a cache that is too short fails the
    // comparison instead of stopping the run.
    EXPECT_EQ(UserNameCache.value(1), QStringLiteral("Соколова Анна, 1998 г.р."));
    EXPECT_EQ(UserGroupCache.value(1), QStringLiteral("G-1"));
    EXPECT_EQ(TestTIDCache, (QStringList{QStringLiteral("T-1"), QStringLiteral("T-2"), QStringLiteral("T-3")}));
    // The caches cover the unused T-2 as well, so they have three entries where the grid has two
    // rows. Type 2 comes from the last argument given for T-3; the two tests added without it have
    // type 3.
    EXPECT_EQ(TestTypeCache, (QStringList{QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("2")}));
    EXPECT_EQ(TestFileCache.value(0), QStringLiteral("T-1.test"));
    EXPECT_FALSE(View.IsBusy);
    EXPECT_TRUE(Modes.CanLaunch());
}

TEST_F(LocalMode, ANewInstallationTestsTheDefaultPersonAndTakesTheInitialPassword)
{
    // The password has to be set before Create(), because the default account is made during that
    // call and takes it there.
    SetInitialPassword(QStringLiteral("first-secret"));
    Modes.Create();

    // The default access data were made, the default person is the tested one.
    ASSERT_NE(Modes.CurrentUser(), nullptr);
    EXPECT_EQ(Modes.CurrentUser()->PID, AppSettings.DefaultUserPID);
    EXPECT_EQ(Modes.CurrentUser()->LastName, QStringLiteral("Администратор"));
    EXPECT_EQ(Modes.CurrentUser()->SexID, 1);
    ASSERT_EQ(FileDataStorage.AccessAccounts.Count(), 1);
    EXPECT_TRUE(FileDataStorage.AccessAccounts.Items(0)->PasswordMatches(QStringLiteral("first-secret")));
    EXPECT_TRUE(View.Rows.empty());
    EXPECT_EQ(View.TestCount, 0);
    // A current person is not enough for a launch: with no test in the list CanLaunch() stays
    // false.
    EXPECT_FALSE(Modes.CanLaunch());
}

TEST_F(LocalMode, ALockedAccountOfAnEarlierRunTakesTheInitialPasswordAtStart)
{
    Modes.Create(); // no password yet: the account is locked
    ASSERT_EQ(FileDataStorage.AccessAccounts.Count(), 1);
    EXPECT_EQ(FileDataStorage.AccessAccounts.Items(0)->UserPassword, kLockedPassword);
    // Closing ends the first run. A second mode object on the same view and folder then stands for
    // the next start of the program.
    Modes.Close();

    SetInitialPassword(QStringLiteral("later-secret"));
    TAgentModes again(View);
    again.Create();
    // The count must still be 1: the existing locked account takes the password, and no second
    // account is added beside it.
    ASSERT_EQ(FileDataStorage.AccessAccounts.Count(), 1);
    EXPECT_TRUE(FileDataStorage.AccessAccounts.Items(0)->PasswordMatches(QStringLiteral("later-secret")));
}

TEST_F(LocalMode, ADamagedDataFileIsShownAndTheRunGoesOn)
{
    TAgentFolder::AddLocalTest(QStringLiteral("Химия"), QStringLiteral("T-1"), true);
    TAgentFolder::SaveLocalStorage();
    // The damage is done after SaveLocalStorage(), which would otherwise write a good file over
    // it. The header text is followed by 40 filler bytes, so the file is present but cannot be
    // read as a list of users.
    WriteFileBytes(DataFilePath(TDataFile::Users), QByteArray("Quorvina User Accounts") + QByteArray(40, '\x7f'));

    Modes.Create();

    const QStringList warnings = Hooks.Texts(QStringLiteral("warning"));
    ASSERT_EQ(warnings.size(), 1) << warnings.join('|').toStdString();
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Invalid file format"))) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("UserAccounts.dat")));
    // The tests come from another data file, so the one that cannot be read must not cost the user
    // the list of tests.
    ASSERT_EQ(View.Rows.size(), 1u);
    EXPECT_EQ(View.Rows[0].Name, QStringLiteral("Химия"));
}

TEST(StartUpFolders, EachMissingFolderAloneGivesOneWarningNamingIt)
{
    // A new folder and a new recorder are made on every pass, so one folder at a time is missing
    // and the count of warnings starts from zero.
    for (const QString &missing : RequiredFolders()) {
        SCOPED_TRACE(missing.toStdString());
        TAgentFolder folder;
        TUiHooksRecorder hooks;
        ASSERT_TRUE(QDir(folder.Path(missing)).removeRecursively());
        EXPECT_FALSE(CheckRequiredFolders());
        const QStringList warnings = hooks.Texts(QStringLiteral("warning"));
        ASSERT_EQ(warnings.size(), 1);
        // The whole text is compared, including the carriage return before the full path of the
        // missing folder.
        EXPECT_EQ(warnings[0], QStringLiteral("Для использования программы необходимо наличие каталога \r%1").arg(folder.Path(missing)));
    }
    // The counterpart of the loop: with all folders present the check succeeds and shows nothing,
    // so the failures above come from the removed folder alone.
    TAgentFolder complete;
    TUiHooksRecorder hooks;
    EXPECT_TRUE(CheckRequiredFolders());
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);
}

// ---------------------------------------------------------------------------------------
// Network mode

const QString kProfile = QStringLiteral("1-000000000001-PROFILE00001");

// Every case runs once for each backend named at the instantiation below, so the expectations must
// hold for both database engines.
class NetworkMode : public ::testing::TestWithParam<TBackend> {
protected:
    TAgentFolder Folder;
    TUiHooksRecorder Hooks;
    TFakeAgentView View;
    TAgentModes Modes{View};
    TNetworkDatabase Net;

    // Leaves the program in the local mode with a working network database described beside it.
    // The descriptor is written before Create(), after which the network mode must be on offer; a
    // case that needs that mode calls Switch() itself.
    void SetUp() override
    {
        TAgentFolder::AddLocalTest(QStringLiteral("Локальный тест"), QStringLiteral("L-1"), true);
        TAgentFolder::AddLocalPerson(kPerson, QStringLiteral("Соколова"), QStringLiteral("Анна"), 2, TDateTime::EncodeDate(1998, 3, 14));
        TAgentFolder::SaveLocalStorage();
        TAgentFolder::SetOption(QStringLiteral("AgentPID"), kPerson);
        QUORVINA_CREATE_SCRATCH_DATABASE(Net.Db, GetParam(), Folder.Path(QStringLiteral("Data/shared.sqlite")),
                                         QStringLiteral("quorvina_agentmodes"));
        Net.AddProfile(kProfile);
        Net.AddAccount(QStringLiteral("ivanov"), QStringLiteral("PID-I"), QStringLiteral("secret1"), kProfile);
        Net.AddAccount(QStringLiteral("petrov"), QStringLiteral("PID-P"), QStringLiteral("secret2"), kProfile);
        // Петров is inserted before Иванов, while the cases expect Иванов first. The order of the
        // participants must therefore come from sorting by last name, not from the order of
        // insertion.
        Net.AddUser(QStringLiteral("PID-P"), QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("G2"));
        Net.AddUser(QStringLiteral("PID-I"), QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("G1"), 1);
        // The last argument says whether a test is limited to allowed groups. With the two
        // permissions below, G1 gets T1 and T2, G2 gets T1 and T3, and T4, limited but allowed to
        // no group, is seen by neither.
        Net.AddTest(QStringLiteral("T1"), QStringLiteral("Для всех"), 0);
        Net.AddTest(QStringLiteral("T2"), QStringLiteral("Для G1"), 1);
        Net.AddTest(QStringLiteral("T3"), QStringLiteral("Для G2"), 1);
        Net.AddTest(QStringLiteral("T4"), QStringLiteral("Ни для кого"), 1);
        Net.AllowGroup(QStringLiteral("T2"), QStringLiteral("G1"));
        Net.AllowGroup(QStringLiteral("T3"), QStringLiteral("G2"));
        Folder.WriteDescriptor(Net.Db.ConnectionString);
        Modes.Create();
        ASSERT_TRUE(Modes.NetworkModeAvailable());
    }

    // A failed ASSERT ends this helper alone, not the case that called it; the case then goes on
    // with its own checks.
    void Switch()
    {
        View.Checked = smNetwork; // the click moves the radio check
        ASSERT_TRUE(Modes.ModeNetwork()) << Hooks.Texts(QStringLiteral("warning")).join('|').toStdString();
    }

    // The descriptor names a database that cannot be opened.
    void BreakDescriptor()
    {
        // The descriptor itself stays readable, so the failure comes when the database is opened:
        // SQLite creates a missing file but not the missing folders above it. It fails alike
        // whichever backend the case runs on.
        Folder.WriteDescriptor(QStringLiteral("Provider=SQLite;Data Source=") + Folder.Path(QStringLiteral("no/such/folder/x.sqlite")));
    }
};

TEST_P(NetworkMode, TheSwitchShowsTheLogOnPageWithEveryParticipant)
{
    Switch();
    EXPECT_EQ(Modes.ServiceMode(), smNetwork);
    // 2 stands for the shared database and 0 for the local data files. The flow nevertheless stays
    // local in the network mode; it is the web mode that changes it.
    EXPECT_EQ(StorageMode, 2);
    EXPECT_TRUE(Modes.IsLocalFlow());
    EXPECT_EQ(View.Page, kLogOnPage);
    EXPECT_EQ(View.Checked, smNetwork);
    EXPECT_EQ(View.ServiceCaption, kNetworkServiceCaption);
    EXPECT_TRUE(View.CentreCaption.isEmpty());
    EXPECT_EQ(View.IdentityPage, kParticipantsPage);
    // Ordered by last name, as the users cache.
    EXPECT_EQ(View.Participants, (QStringList{QStringLiteral("Иванов Иван, 1990 г.р."), QStringLiteral("Петров Пётр, 1990 г.р.")}));
    // The lists run in parallel: participant 1 in the view is entry 1 here. A different order in
    // one of them would log on the wrong person.
    EXPECT_EQ(UserPIDCache, (QStringList{QStringLiteral("PID-I"), QStringLiteral("PID-P")}));
    EXPECT_EQ(UserGroupCache, (QStringList{QStringLiteral("G1"), QStringLiteral("G2")}));
    // Nobody is chosen beforehand, so a log-on without a choice goes by the typed login.
    EXPECT_EQ(View.Participant, -1);
    // The local list stays until someone logs on; Launch waits for the tests page.
    EXPECT_EQ(View.RowNames(), QStringList{QStringLiteral("Локальный тест")});
    EXPECT_FALSE(Modes.CanLaunch());
    EXPECT_TRUE(dmDB.UsersDataSet->Active());
    EXPECT_EQ(dmDB.UsersDataSet->RecordCount(), 2);
    EXPECT_TRUE(dmDB.SessionsDataSet->Active());
    EXPECT_EQ(dmDB.SessionsDataSet->TableName(), SessionsTableName);
}

TEST_P(NetworkMode, LogOnByParticipantListsTheTestsOfTheirGroup)
{
    Switch();
    View.Participant = 1; // Петров
    View.Password = QStringLiteral("secret2");
    ASSERT_TRUE(Modes.LogOn());
    EXPECT_EQ(View.Page, kTestsPage);
    EXPECT_EQ(Modes.CurrentUser()->PID, QStringLiteral("PID-P"));
    EXPECT_EQ(Modes.CurrentUser()->LastName, QStringLiteral("Петров"));
    EXPECT_EQ(Modes.CurrentUser()->GroupID, QStringLiteral("G2"));
    EXPECT_EQ(CurrentAccessAccount().Login, QStringLiteral("petrov"));
    // Two of the four tests: the open one and the one allowed to G2. Both sides are sorted, as the
    // order of the rows is not what this case is about.
    EXPECT_EQ(View.RowNames(), Sorted({QStringLiteral("Для всех"), QStringLiteral("Для G2")}));
    // Column 0 holds the query's record number from 1.
    for (const TTestGridRow &row : View.Rows) {
        // Keys start at 1 and MoveTo() counts from 0, so key 1 is record 0. Reading the name back
        // from that record proves that a row leads to its own test.
        ASSERT_TRUE(dmDB.TestsDataSet->MoveTo(row.Key - 1));
        EXPECT_EQ(GetFieldString(dmDB.TestsDataSet.get(), QStringLiteral("TestName"), QString()), row.Name);
    }
    EXPECT_EQ(View.TestCount, 2);
    // The cache holds all four registered tests, while the list above it shows the two this person
    // may take.
    EXPECT_EQ(TestTIDCache.size(), 4);
    EXPECT_TRUE(Modes.CanLaunch());
}

TEST_P(NetworkMode, LogOnByLoginIgnoresTheBlanksAroundWhatWasTyped)
{
    Switch();
    // Blanks are put around both the login and the password, so trimming just one of them would
    // fail the log-on.
    View.Login = QStringLiteral("  ivanov ");
    View.Password = QStringLiteral(" secret1  ");
    ASSERT_TRUE(Modes.LogOn());
    EXPECT_EQ(Modes.CurrentUser()->PID, QStringLiteral("PID-I"));
    EXPECT_EQ(View.RowNames(), Sorted({QStringLiteral("Для всех"), QStringLiteral("Для G1")}));
}

TEST_P(NetworkMode, AWrongPasswordForTheParticipantStillTriesTheTypedLogin)
{
    Switch();
    // secret1 is not the password of Петров, so the choice in the list fails and the typed login
    // decides. The web mode behaves differently: there a wrong password for the chosen participant
    // ends the attempt.
    View.Participant = 1; // Петров, with Иванов's credentials typed
    View.Login = QStringLiteral("ivanov");
    View.Password = QStringLiteral("secret1");
    ASSERT_TRUE(Modes.LogOn());
    EXPECT_EQ(Modes.CurrentUser()->PID, QStringLiteral("PID-I"));

    // With an empty login the log-on fails and the fields are cleared, without a message.
    Switch();
    // Forgets what was recorded up to here, so that the count of warnings below covers the failed
    // log-on alone.
    Hooks.Events.clear();
    // The login is not set here: it must have been emptied since the first log-on. If "ivanov"
    // were still in the field, secret1 would match it and the log-on would succeed.
    View.Participant = 1;
    View.Password = QStringLiteral("secret1");
    EXPECT_FALSE(Modes.LogOn());
    EXPECT_EQ(View.Participant, -1);
    EXPECT_TRUE(View.Login.isEmpty());
    EXPECT_TRUE(View.Password.isEmpty());
    EXPECT_EQ(View.Page, kLogOnPage);
    EXPECT_EQ(Hooks.Count(QStringLiteral("warning")), 0);
}

TEST_P(NetworkMode, AFailedSwitchFromTheLocalModeKeepsEverything)
{
    BreakDescriptor();
    // A copy taken before the attempt, so that the comparison afterwards shows the grid was
    // neither emptied nor refilled with other rows.
    const auto rows = View.Rows;
    // The check mark moves with the click, before the switch is tried. Setting it here makes the
    // later check meaningful: the failed switch has to move it back.
    View.Checked = smNetwork;
    EXPECT_FALSE(Modes.ModeNetwork());
    EXPECT_EQ(Hooks.Count(QStringLiteral("warning")), 1);
    EXPECT_EQ(Modes.ServiceMode(), smLocal);
    EXPECT_EQ(StorageMode, 0);
    EXPECT_TRUE(Modes.IsLocalFlow());
    EXPECT_EQ(View.Checked, smLocal);
    EXPECT_EQ(View.Page, kTestsPage);
    EXPECT_EQ(View.Rows, rows);
    // Whatever the attempt had begun to set up for the database must be gone again, or the program
    // would be in the local mode with network objects around.
    EXPECT_FALSE(dmDB.DataObjectsCreated);
    EXPECT_EQ(Modes.CurrentUser()->PID, kPerson);
}

TEST_P(NetworkMode, ADamagedDescriptorIsShownAndTheModeStays)
{
    WriteFileBytes(Folder.Path(QStringLiteral("Storage.dat")), QByteArray("Quorvina Storage") + QByteArray(24, '\x33'));
    View.Checked = smNetwork;
    EXPECT_FALSE(Modes.ModeNetwork());
    // Comparing the whole list checks both the text and that exactly one warning was shown.
    EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), QStringList{QStringLiteral("Invalid file format")});
    EXPECT_EQ(Modes.ServiceMode(), smLocal);
    EXPECT_EQ(StorageMode, 0);
    EXPECT_EQ(View.Checked, smLocal);
    // The busy state has to end on the failing path too, otherwise the view would stay blocked
    // after the message.
    EXPECT_FALSE(View.IsBusy);
}

TEST_P(NetworkMode, AFailedSwitchInTheNetworkModeKeepsTheConnectionAndItsDataSets)
{
    Switch();
    View.Participant = 0;
    View.Password = QStringLiteral("secret1");
    ASSERT_TRUE(Modes.LogOn());
    const auto rows = View.Rows;
    // The connection's name serves as its identity: comparing it later tells the former connection
    // from a new one opened in its place.
    const QString connection = dmDB.DBConnection->Name();

    BreakDescriptor();
    EXPECT_FALSE(Modes.ModeNetwork());
    EXPECT_EQ(Modes.ServiceMode(), smNetwork);
    EXPECT_EQ(StorageMode, 2);
    EXPECT_EQ(View.Checked, smNetwork);
    EXPECT_EQ(View.Page, kTestsPage);
    EXPECT_EQ(View.Rows, rows);
    // The same connection, still open, with its data sets as they were.
    ASSERT_TRUE(dmDB.DataObjectsCreated);
    EXPECT_EQ(dmDB.DBConnection->Name(), connection);
    EXPECT_TRUE(dmDB.DBConnection->Connected());
    // Still the two tests of the person logged on, so the query opened at log-on has survived the
    // failed attempt.
    EXPECT_EQ(dmDB.TestsDataSet->RecordCount(), 2);
    QStringList names;
    // A flag saying "connected" could be stale. Filling a list from the users table shows that the
    // storage can still be read.
    FillLookupList(names, UsersTableName, QStringLiteral("PID"), QStringLiteral("LastName"));
    EXPECT_EQ(names.size(), 2);
    EXPECT_EQ(Modes.CurrentUser()->PID, QStringLiteral("PID-I"));
}

TEST_P(NetworkMode, ATableThatFailsAfterTheSettingsWereReadPutsTheFormerSettingsBack)
{
    // The switch is made to fail half way: this row gives it settings to take over, and the
    // dropped table stops it afterwards. Without the row there would be no changed setting to put
    // back.
    Net.Exec(QStringLiteral("INSERT INTO Configuration (VerControl, DefaultUserPID) VALUES ('1', 'FROM-THE-TABLE')"));
    Net.Exec(QStringLiteral("DROP TABLE AccessAccounts"));
    const QString before = AppSettings.DefaultUserPID;
    // Guards the case itself: if both values were equal from the start, the later comparison would
    // prove nothing.
    ASSERT_NE(before, QStringLiteral("FROM-THE-TABLE"));
    View.Checked = smNetwork;
    EXPECT_FALSE(Modes.ModeNetwork());
    EXPECT_EQ(AppSettings.DefaultUserPID, before);
    EXPECT_EQ(StorageMode, 0);
    EXPECT_EQ(Modes.ServiceMode(), smLocal);
    EXPECT_EQ(View.Checked, smLocal);
    const QStringList warnings = Hooks.Texts(QStringLiteral("warning"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(AccessAccountsTableName));
}

TEST_P(NetworkMode, TheLocalModeAfterTheNetworkModeReadsTheDataFilesAgain)
{
    Net.Exec(QStringLiteral("INSERT INTO Configuration (VerControl, DefaultUserPID) VALUES ('1', 'FROM-THE-TABLE')"));
    Switch();
    EXPECT_EQ(AppSettings.DefaultUserPID, QStringLiteral("FROM-THE-TABLE"));
    // Meanwhile another test is registered in the data files.
    TAgentFolder::AddLocalTest(QStringLiteral("Новый тест"), QStringLiteral("L-2"), true);
    // Written to disk while the network mode is in force, because the return to the local mode
    // takes its tests from the files.
    ASSERT_TRUE(FileDataStorage.SaveTestAccounts());
    View.Checked = smLocal;
    ASSERT_TRUE(Modes.ModeLocal());
    EXPECT_EQ(StorageMode, 0);
    EXPECT_FALSE(dmDB.DataObjectsCreated);
    EXPECT_EQ(Modes.ServiceMode(), smLocal);
    EXPECT_EQ(View.Page, kTestsPage);
    EXPECT_EQ(View.RowNames(), Sorted({QStringLiteral("Локальный тест"), QStringLiteral("Новый тест")}));
    // The files are read a second time into the same storage, so the reading must replace the
    // former contents. If it added to them, the one local person would be counted twice.
    EXPECT_EQ(FileDataStorage.Users.Count(), 1);
    // The settings of the local store again, and the local person with her record.
    EXPECT_NE(AppSettings.DefaultUserPID, QStringLiteral("FROM-THE-TABLE"));
    EXPECT_EQ(Modes.CurrentUser()->PID, kPerson);
    EXPECT_EQ(Modes.CurrentUser()->SexID, 2);
    EXPECT_EQ(UserPIDCache, QStringList{kPerson});
}

TEST_P(NetworkMode, NoModeLogOnOrRefreshStartsWhileASwitchLetsMessagesRun)
{
    int tries = 0;
    // These start as true and the busy flag as false, the opposite of what is expected. A hook
    // that did not run would therefore fail the case instead of passing it by default.
    bool nestedLocal = true, nestedLogOn = true, nestedNetwork = true, busyMeanwhile = false;
    // The hook stands for a user who clicks while the switch is letting pending messages run. It
    // calls the mode object from inside its own unfinished call.
    Hooks.OnMessages = [&] {
        // Acts on the first call alone. Later message runs, including those a nested call might
        // cause, return at once, so the recorded results are not overwritten and the calls cannot
        // nest without end.
        if (tries++ > 0)
            return;
        busyMeanwhile = View.IsBusy && Modes.Busy();
        nestedLocal = Modes.ModeLocal();
        nestedNetwork = Modes.ModeNetwork();
        nestedLogOn = Modes.LogOn();
    };
    Switch();
    EXPECT_GT(tries, 0);
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_FALSE(nestedLocal);
    EXPECT_FALSE(nestedNetwork);
    EXPECT_FALSE(nestedLogOn);
    // The refused calls must leave the outer switch undisturbed: it reaches its mode and releases
    // the busy state at the end.
    EXPECT_EQ(Modes.ServiceMode(), smNetwork);
    EXPECT_FALSE(View.IsBusy);
    EXPECT_FALSE(Modes.Busy());
}

// The last argument names the runs after their backend instead of 0 and 1. GoogleTest needs these
// names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, NetworkMode, ::testing::Values(TBackend::SQLite, TBackend::MariaDB),
                         [](const auto &info) { return std::string(BackendName(info.param)); });

// ---------------------------------------------------------------------------------------
// Web mode

class WebMode : public ::testing::Test {
protected:
    TAgentFolder Folder;
    TUiHooksRecorder Hooks;
    TFakeAgentView View;
    TAgentModes Modes{View};
    TWebCentres Centres;
    // Zero means that no timeout has been saved yet. GoogleTest calls TearDown() even when SetUp()
    // ended early, and the test for zero there keeps it from writing 0 into the shared setting.
    int savedConnect = 0;

    void SetUp() override
    {
        QUORVINA_START_WEB_CENTRES(Centres);
        savedConnect = dmInet.ConnectTimeoutMs;
        // Bounds the wait for a connection to 3 seconds during these cases. The value belongs to
        // the whole program, hence the saving and restoring.
        dmInet.ConnectTimeoutMs = 3000;
        // A local person whose name the users cache gives for the participant P2.
        TAgentFolder::AddLocalTest(QStringLiteral("Локальный тест"), QStringLiteral("L-1"), true);
        TAgentFolder::AddLocalPerson(QStringLiteral("P2"), QStringLiteral("Борисов"), QStringLiteral("Борис"), 1,
                                     TDateTime::EncodeDate(1990, 5, 1));
        TAgentFolder::AddLocalPerson(kPerson, QStringLiteral("Соколова"), QStringLiteral("Анна"), 2, TDateTime::EncodeDate(1998, 3, 14));
        TAgentFolder::SaveLocalStorage();
        TAgentFolder::SetOption(QStringLiteral("AgentPID"), kPerson);
        // Both centres get the same rows, each in its own text mode, so one set of expectations
        // serves for both.
        for (int mode = 0; mode < 2; ++mode) {
            // Turns a text into a complete SQL literal for the centre's text mode. That is why the
            // places %1 to %4 below have no quotes around them, unlike the plain values.
            const auto b = [mode](const char *text) { return TWebCentres::Bytes(QString::fromUtf8(text), mode); };
            // The rows cover the special cases: P2 and P5 have no name and P3 an empty one, P3 and
            // P4 share a login, W3 is allowed to G10 and G2 but not to G1, and W4 is limited
            // without any group allowed.
            const QStringList statements = {
                QStringLiteral("INSERT INTO serviceconfig (ActiveService, ServiceName) VALUES (1, 'centre')"),
                QStringLiteral("INSERT INTO accessaccounts (UserPID, UserLogin, UserPassword, UserGroupID, FullUserName) VALUES "
                               "('P1', 'anna', 'pw1', 'G1', %1), ('P2', 'boris', 'pw2', 'G2', NULL), "
                               "('P3', 'twin', 'first', 'G1', ''), ('P4', 'twin', 'second', 'G2', %2), "
                               "('P5', 'ghost', 'x', 'G3', NULL)")
                    .arg(b("Анна Смирнова"), b("Близнец")),
                QStringLiteral("INSERT INTO testaccounts (TestAccountID, TID, TestName, RestrictedByUserGroup, TestData) VALUES "
                               "(11, 'W1', %1, 0, X'00FF'), (12, 'W2', %2, 1, X'00FF'), (13, 'W3', %3, 1, NULL), "
                               "(14, 'W4', %4, 1, NULL)")
                    .arg(b("Открытый"), b("Для G1"), b("Для G10 и G2"), b("Закрытый")),
                QStringLiteral("INSERT INTO GroupRestrictions (TID, GroupID) VALUES ('W2', 'G1'), ('W3', 'G10'), ('W3', 'G2')"),
            };
            for (const QString &sql : statements) {
                QString error;
                ASSERT_TRUE(Centres.Exec(mode, sql, &error)) << sql.toStdString() << ": " << error.toStdString();
            }
        }
        const auto c0 = Centres.Centre(0, QStringLiteral("Центр 1251"));
        const auto c1 = Centres.Centre(1, QStringLiteral("Центр UTF-8"));
        TAgentFolder::WriteCentres({c0.get(), c1.get()});
        Modes.Create();
        // The position in this list is the number the cases pass to ModeWeb(): 0 for the 1251
        // centre, 1 for the UTF-8 one.
        ASSERT_EQ(WebCenters.Count(), 2);
    }

    void TearDown() override
    {
        if (savedConnect)
            dmInet.ConnectTimeoutMs = savedConnect;
    }

    // Takes the centre's index in WebCenters. It also serves to return to the log-on page when
    // somebody is already logged on.
    void Switch(int centre)
    {
        View.Checked = smWeb;
        ASSERT_TRUE(Modes.ModeWeb(centre)) << Hooks.Texts(QStringLiteral("warning")).join('|').toStdString();
    }
};

TEST_F(WebMode, TheSwitchListsTheParticipantsWithoutTheirPasswords)
{
    for (int centre = 0; centre < 2; ++centre) {
        SCOPED_TRACE(centre);
        Switch(centre);
        EXPECT_EQ(Modes.ServiceMode(), smWeb);
        EXPECT_EQ(Modes.CurrentCenter(), centre);
        EXPECT_FALSE(Modes.IsLocalFlow());
        EXPECT_EQ(View.Page, kLogOnPage);
        EXPECT_EQ(View.Checked, smWeb);
        EXPECT_EQ(View.IdentityPage, kParticipantsPage);
        EXPECT_EQ(View.ServiceCaption, kWebServiceCaption);
        EXPECT_EQ(View.CentreCaption, WebCenters.Items(centre)->Name);
        // FullUserName; else the users cache's name for the PID; else nothing.
        EXPECT_EQ(View.Participants, (QStringList{QStringLiteral("Анна Смирнова"), QStringLiteral("Борисов Борис, 1990 г.р."), QString(),
                                                  QStringLiteral("Близнец"), QString()}));
        // One entry for each account, with the nameless ones kept. Dropping them would shift the
        // later entries against the list in the view, and a choice there would mean another
        // person.
        ASSERT_EQ(Modes.WebParticipants().size(), 5u);
        EXPECT_EQ(Modes.WebParticipants()[0].UserPID, QStringLiteral("P1"));
        EXPECT_EQ(Modes.WebParticipants()[0].UserLogin, QStringLiteral("anna"));
        EXPECT_EQ(Modes.WebParticipants()[0].UserGroupID, QStringLiteral("G1"));
        // The list held by the program carries no passwords, so a log-on cannot be decided by
        // comparing with it.
        for (const TWebParticipantItem &p : Modes.WebParticipants())
            EXPECT_TRUE(p.UserPassword.isEmpty());
        EXPECT_EQ(View.RowNames(), QStringList{QStringLiteral("Локальный тест")});
        EXPECT_FALSE(Modes.CanLaunch());
    }
}

TEST_F(WebMode, LogOnBySelectedParticipantListsWhatTheirGroupMayTake)
{
    for (int centre = 0; centre < 2; ++centre) {
        SCOPED_TRACE(centre);
        Switch(centre);
        View.Participant = 0; // P1 of group G1
        View.Password = QStringLiteral("  pw1 ");
        ASSERT_TRUE(Modes.LogOn());
        EXPECT_EQ(View.Page, kTestsPage);
        // Only the participant: nothing of the local person carries over.
        EXPECT_EQ(Modes.CurrentUser()->PID, QStringLiteral("P1"));
        EXPECT_EQ(Modes.CurrentUser()->GroupID, QStringLiteral("G1"));
        // The participant has neither sex nor last name in this record, while the local person has
        // both. A value left over from her would let the launch checks judge the wrong person.
        EXPECT_EQ(Modes.CurrentUser()->SexID, 0);
        EXPECT_TRUE(Modes.CurrentUser()->LastName.isEmpty());
        EXPECT_EQ(CurrentAccessAccount().Login, QStringLiteral("anna"));
        EXPECT_EQ(CurrentAccessAccount().PID, QStringLiteral("P1"));
        // "G1" is no word of "G10;G2".
        EXPECT_EQ(View.Rows, (std::vector<TTestGridRow>{{11, QStringLiteral("Открытый")}, {12, QStringLiteral("Для G1")}}));
        EXPECT_EQ(View.TestCount, 2);

        Switch(centre);
        View.Participant = 1; // P2 of group G2
        View.Password = QStringLiteral("pw2");
        ASSERT_TRUE(Modes.LogOn());
        // The keys are the TestAccountID values from the centre's table, 11 and 13, not record
        // numbers from 1 as in the network mode. The gap at 12 is the test allowed to G1 alone.
        EXPECT_EQ(View.Rows, (std::vector<TTestGridRow>{{11, QStringLiteral("Открытый")}, {13, QStringLiteral("Для G10 и G2")}}));
    }
}

// A chosen participant settles who is meant: the typed login is not tried after a wrong password,
// though "boris" with "pw2" would be right by itself. What was typed stays in the fields, where
// the network mode clears them.
TEST_F(WebMode, ASelectedParticipantWithAWrongPasswordLogsNobodyOn)
{
    Switch(1);
    View.Participant = 0;
    View.Login = QStringLiteral("boris");
    View.Password = QStringLiteral("pw2"); // right for the login, wrong for the participant
    EXPECT_FALSE(Modes.LogOn());
    EXPECT_EQ(View.Page, kLogOnPage);
    EXPECT_EQ(View.Login, QStringLiteral("boris"));
    EXPECT_EQ(View.Password, QStringLiteral("pw2"));
    EXPECT_EQ(View.Participant, 0);
    // The person from before the switch stays current until a log-on succeeds.
    EXPECT_EQ(Modes.CurrentUser()->PID, kPerson);
    EXPECT_EQ(Hooks.Count(QStringLiteral("warning")), 0);
}

TEST_F(WebMode, OfTwoParticipantsWithOneLoginTheFirstWhosePasswordMatchesLogsOn)
{
    // A null PID means that the log-on must fail. "twin" with "second" has to pass over P3, whose
    // login fits but whose password does not, and reach P4. Blanks around the values are ignored,
    // but letter case counts, and an empty password matches nobody.
    const struct {
        const char *Login, *Password, *PID;
    } cases[] = {
        {"twin", "second", "P4"}, {"twin", "first", "P3"}, {" twin ", " first ", "P3"},
        {"Twin", "first", nullptr}, {"twin", "First", nullptr}, {"twin", "", nullptr}, {"", "", nullptr},
    };
    for (int centre = 0; centre < 2; ++centre)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::to_string(centre) + " " + c.Login + "/" + c.Password);
            // Switching again before each attempt gives it the log-on page, whatever the one
            // before it led to.
            Switch(centre);
            View.Login = QString::fromUtf8(c.Login);
            View.Password = QString::fromUtf8(c.Password);
            EXPECT_EQ(Modes.LogOn(), c.PID != nullptr);
            if (c.PID) {
                EXPECT_EQ(Modes.CurrentUser()->PID, QString::fromLatin1(c.PID));
            }
        }
}

TEST_F(WebMode, AnInactiveServiceListsNobodyAndLogsNobodyOn)
{
    // Switched off at the second centre alone. The connection still succeeds, so the switch does
    // too; it is the list of participants that comes back empty.
    ASSERT_TRUE(Centres.Exec(1, QStringLiteral("UPDATE serviceconfig SET ActiveService = 0")));
    Switch(1);
    EXPECT_TRUE(View.Participants.isEmpty());
    EXPECT_TRUE(Modes.WebParticipants().empty());
    // The right login and password of an existing account, so the refusal can come only from the
    // inactive service.
    View.Login = QStringLiteral("anna");
    View.Password = QStringLiteral("pw1");
    EXPECT_FALSE(Modes.LogOn());
    EXPECT_EQ(View.Page, kLogOnPage);
}

TEST_F(WebMode, ACentreWithoutTheParticipantListAsksForTheLogin)
{
    // Set before the switch, which chooses the page for identifying the person.
    WebCenters.Items(1)->ShowParticipantList = false;
    Switch(1);
    EXPECT_EQ(View.IdentityPage, kLoginPage);
}

TEST_F(WebMode, AFailedConnectKeepsTheModeGridPageAndCheck)
{
    // A copy of the working second centre with just the database name changed. It becomes entry 2
    // of the list, and connecting to it fails.
    auto broken = Centres.Centre(1, QStringLiteral("Закрытый центр"));
    broken->DatabaseName = QStringLiteral("quorvina_no_such_database");
    WebCenters.Add()->Assign(broken.get());
    const auto localRows = View.Rows;

    View.Checked = smWeb;
    EXPECT_FALSE(Modes.ModeWeb(2));
    EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), QStringList{WebConnectFailedMessage()});
    EXPECT_EQ(Modes.ServiceMode(), smLocal);
    EXPECT_TRUE(Modes.IsLocalFlow());
    EXPECT_EQ(Modes.CurrentCenter(), -1);
    EXPECT_EQ(View.Checked, smLocal);
    EXPECT_EQ(View.Page, kTestsPage);
    EXPECT_EQ(View.Rows, localRows);

    // In the web mode, logged on at the second centre.
    Switch(1);
    View.Login = QStringLiteral("anna");
    View.Password = QStringLiteral("pw1");
    ASSERT_TRUE(Modes.LogOn());
    const auto webRows = View.Rows;
    // The same failure again, now with somebody logged on at centre 1: mode, centre, page and rows
    // must be those of that log-on, not those of the local mode.
    EXPECT_FALSE(Modes.ModeWeb(2));
    EXPECT_EQ(Modes.ServiceMode(), smWeb);
    EXPECT_FALSE(Modes.IsLocalFlow());
    EXPECT_EQ(Modes.CurrentCenter(), 1);
    EXPECT_EQ(View.Checked, smWeb);
    EXPECT_EQ(View.Page, kTestsPage);
    EXPECT_EQ(View.Rows, webRows);
}

TEST_F(WebMode, TheCurrentCentreIsFoundAgainWhenTheCentresAreReloaded)
{
    Switch(1);
    EXPECT_EQ(Modes.CurrentCenterItem()->Name, QStringLiteral("Центр UTF-8"));
    // The list read again with another centre in front of it.
    const auto c0 = Centres.Centre(0, QStringLiteral("Центр 1251"));
    const auto c1 = Centres.Centre(1, QStringLiteral("Центр UTF-8"));
    auto extra = Centres.Centre(0, QStringLiteral("Новый центр"));
    // The new centre is built from the same data as centre 0; another host makes it differ in more
    // than its name.
    extra->Host2 = QStringLiteral("new.invalid");
    TAgentFolder::WriteCentres({extra.get(), c0.get(), c1.get()});
    // The list is replaced first and the mode object told afterwards, because it looks for its
    // centre in the new list. The centre moves from index 1 to 2; keeping the old number would
    // silently point to the 1251 centre.
    LoadSettings();
    Modes.WebCentersReloaded();
    EXPECT_EQ(Modes.CurrentCenter(), 2);
    ASSERT_NE(Modes.CurrentCenterItem(), nullptr);
    EXPECT_EQ(Modes.CurrentCenterItem()->Name, QStringLiteral("Центр UTF-8"));
    // Gone from the list: no centre.
    TAgentFolder::WriteCentres({extra.get(), c0.get()});
    LoadSettings();
    Modes.WebCentersReloaded();
    EXPECT_EQ(Modes.CurrentCenter(), -1);
    EXPECT_EQ(Modes.CurrentCenterItem(), nullptr);
}

TEST_F(WebMode, LeavingForTheLocalModeKeepsTheCentreConnected)
{
    Switch(0);
    View.Checked = smLocal;
    ASSERT_TRUE(Modes.ModeLocal());
    // Leaving the web mode does not drop the connection to the centre; Close() at the end of the
    // case does.
    EXPECT_TRUE(dmMySQL.IsWebTestingConnected());
    EXPECT_TRUE(Modes.IsLocalFlow());
    EXPECT_EQ(View.RowNames(), QStringList{QStringLiteral("Локальный тест")});
    EXPECT_EQ(Modes.CurrentUser()->SexID, 2);
    Modes.Close();
    EXPECT_FALSE(dmMySQL.IsWebTestingConnected());
}

} // namespace

namespace {

// All three modes in one run: a shared SQLite database beside the centres.
class AllModes : public WebMode {
protected:
    TNetworkDatabase Net;

    // The shared database and its descriptor come first, because the inherited SetUp() calls
    // Modes.Create(), and the network mode has to be on offer from then on.
    void SetUp() override
    {
        QUORVINA_CREATE_SCRATCH_DATABASE(Net.Db, TBackend::SQLite, Folder.Path(QStringLiteral("Data/shared.sqlite")), QString());
        Net.AddProfile(kProfile);
        Net.AddAccount(QStringLiteral("ivanov"), QStringLiteral("PID-I"), QStringLiteral("secret1"), kProfile);
        Net.AddUser(QStringLiteral("PID-I"), QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("G1"));
        Net.AddTest(QStringLiteral("T1"), QStringLiteral("Сетевой тест"), 0);
        Folder.WriteDescriptor(Net.Db.ConnectionString);
        WebMode::SetUp();
    }
};

TEST_F(AllModes, LocalNetworkWebAndBack)
{
    ASSERT_TRUE(Modes.NetworkModeAvailable());
    View.Checked = smNetwork;
    ASSERT_TRUE(Modes.ModeNetwork());
    View.Login = QStringLiteral("ivanov");
    View.Password = QStringLiteral("secret1");
    ASSERT_TRUE(Modes.LogOn());
    EXPECT_EQ(View.RowNames(), QStringList{QStringLiteral("Сетевой тест")});
    EXPECT_EQ(Modes.CurrentUser()->LastName, QStringLiteral("Иванов"));

    // The web mode from the network mode: the participants' names come from the network's
    // users cache; the network's storage stays in force behind it.
    Switch(1);
    // The web mode does not take over the storage: the shared database stays open behind it, and
    // IsLocalFlow() alone tells the two situations apart.
    EXPECT_EQ(StorageMode, 2);
    EXPECT_FALSE(Modes.IsLocalFlow());
    EXPECT_EQ(View.Participants.value(1), QString()); // P2 is no user of the shared database
    View.Participant = 0;
    View.Password = QStringLiteral("pw1");
    ASSERT_TRUE(Modes.LogOn());
    EXPECT_EQ(View.RowNames(), Sorted({QStringLiteral("Открытый"), QStringLiteral("Для G1")}));
    // Иванов from the network mode must not show through in the web participant's record.
    EXPECT_TRUE(Modes.CurrentUser()->LastName.isEmpty());

    // Back to the network mode, then to the local one.
    View.Checked = smNetwork;
    ASSERT_TRUE(Modes.ModeNetwork());
    EXPECT_EQ(Modes.ServiceMode(), smNetwork);
    EXPECT_TRUE(Modes.IsLocalFlow());
    // Coming back does not restore the earlier log-on: the person has to identify themselves
    // again.
    EXPECT_EQ(View.Page, kLogOnPage);
    View.Checked = smLocal;
    ASSERT_TRUE(Modes.ModeLocal());
    EXPECT_EQ(StorageMode, 0);
    // The two connections are treated differently on the way to the local mode: the shared
    // database is closed, while the centre stays connected.
    EXPECT_FALSE(dmDB.DataObjectsCreated);
    EXPECT_TRUE(dmMySQL.IsWebTestingConnected());
    EXPECT_EQ(View.RowNames(), QStringList{QStringLiteral("Локальный тест")});
    EXPECT_EQ(Modes.CurrentUser()->PID, kPerson);
    EXPECT_EQ(Modes.CurrentUser()->SexID, 2);
    EXPECT_EQ(View.Checked, smLocal);
    // Checked last, so it covers the whole round: not one of the switches or log-ons may have
    // shown a warning.
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty()) << Hooks.Texts(QStringLiteral("warning")).join('|').toStdString();
}

} // namespace
