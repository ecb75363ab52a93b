// quorvina-demo: lays out an application folder in which the agent runs on its own, in the
// local mode, with the demo tests.
//
//   quorvina-demo layout FOLDER [--tests-from DIR]
//
// Makes the folders the agent needs ("Data/Tests", "Data/Exchange", "Data/Photo",
// "Reports/Templates", the three "Multimedia" folders), copies the tests of DIR that
// "Data/Tests" lacks (a ".test" file with its ".files" folder), and writes the data files
// through the storage's own writers: the default access data of a new installation, a demo
// group with the tested person (sex and birth date given, so the launch checks see a real
// age) and a few peers for the sociometric demo, and every test of "Data/Tests" registered
// and offered for testing. The agent's setting AgentPID names the demo person, in the
// registry store the environment names ($QUORVINA_REGISTRY_DIR).
//
// What is there already is kept: records are added only when missing, a registered test
// is only refreshed from its file. Unreadable or damaged data files stop the command
// before it writes anything (the storage's reader keeps a copy of a damaged file beside it).
//
// The initial password of the default access account is written to FOLDER/initial-password
// (readable by its owner only) when that file does not exist: the value of
// $QUORVINA_INITIAL_PASSWORD, else a random one. The agent takes it with
// --initial-password-file. Nothing secret is printed.
//
// Exit codes: 0 done, 1 failed (the reason on standard error), 2 wrong command line.

#include "foundation/NVErrors.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UProductInfo.h"
#include "platform/NVRegistry.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVTest.h"
#include "testmodel/QVTestAccount.h"
#include "testmodel/uFileDataStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using namespace quorvina;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

const QString kPasswordFileName = QStringLiteral("initial-password");

void Err(const QString &text) { std::fputs(qUtf8Printable(QStringLiteral("quorvina-demo: ") + text + QLatin1Char('\n')), stderr); }
void Out(const QString &text) { std::fputs(qUtf8Printable(QStringLiteral("quorvina-demo: ") + text + QLatin1Char('\n')), stdout); }

int Usage(const QString &problem)
{
    if (!problem.isEmpty())
        Err(problem);
    std::fputs(qUtf8Printable(QStringLiteral(
                   "Использование:\n"
                   "  quorvina-demo layout КАТАЛОГ [--tests-from КАТАЛОГ_ТЕСТОВ]\n"
                   "      готовит каталог программы для работы в локальном режиме с демонстрационными\n"
                   "      тестами: каталоги, файлы данных, тестируемый и его группа, регистрация\n"
                   "      тестов; пароль учетной записи по умолчанию записывается в КАТАЛОГ/initial-password\n"
                   "      (если файла еще нет). Хранилище настроек: $QUORVINA_REGISTRY_DIR.\n")),
               stderr);
    return ExitUsage;
}

// The demo group and its people. PIDs are record identifiers of kind 0 with the demo
// installation's machine part.
const QString kDemoGroupID = QStringLiteral("1-241110140000-DEMO00000001");
const QString kDemoGroupName = QStringLiteral("Демонстрационная группа");

struct TDemoPerson {
    const char *PID;
    const char *LastName;
    const char *FirstName;
    const char *MiddleName;
    std::uint8_t Sex; // 1 male, 2 female
    int Year, Month, Day;
};

// The first is the tested person of the demo.
constexpr TDemoPerson kDemoPeople[] = {
    {"0-241110140001-DEMO00000001", "Соколова", "Анна", "Сергеевна", 2, 1998, 3, 14},
    {"0-241110140002-DEMO00000001", "Белов", "Илья", "Андреевич", 1, 1997, 11, 2},
    {"0-241110140003-DEMO00000001", "Кузнецова", "Мария", "Олеговна", 2, 1999, 6, 21},
    {"0-241110140004-DEMO00000001", "Орлов", "Дмитрий", "Павлович", 1, 1998, 1, 30},
    {"0-241110140005-DEMO00000001", "Лебедева", "Ольга", "Игоревна", 2, 1996, 9, 8},
};

bool MakeFolders(const QString &root)
{
    const QStringList folders = {TestsFolderName, ExchangeFolder, PhotoFolder,  ReportsFolder,
                                 ReportTemplatesFolder, VideoFolder, AudioFolder, ImageFolder};
    for (const QString &f : folders)
        if (!QDir().mkpath(root + f)) {
            Err(QStringLiteral("не удалось создать каталог %1").arg(root + f));
            return false;
        }
    return true;
}

bool CopyTree(const QString &from, const QString &to)
{
    if (QFileInfo(from).isDir()) {
        if (!QDir().mkpath(to))
            return false;
        const QStringList entries = QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString &e : entries)
            if (!CopyTree(from + QLatin1Char('/') + e, to + QLatin1Char('/') + e))
                return false;
        return true;
    }
    if (QFileInfo(from).isSymLink())
        return true; // a link is not copied
    return QFile::copy(from, to);
}

// Copies each test of the source folder that the tests folder lacks, with its ".files".
bool CopyMissingTests(const QString &source, const QString &target)
{
    const QString from = QDir(source).absolutePath();
    if (from == QDir(target).absolutePath())
        return true;
    if (!QFileInfo(from).isDir()) {
        Err(QStringLiteral("нет каталога тестов %1").arg(from));
        return false;
    }
    const QStringList tests = QDir(from).entryList({QStringLiteral("*.test")}, QDir::Files);
    for (const QString &name : tests) {
        const QString dest = target + name;
        if (QFileInfo::exists(dest))
            continue;
        const QString media = QFileInfo(name).completeBaseName() + QStringLiteral(".files");
        // The media first, so a test never stands without them.
        if (QFileInfo(from + QLatin1Char('/') + media).isDir() && !QFileInfo::exists(target + media)
            && !CopyTree(from + QLatin1Char('/') + media, target + media)) {
            Err(QStringLiteral("не удалось скопировать %1").arg(from + QLatin1Char('/') + media));
            return false;
        }
        if (!QFile::copy(from + QLatin1Char('/') + name, dest)) {
            Err(QStringLiteral("не удалось скопировать %1").arg(from + QLatin1Char('/') + name));
            return false;
        }
    }
    return true;
}

// The initial password file, made only when missing: created exclusively with mode 0600,
// so no other user can read it even for a moment.
bool WritePasswordFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    QString password = qEnvironmentVariable(qPrintable(kInitialPasswordVariable));
    if (password.isEmpty()) {
        static const QString alphabet = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
        QRandomGenerator *random = QRandomGenerator::system();
        for (int i = 0; i < 16; ++i)
            password += alphabet[int(random->bounded(quint32(alphabet.size())))];
    }
    const QByteArray bytes = password.toUtf8() + '\n';
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        Err(QStringLiteral("не удалось создать файл %1").arg(path));
        return false;
    }
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        QFile::remove(path);
        Err(QStringLiteral("не удалось записать файл %1").arg(path));
    }
    return ok;
}

bool AddDemoPeople()
{
    if (!UserGroupIdList.contains(kDemoGroupID)) {
        auto group = std::make_unique<TUserGroupAccount>();
        group->GroupID = kDemoGroupID;
        group->Name = kDemoGroupName;
        group->DisplayName = kDemoGroupName;
        group->Demo = true;
        UserGroupList.Add(kDemoGroupName, std::move(group));
        RebuildGroupIdList();
        if (!FileDataStorage.SaveUserGroups())
            return false;
    }
    bool added = false;
    for (const TDemoPerson &p : kDemoPeople) {
        const QString pid = QString::fromLatin1(p.PID);
        bool present = false;
        for (int i = 0; i < FileDataStorage.Users.Count() && !present; ++i)
            present = FileDataStorage.Users.Items(i)->PID == pid;
        if (present)
            continue;
        TUser *u = FileDataStorage.Users.Add();
        u->PID = pid;
        u->IsUsing = true;
        u->LastName = QString::fromUtf8(p.LastName);
        u->FirstName = QString::fromUtf8(p.FirstName);
        u->MiddleName = QString::fromUtf8(p.MiddleName);
        u->SexID = p.Sex;
        u->Birthday = TDateTime::EncodeDate(p.Year, p.Month, p.Day);
        u->GroupID = kDemoGroupID;
        u->Demo = true;
        u->Photo->Exists = false;
        u->FullName = u->GetFullName();
        added = true;
    }
    return !added || FileDataStorage.SaveUsers();
}

// Registers every test of the tests folder that the catalogue lacks (offered for testing)
// and refreshes the entries of those it has.
bool RegisterTests(int &registered)
{
    registered = 0;
    const QString folder = TestsFolder();
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.test")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    TNVCollection<TTestAccount> &accounts = FileDataStorage.TestAccounts;
    bool changed = false;
    for (const QString &file : files) {
        TTest test;
        try {
            if (!test.LoadFromFile(file)) {
                Err(QStringLiteral("тест %1 не зарегистрирован").arg(file));
                continue;
            }
        } catch (const ENVError &e) {
            Err(QStringLiteral("тест %1 не прочитан: %2").arg(file, e.Message()));
            continue;
        }
        TTestAccount *entry = nullptr;
        for (int i = 0; i < accounts.Count() && !entry; ++i)
            if (accounts.Items(i)->TID == test.TID)
                entry = accounts.Items(i);
        if (entry) {
            entry->FileName = TestsFolderPathToRelative(file);
            entry->FillFromTest(&test);
        } else {
            new TTestAccount(&accounts, &test, file, QString(), true, 0);
        }
        changed = true;
        ++registered;
    }
    return !changed || FileDataStorage.SaveTestAccounts();
}

bool SetAgentPerson()
{
    const QString key = GetRegistryRoot() + QStringLiteral("\\Options");
    const QString name = QStringLiteral("AgentPID");
    try {
        TRegistry reg;
        if (reg.OpenKeyReadOnly(key) && reg.GetDataType(name) == TRegDataType::String && !reg.ReadString(name).isEmpty())
            return true; // chosen already
        TRegistry writer;
        if (!writer.OpenKey(key, true)) {
            Err(QStringLiteral("хранилище настроек недоступно для записи: %1").arg(RegistryStoreFile()));
            return false;
        }
        writer.WriteString(name, QString::fromLatin1(kDemoPeople[0].PID));
        return true;
    } catch (const ENVError &e) {
        Err(QStringLiteral("хранилище настроек: %1").arg(e.Message()));
        return false;
    }
}

int Layout(const QString &folder, const QString &testsFrom)
{
    const QString root = QDir(folder).absolutePath() + QLatin1Char('/');
    const QStringList appArguments = {QStringLiteral("quorvina-demo"), kAppFolderOption + QLatin1Char('=') + root};
    SetAgentProductIdentity();
    InitCommonDefs(appArguments);
    InitQVDef(appArguments);

    // The data files first: damaged or unreadable ones stop everything.
    try {
        FileDataStorage.LoadAll();
    } catch (const ENVError &e) {
        Err(QStringLiteral("файлы данных повреждены или недоступны, ничего не изменено:\n%1")
                .arg(QString(e.Message()).replace(QLatin1Char('\r'), QLatin1Char('\n'))));
        return ExitFailed;
    }
    if (!QDir().mkpath(root) || !MakeFolders(root))
        return ExitFailed;
    if (!testsFrom.isEmpty() && !CopyMissingTests(testsFrom, TestsFolder()))
        return ExitFailed;
    if (UserGroupList.Count() == 0 && FileDataStorage.Users.Count() == 0 && FileDataStorage.AccessProfiles.Count() == 0
        && FileDataStorage.AccessAccounts.Count() == 0)
        FileDataStorage.CreateDefaults();

    int registered = 0;
    if (!AddDemoPeople() || !RegisterTests(registered) || !SetAgentPerson())
        return ExitFailed;
    const QString passwordFile = root + kPasswordFileName;
    if (!WritePasswordFile(passwordFile))
        return ExitFailed;

    Out(QStringLiteral("каталог программы готов: %1 (тестов: %2)").arg(root).arg(registered));
    Out(QStringLiteral("пароль учетной записи по умолчанию: в файле %1").arg(passwordFile));
    DoneQVDef();
    DoneCommonDefs();
    return ExitOk;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return Usage(QString());
    if (args.first() != QLatin1String("layout"))
        return Usage(QStringLiteral("неизвестная команда «%1»").arg(args.first()));
    QString folder, testsFrom;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--tests-from") && i + 1 < args.size())
            testsFrom = args.at(++i);
        else if (a.startsWith(QLatin1String("--tests-from=")))
            testsFrom = a.mid(13);
        else if (a.startsWith(QLatin1String("--")) || !folder.isEmpty())
            return Usage(QStringLiteral("лишний аргумент «%1»").arg(a));
        else
            folder = a;
    }
    if (folder.isEmpty())
        return Usage(QStringLiteral("команде layout нужен каталог программы"));
    return Layout(folder, testsFrom);
}
