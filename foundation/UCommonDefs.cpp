/*
 * Holds the process-wide settings, caches and fixed names, and sets them up at start.
 * InitCommonDefs puts identifiers, caches and settings back to their defaults, works out the
 * application folder from the arguments, the environment or the executable's place, and then
 * fetches the installation identifier from the registry store. DoneCommonDefs empties the caches
 * again. The globals are plain variables without locking, and AppFolder is empty until
 * InitCommonDefs has run.
 */
#include "foundation/UCommonDefs.h"

#include "foundation/NVRandom.h"
#include "foundation/UCommonTypes.h"
#include "foundation/UProductInfo.h"
#include "platform/NVRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quorvina {

QString AppFolder;
// Placeholder of the same 12-character length as a real identifier; it stands until InitCommonDefs
// loads or makes one.
QString InstallationId = QStringLiteral("000000000000");
QString ProductMemberId = QStringLiteral("QVA0000X0000");
std::uint8_t DefaultRecordOrigin = 0;
std::int32_t ActionGroupCount = 0;
std::uint8_t StorageMode = 0;
std::uint8_t DatabaseKind = 0;
QString StorageConnectionString;
QString DefaultConnectionString;
TAppSettings AppSettings;
std::uint32_t OddItemBrushColor = 0xDDFFCC;

QStringList UserPIDCache;
QStringList UserNameCache;
QStringList UserGroupCache;
TOwnedStringList UserGroupList;
QStringList UserGroupIdList;

const QString ConfigurationTableName = QStringLiteral("Configuration");
const QString UserGroupsTableName = QStringLiteral("UserGroups");
const QString UsersTableName = QStringLiteral("Users");
const QString ActionsTableName = QStringLiteral("Actions");
const QString AccessProfilesTableName = QStringLiteral("AccessProfiles");
const QString AccessAccountsTableName = QStringLiteral("AccessAccounts");

// These folders are relative and have no trailing slash. AppFolder ends in one, so the two join
// directly: "/opt/App/" and "Data/Photo" give "/opt/App/Data/Photo".
const QString HelpFolder = QStringLiteral("Help");
const QString DataFolder = QStringLiteral("Data");
const QString ExchangeFolder = QStringLiteral("Data/Exchange");
const QString PhotoFolder = QStringLiteral("Data/Photo");
const QString VideoFolder = QStringLiteral("Multimedia/Video");
const QString AudioFolder = QStringLiteral("Multimedia/Audio");
const QString ImageFolder = QStringLiteral("Multimedia/Image");
const QString ReportsFolder = QStringLiteral("Reports");
const QString ReportTemplatesFolder = QStringLiteral("Reports/Templates");
const QString DirectFolder = QStringLiteral("Direct");
const QString DirectFilesFolder = QStringLiteral("Direct/Files");

const QStringList DecorThemeNames = {
    QStringLiteral("Произвольно выбранная"), QStringLiteral("Сила солнца"),       QStringLiteral("Пламя страсти"),
    QStringLiteral("Притяжение небес"),      QStringLiteral("Запах сирени"),      QStringLiteral("Свежесть морской волны"),
    QStringLiteral("Травка зеленеет"),       QStringLiteral("Крокодил"),          QStringLiteral("Розовые сны"),
    QStringLiteral("Золотая осень"),         QStringLiteral("Хромированный металл"), QStringLiteral("Сумерки подсознания"),
    QStringLiteral("Светлый металлик")};
// The empty name at index 0 keeps the two real names at 1 and 2.
const QStringList SexNames = {QString(), QStringLiteral("Мужчина"), QStringLiteral("Женщина")};

// Takes ownership of the object. Names and Objects grow together, so one index serves both lists.
void TOwnedStringList::Add(const QString &name, std::unique_ptr<TNorvaneCollectionItem> object)
{
    Names.append(name);
    Objects.push_back(std::move(object));
}

void TOwnedStringList::Clear()
{
    Names.clear();
    Objects.clear();
}

// Gives a borrowed pointer that is valid only until Clear; an index outside the list gives null.
TNorvaneCollectionItem *TOwnedStringList::Object(int index) const
{
    return index >= 0 && size_t(index) < Objects.size() ? Objects[size_t(index)].get() : nullptr;
}

namespace {

QString WithTrailingSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString ExecutableFolder()
{
    // Works before and without a QCoreApplication.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // canonicalFilePath is empty when the link cannot be resolved, for example without /proc; the
    // next choices then apply.
    if (!exe.isEmpty())
        return QFileInfo(exe).absolutePath();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

} // namespace

// The first usable option wins, then the environment variable, then the executable's folder. Every
// result ends in a slash.
QString ComputeAppFolder(const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // Accepts the joined form; the extra 1 in mid skips the equals sign.
        if (a.startsWith(kAppFolderOption + QLatin1Char('=')))
            return WithTrailingSlash(QDir(a.mid(kAppFolderOption.size() + 1)).absolutePath());
        // The separate form needs a following argument; an option standing last is passed over and
        // the search falls through to the environment.
        if (a == kAppFolderOption && i + 1 < arguments.size())
            return WithTrailingSlash(QDir(arguments[i + 1]).absolutePath());
    }
    const QString fromEnvironment = qEnvironmentVariable("QUORVINA_APP_FOLDER");
    if (!fromEnvironment.isEmpty())
        return WithTrailingSlash(QDir(fromEnvironment).absolutePath());

    return AppFolderFromExecutableFolder(ExecutableFolder());
}

QString AppFolderFromExecutableFolder(const QString &executableFolder)
{
    // Only a last folder named "Bin" is dropped: "/opt/Cabin/" stays as it is.
    QString folder = WithTrailingSlash(executableFolder);
    // "/opt/App/Bin/" loses its last four characters and becomes "/opt/App/", while in
    // "/opt/Cabin/" the character before "bin/" is "a", so nothing is cut. The size test keeps the
    // index size - 5 from going below zero.
    if (folder.size() > 4 && folder.right(4).compare(QLatin1String("Bin/"), Qt::CaseInsensitive) == 0
        && folder[folder.size() - 5] == QLatin1Char('/'))
        folder.chop(4);
    return folder;
}

// Assigning a fresh TAppSettings drops every earlier change, so values meant to last must be set
// after this call.
void ResetSettingsToDefaults()
{
    AppSettings = TAppSettings{};
    StorageMode = 0;
    DatabaseKind = 0;
}

// Returns the stored identifier if it is a string of exactly 12 characters; its characters are not
// checked. Anything else leads to a new one, which replaces the stored value when the key can be
// opened for writing.
QString LoadOrCreateInstallationId()
{
    const QString key = GetRegistryRoot() + QStringLiteral("\\Options");
    const QString name = QStringLiteral("InstallationId");
    try {
        TRegistry reg;
        if (reg.OpenKeyReadOnly(key) && reg.GetDataType(name) == TRegDataType::String) {
            const QString stored = reg.ReadString(name);
            if (stored.size() == 12)
                return stored;
        }
    } catch (const ENVError &) {
        // an unreadable store: make a new identifier below
    }

    static const QString alphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QString id;
    for (int i = 0; i < 12; ++i)
        id += alphabet[RandomSource().RandomInt(int(alphabet.size()))];
    // A failed write does not reach the caller, but the next run then finds nothing stored and
    // makes a different identifier.
    try {
        TRegistry reg;
        if (reg.OpenKey(key, true))
            reg.WriteString(name, id);
    } catch (const ENVError &) {
        // the store cannot be written: the identifier serves this run
    }
    return id;
}

void InitCommonDefs(const QStringList &arguments)
{
    ProductMemberId = QStringLiteral("QVA0000X0000");
    InstallationId = QStringLiteral("000000000000");
    DefaultRecordOrigin = 0;
    UserPIDCache.clear();
    UserNameCache.clear();
    UserGroupCache.clear();
    UserGroupList.Clear();
    UserGroupIdList.clear();
    AppFolder = ComputeAppFolder(arguments);
    ResetSettingsToDefaults();
    AppSettings.AgentPID.clear();
    InstallationId = LoadOrCreateInstallationId();
}

// Destroys the objects owned by UserGroupList here instead of leaving them to static destruction
// at exit; pointers taken from Object are invalid afterwards.
void DoneCommonDefs()
{
    UserGroupList.Clear();
    UserPIDCache.clear();
    UserNameCache.clear();
    UserGroupCache.clear();
    UserGroupIdList.clear();
}

} // namespace quorvina
