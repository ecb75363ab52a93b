#include "testmodel/QVSettings.h"

#include "foundation/NVDataSet.h"
#include "foundation/NVErrors.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UPeople.h"
#include "foundation/USettings.h"
#include "foundation/UdmDB.h"
#include "foundation/UiHooks.h"
#include "platform/NVRegistry.h"
#include "testmodel/QVCenterFiles.h"
#include "testmodel/QVScoreSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <memory>

namespace quorvina {

namespace {

// What the load of the centre list found.
enum class TCentreList {
    NotRead,   // no load has read it yet
    Read,      // read, or there was no file
    Damaged,   // its contents are damaged: a save writes the list as it is in memory
    Unreadable // the file could not be read: a save leaves it alone
};

// What one load leaves for the save that follows it.
struct TSettingsState {
    // The protected settings whose stored value could not be opened.
    QSet<QString> LostSecrets;
    // What the last load found of the centre list at that path.
    QString CentreListPath;
    TCentreList CentreList = TCentreList::NotRead;
    // The path and digest of the damaged centre list already copied aside and reported.
    QByteArray ReportedDamage;
};

TSettingsState &State()
{
    static TSettingsState state;
    return state;
}

// The warnings of one load, shown when it is over (the hourglass gone).
struct TLoadNotes {
    QString StoreProblem; // the store file cannot be read: told first
    QStringList Warnings;
    bool SecretsLost = false;
};

// The built-in defaults; the table's accessors give references, so it is not const, and
// nothing ever writes it.
TAppSettings &BuiltInDefaults()
{
    static TAppSettings defaults;
    return defaults;
}

bool Is(const TSettingInfo &info, const char *name) { return info.Name == QLatin1String(name); }

// The setting's built-in default into the live variable.
void ResetToDefault(const TSettingInfo &info)
{
    TAppSettings &defaults = BuiltInDefaults();
    std::visit(
        [&](const auto &field) {
            if constexpr (std::is_reference_v<decltype(field(defaults))>)
                field(AppSettings) = field(defaults);
        },
        info.Field);
}

// One setting from the registry; a password that cannot be opened is noted.
void ReadFromRegistry(const TRegistry *reg, const TSettingInfo &info, TLoadNotes &notes)
{
    bool failed = false;
    ReadSettingFromRegistry(reg, info, AppSettings, &failed);
    if (failed) {
        notes.SecretsLost = true;
        State().LostSecrets.insert(info.Name);
    }
}

// After DecorTheme: a value outside 0..12 is the built-in theme; 0 draws a theme for the run.
void SettleDecorTheme()
{
    if (AppSettings.DecorTheme < 0 || AppSettings.DecorTheme > 12)
        AppSettings.DecorTheme = BuiltInDefaults().DecorTheme;
    AppSettings.DecorThemeRandom = AppSettings.DecorTheme == 0;
    if (AppSettings.DecorThemeRandom)
        PickRandomDecorTheme();
}

// ---- "\Options\Secondary" and "\Options"

void LoadRegistryGroups(TLoadNotes &notes)
{
    // A separate object, read only: loading never makes the key.
    {
        std::unique_ptr<TRegistry> secondary = std::make_unique<TRegistry>();
        const bool open = secondary->OpenKeyReadOnly(SecondaryKeyPath());
        for (const TSettingInfo &info : SettingsTable())
            if (info.Place == TSettingPlace::Secondary)
                ReadFromRegistry(open ? secondary.get() : nullptr, info, notes);
        CloseRegistry(secondary);
    }
    if (!OpenOptionsKey())
        return;
    for (const TSettingInfo &info : SettingsTable()) {
        if (info.Place != TSettingPlace::Options)
            continue;
        ReadFromRegistry(OptionsRegistry.get(), info, notes);
        if (Is(info, "DecorTheme"))
            SettleDecorTheme();
    }
    CloseOptionsKey();
}

// ---- storage-dependent settings in storage mode 0

void LoadStorageSettingsFromRegistry(TLoadNotes &notes)
{
    if (!OpenOptionsKey())
        return;
    for (const TSettingInfo &info : SettingsTable()) {
        if (info.Place != TSettingPlace::StorageDependent)
            continue;
        if (info.ColumnOnly) {
            ResetToDefault(info); // edu_SystemSettingsScope: 0
            continue;
        }
        ReadFromRegistry(OptionsRegistry.get(), info, notes); // VerControl is read and not acted on
        if (Is(info, "TestSessionView"))
            GlobalScoreSystem.LoadFromRegistry();
    }
    CloseOptionsKey();
}

// ---- storage-dependent settings in storage modes 1 and 2

bool PoolHasFreeQuery()
{
    if (!dmDB.DataObjectsCreated)
        return true; // no pool: the query taken reaches no database and opens nothing
    for (const bool busy : dmDB.PoolBusy)
        if (!busy)
            return true;
    return false;
}

// The flags of "ConfigActions"; an action without a row keeps its flag. Skipped without a
// word when no pooled query is free.
void LoadActionFlags()
{
    if (!PoolHasFreeQuery())
        return;
    TPooledQuery pooled;
    TNVDataSet *q = pooled.Query();
    if (!q || !OpenQuery(q, QStringLiteral("SELECT * FROM ConfigActions")))
        return;
    for (q->First(); !q->Eof(); q->Next()) {
        if (!ColumnPresent(q, QStringLiteral("ActionID")))
            continue;
        const std::int32_t action = ColumnInteger(q, QStringLiteral("ActionID"), 0);
        if (action < 1 || action > std::int32_t(AppSettings.ActionLogged.size()))
            continue;
        AppSettings.ActionLogged[size_t(action - 1)] =
            ColumnBoolean(q, QStringLiteral("Logged"), BuiltInDefaults().ActionLogged[size_t(action - 1)]);
    }
}

// One setting from the configuration row: a missing column, or a NULL in a Boolean or
// integer column, gives the built-in default; a NULL text is an empty text (empty texts
// are stored as NULL).
void ReadFromRow(const TNVDataSet *row, const TSettingInfo &info)
{
    TAppSettings &defaults = BuiltInDefaults();
    std::visit(
        [&](const auto &field) {
            using R = decltype(field(defaults));
            if constexpr (std::is_same_v<R, bool &>)
                field(AppSettings) = ColumnBoolean(row, info.Column, field(defaults));
            else if constexpr (std::is_same_v<R, std::int32_t &>)
                field(AppSettings) = ColumnInteger(row, info.Column, field(defaults));
            else if constexpr (std::is_same_v<R, QString &>)
                field(AppSettings) = GetFieldString(row, info.Column, field(defaults));
        },
        info.Field);
}

// False when no pooled query was free for the user groups.
bool LoadStorageSettingsFromDatabase()
{
    const TNVDataSet *row = dmDB.ConfigurationDataSet.get();
    const bool hasRow = row && row->Active() && !row->Eof();
    const TSettingInfo &verControl = *FindSetting(QStringLiteral("VerControl"));
    AppSettings.VerControl = hasRow ? GetFieldString(row, verControl.Column, QString()) : QString();

    if (AppSettings.VerControl != QLatin1String("1")) {
        // The table does not hold the settings: the built-in ones apply (the scope 0,
        // every action flag off).
        for (const TSettingInfo &info : SettingsTable())
            if (info.Place == TSettingPlace::StorageDependent && &info != &verControl)
                ResetToDefault(info);
    } else {
        for (const TSettingInfo &info : SettingsTable()) {
            if (info.Place != TSettingPlace::StorageDependent || &info == &verControl)
                continue;
            if (info.ColumnOnly) {
                // edu_SystemSettingsScope: only the database named by a connection string sets it.
                if (StorageMode == 2)
                    ReadFromRow(row, info);
                else
                    ResetToDefault(info);
            } else if (!info.Column.isEmpty()) { // the action flags are rows of ConfigActions
                ReadFromRow(row, info);
            }
            if (Is(info, "TestSessionView"))
                GlobalScoreSystem.LoadFromDataBase(-1);
            else if (Is(info, "AllowUnloadSessionData"))
                LoadActionFlags();
        }
    }

    // The user groups, by name.
    UserGroupList.Clear();
    struct TRebuild {
        ~TRebuild() { RebuildGroupIdList(); }
    } rebuild; // the identifiers follow the groups on every way out
    TPooledQuery pooled; // shows the overload warning when every query is busy
    TNVDataSet *q = pooled.Query();
    if (!q)
        return false;
    if (OpenQuery(q, QStringLiteral("SELECT * FROM %1 ORDER BY Name, id").arg(UserGroupsTableName), {}, UserGroupsTableName))
        for (q->First(); !q->Eof(); q->Next()) {
            auto group = std::make_unique<TUserGroupAccount>();
            group->LoadFromQuery(q);
            const QString name = group->Name;
            UserGroupList.Add(name, std::move(group));
        }
    return true;
}

// ---- the centre list

QString DamagedCopyName(const QString &path) { return path + QStringLiteral(".damaged"); }

// A damaged list: its bytes go to "<name>.damaged" and it is reported by its name, once
// for the same damaged contents.
void KeepDamagedCentreList(const QString &path, const QString &error, TLoadNotes &notes)
{
    State().CentreList = TCentreList::Damaged;
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QByteArray digest = path.toUtf8() + '\0' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    if (digest == State().ReportedDamage)
        return;
    State().ReportedDamage = digest;
    QString message = error + QLatin1Char('\r') + QDir::toNativeSeparators(path);
    QSaveFile copy(DamagedCopyName(path));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit())
        message += QStringLiteral("\rКопия файла не сохранена: %1").arg(copy.errorString());
    notes.Warnings.append(message);
}

void LoadCentreList(TLoadNotes &notes)
{
    const QString path = WebCentersListPath();
    State().CentreListPath = path;
    State().CentreList = TCentreList::NotRead;
    try {
        LoadWebCentersList();
        State().CentreList = TCentreList::Read;
    } catch (const EFileAccessError &e) {
        State().CentreList = TCentreList::Unreadable;
        notes.Warnings.append(e.Message());
    } catch (const ENVError &e) { // the contents: "Invalid file format" and its kin
        KeepDamagedCentreList(path, e.Message(), notes);
    }
}

// ---- the load

bool LoadSettingsSteps(TLoadNotes &notes)
{
    TRegistryReadSnapshot snapshot; // one version of the store for the whole load
    State().LostSecrets.clear();
    const QString storeProblem = RegistryStoreProblem();
    if (storeProblem.isEmpty()) {
        LoadRegistryGroups(notes);
    } else {
        // Nothing in the file can be trusted: the variables keep their values.
        notes.StoreProblem = SettingsStoreUnreadableMessage(RegistryStoreFile(), storeProblem);
    }

    if (StorageMode == 1 || StorageMode == 2) {
        if (!LoadStorageSettingsFromDatabase())
            return false;
    } else if (StorageMode == 0 && storeProblem.isEmpty()) {
        LoadStorageSettingsFromRegistry(notes);
    }

    LoadCentreList(notes);
    return true;
}

// ---- the save

QString PasswordNotSavedMessage(const QString &reason)
{
    return QStringLiteral("Пароль не сохранен: его нельзя записать в защищенном виде.\r") + reason;
}

// One saved setting; a password that could not be opened at the load is kept as stored
// until a new one is set, and a password that cannot be sealed is not written at all.
void WriteSaved(TRegistry *reg, const TSettingInfo &info, QStringList &problems)
{
    if (info.Type != TSettingType::ProtectedText) {
        if (Is(info, "DecorTheme") && AppSettings.DecorThemeRandom)
            RegWriteInteger(reg, info.Name, 0);
        else
            WriteSettingToRegistry(reg, info, AppSettings);
        return;
    }
    const QString &plain = std::get<std::function<QString &(TAppSettings &)>>(info.Field)(AppSettings);
    if (State().LostSecrets.contains(info.Name)) {
        if (plain.isEmpty())
            return;
        State().LostSecrets.remove(info.Name);
    }
    try {
        WriteSettingToRegistry(reg, info, AppSettings);
    } catch (const ERegistryException &) {
        throw;
    } catch (const ENVError &e) { // the key file cannot be made: never stored in the clear
        problems.append(PasswordNotSavedMessage(e.Message()));
    }
}

} // namespace

QString SettingsStoreUnreadableMessage(const QString &storeFile, const QString &problem)
{
    return QStringLiteral("Файл настроек %1 не прочитан: %2.\rНастройки остаются прежними; программа не изменит "
                          "этот файл, пока он не будет исправлен или удален.")
        .arg(QDir::toNativeSeparators(storeFile), problem);
}

QString SettingsNotSavedMessage(const QString &reason)
{
    return QStringLiteral("Настройки программы не сохранены.\r") + reason;
}

bool LoadSettings()
{
    TLoadNotes notes;
    bool result = false;
    QStringList wrongType;
    {
        TWaitCursor wait;
        TSettingsReadScope scope;
        result = LoadSettingsSteps(notes);
        wrongType = scope.WrongTypeNames();
    }
    if (!notes.StoreProblem.isEmpty())
        ShowWarning(notes.StoreProblem);
    if (notes.SecretsLost)
        ShowWarning(ProtectedSecretsLostMessage());
    if (!wrongType.isEmpty())
        ShowWarning(WrongTypeSettingsMessage(wrongType));
    for (const QString &warning : notes.Warnings)
        ShowWarning(warning);
    return result;
}

bool SaveSettings()
{
    bool saved = true;
    QStringList problems;
    {
        TWaitCursor wait;
        try {
            TRegistryWriteBatch batch;
            {
                std::unique_ptr<TRegistry> secondary;
                if (OpenRegistryKey(secondary, SecondaryKeyPath()))
                    for (const TSettingInfo &info : SettingsTable())
                        if (info.Place == TSettingPlace::Secondary && info.Saved)
                            WriteSaved(secondary.get(), info, problems);
                CloseRegistry(secondary);
            }
            if (OpenOptionsKey()) {
                for (const TSettingInfo &info : SettingsTable()) {
                    if (info.Place != TSettingPlace::Options || !info.Saved)
                        continue;
                    WriteSaved(OptionsRegistry.get(), info, problems);
                    if (Is(info, "DecorTheme") && AppSettings.DecorThemeRandom)
                        PickRandomDecorTheme(); // a new theme for the rest of the run
                }
                CloseOptionsKey();
            }
            batch.Commit();
        } catch (const ERegistryException &e) {
            CloseOptionsKey();
            problems.append(SettingsNotSavedMessage(e.Message()));
        }
    }
    for (const QString &problem : problems)
        ShowWarning(problem);
    saved = problems.isEmpty();

    // The centre list, unless the list on disk has not been read (this run has not loaded
    // it, or could not read the file).
    const QString listPath = WebCentersListPath();
    const TCentreList list = State().CentreListPath == listPath ? State().CentreList : TCentreList::NotRead;
    if (list == TCentreList::Read || list == TCentreList::Damaged || !QFileInfo::exists(listPath)) {
        try {
            if (SaveWebCentersList()) {
                State().CentreListPath = listPath;
                State().CentreList = TCentreList::Read;
            }
            else
                saved = false; // the old list could not be moved aside: the access message was shown
        } catch (const ENVError &e) {
            ShowWarning(e.Message());
            saved = false;
        }
    }
    return saved;
}

} // namespace quorvina
