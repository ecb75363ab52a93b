#pragma once
// The global defaults of the run: the application folder and its layout, the
// installation and product identifiers, the shared table names, the live settings with
// their built-in defaults, the user and group caches and a few fixed lists.
//
// Everything here is filled by InitCommonDefs before any window exists and lives for
// the whole run.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvina {

class TNorvaneCollectionItem;

// A colour, 0x00BBGGRR (red in the low byte); a top byte 0xFF names a system colour by
// its index in the low byte (0xFF00000F the button face).
using TColor = std::uint32_t;

// The live settings. Each member's initialiser is the setting's built-in default.
struct TAppSettings {
    // --- "\Options\Secondary"
    bool UseNow2 = false;
    QString Cond2Value; // the preferences password (plain in memory)

    // --- "\Options"
    bool ShowGettingStartedOnStartUp = true;
    bool ShowTipsOnStartUp = true;
    std::int32_t MRUCount = 10;
    bool SaveWinConfiguration = false;
    QString LastEditedFile;
    std::int32_t DefaultNewQuestionType = 4;
    std::int32_t DefaultNewTestCryptoLevel = 1;
    std::int32_t DefaultNewTextType = 2;
    bool ConfirmForExit = false;
    bool XPUserInterface = true;
    bool DecorUseGradient = true;
    TColor DecorFillColor = 0xFF00000F; // clBtnFace; stored as its colour text
    TColor DecorFontColor = 0x000000;   // clBlack
    QString OddGridColorDelta = QStringLiteral("75;78;60;80;80;80;80;75;70;70;90;50");
    // OddGridColorDelta as its table of twelve numbers (decoration themes 1 to 12).
    std::array<std::int32_t, 12> OddGridColorDeltas = {75, 78, 60, 80, 80, 80, 80, 75, 70, 70, 90, 50};
    std::int32_t DecorTheme = 3;
    // Not stored: the stored DecorTheme was 0 (a theme drawn at random for the run), so
    // the settings save writes 0 back.
    bool DecorThemeRandom = false;
    QString TBXTheme = QStringLiteral("NorvaneColorAdaptive2");
    bool IsUsingOtherOddItemBrushColor = true;
    bool IsDecorThemeAutoApply = false;
    QString FontName = QStringLiteral("Tahoma");
    std::int32_t FontCharSet = 1;
    std::int32_t FontSizeDelta = 0;
    std::int32_t ThreadLocale = 0;
    bool IsDecorFont = true;
    bool RefreshPhotoOnScroll = true;
    std::int32_t ImageTransitionEffect = 2;
    std::int32_t StringCompareType = 0;
    bool CompareStrDataCaseSensitive = false;
    bool CompareStrDataWholeWordsOnly = false;
    bool CheckInternetOnQuorvinaDirectStartup = true;
    QString EMail_SMTPServer;
    bool EMail_SMTPNeedAuthorize = false;
    QString EMail_SMTPUserName;
    QString EMail_SMTPPassword; // plain in memory
    QString EMail_SMTPFromAddress;
    QString EMail_SMTPSuccessMessage;
    // Authorisation may go over a connection without TLS (a server without STARTTLS).
    bool EMail_SMTPAllowPlainAuth = false;
    // The small file the internet check fetches; empty: no check is made and the
    // connection attempt itself reports.
    QString InternetCheckURL;
    // The online catalogue's addresses on the maker's site (empty: that part stays
    // empty): the news list, the latest-version file, the test list, the bases of the news
    // pages and of the test packages, and the maker's home page.
    QString DirectNewsListURL;
    QString DirectLatestVersionURL;
    QString DirectTestsListURL;
    QString DirectNewsBaseURL;
    QString DirectPackagesBaseURL;
    QString DirectHomePageURL;
    bool StartUpLoadScoresData2 = true;
    bool StartUpLoadActionsData2 = true;
    QString AgentPID;

    // --- storage-dependent: "\Options" in storage mode 0, the configuration table else
    QString VerControl;
    std::array<QString, 5> LS = {QStringLiteral("Да"), QStringLiteral("Скорее да, чем нет"), QStringLiteral("Не знаю"),
                                 QStringLiteral("Скорее нет, чем да"), QStringLiteral("Нет")};
    QString DefaultUserPID = QStringLiteral("0-040521110812-Z9999Z999999");
    bool UseMiddleNameField = true;
    std::array<bool, 5> UseAdditionalUserField = {false, false, false, false, false};
    std::array<QString, 5> AdditionalUserFieldCaption = {
        QStringLiteral("Additional Field 1"), QStringLiteral("Additional Field 2"), QStringLiteral("Additional Field 3"),
        QStringLiteral("Additional Field 4"), QStringLiteral("Additional Field 5")};
    std::array<QString, 5> AdditionalUserFieldValues;
    bool AutoRecognizeTestedPersonByAccessAccount = true;
    bool AutoRecognizeForUsersWithTestingRightsOnly = true;
    bool Testing_Auto1 = true;
    bool Testing_Auto2 = true;
    bool Testing_Confirm1 = false;
    bool Testing_Auto3 = true;
    bool Testing_Confirm2 = true;
    bool Testing_Confirm3 = true;
    std::int32_t TestSessionView = 0;
    std::int32_t edu_SystemSettingsScope = 0;
    bool edu_AnswerRefusalEnabled = true;
    bool edu_TipsEnabled = true;
    bool edu_ShowQuestionAnswerResult = false;
    bool edu_ShowAnswerCorrectionInfo = true;
    bool edu_ShowGettingPointsInfo = false;
    bool edu_ShowMaxAvailablePointsInfo = false;
    bool edu_ShowRightAnswerMessage = true;
    QString edu_RightAnswerMessage = QStringLiteral("Правильный ответ");
    bool edu_ShowWrongAnswerMessage = true;
    QString edu_WrongAnswerMessage = QStringLiteral("Неправильный ответ");
    bool edu_PlayRightAnswerSound = false;
    QString edu_RightAnswerSoundFileName;
    bool edu_PlayWrongAnswerSound = false;
    QString edu_WrongAnswerSoundFileName;
    bool edu_LetFeedBack = true;
    bool edu_BackActionDisabled = false;
    bool ShowSessionResult = true;
    bool ShowSessionResultOutcomePage = true;
    bool ShowSessionResultAnswersPage = true;
    bool ShowSessionResultChartPage = true;
    bool AllowCopySessionResult = true;
    bool AllowSaveSessionResult = true;
    bool AllowPreviewSessionReport = true;
    bool AllowPrintSessionReport = true;
    bool SaveSessionData = true;
    bool SaveUncompletedSessions = false;
    bool SaveSessionAfterEachAnswer = false;
    bool AutoSendSessionDataByEMail = false;
    QString SupervisorEMail;
    std::int32_t ResendEMailCount = 3;
    bool AllowSendSessionDataByEMail = false;
    bool AllowUnloadSessionData = false;
    // Per numbered action n (1..50) at index n - 1: write it to the action log.
    std::array<bool, 50> ActionLogged{};
    bool ActionLogIsLimited = false;
    std::int32_t ActionLogLimitCount = 1;
    std::int32_t ActionLogLimitType = 3;
    bool ActionLogLimitArchiveOldItems = false;
    QString SessionResultReport = QStringLiteral("Результаты тестирования - Детализированный отчет 1.frf");
    QString ref_TestCategories;
    QString ref_TestSubCategories;
};

// A list of names each owning an object (the user groups with their records).
class TOwnedStringList {
public:
    QStringList Names;
    std::vector<std::unique_ptr<TNorvaneCollectionItem>> Objects;
    int Count() const { return int(Names.size()); }
    void Add(const QString &name, std::unique_ptr<TNorvaneCollectionItem> object);
    void Clear();
    TNorvaneCollectionItem *Object(int index) const;
};

// --- identity and folders
extern QString AppFolder;          // always ends with "/"
extern QString InstallationId;     // 12 characters
extern QString ProductMemberId;    // 12 characters
extern std::uint8_t DefaultRecordOrigin;
extern std::int32_t ActionGroupCount;
extern std::uint8_t StorageMode;   // 0 local data files, 1 local database file, 2 connection string
extern std::uint8_t DatabaseKind;
extern QString StorageConnectionString;
extern QString DefaultConnectionString;
extern TAppSettings AppSettings;
extern std::uint32_t OddItemBrushColor; // 0x00BBGGRR

// --- caches
extern QStringList UserPIDCache;
extern QStringList UserNameCache;
extern QStringList UserGroupCache;
extern TOwnedStringList UserGroupList;
extern QStringList UserGroupIdList;

// --- shared table names
extern const QString ConfigurationTableName;
extern const QString UserGroupsTableName;
extern const QString UsersTableName;
extern const QString ActionsTableName;
extern const QString AccessProfilesTableName;
extern const QString AccessAccountsTableName;

// --- folder layout below AppFolder (no trailing separator)
extern const QString HelpFolder;
extern const QString DataFolder;
extern const QString ExchangeFolder;
extern const QString PhotoFolder;
extern const QString VideoFolder;
extern const QString AudioFolder;
extern const QString ImageFolder;
extern const QString ReportsFolder;
extern const QString ReportTemplatesFolder;
extern const QString DirectFolder;
extern const QString DirectFilesFolder;

// --- fixed lists
extern const QStringList DecorThemeNames; // 13 entries; entry n is theme n, 0 picked at random
extern const QStringList SexNames;        // "", "Мужчина", "Женщина"

// The command-line option and environment variable that name the application folder.
inline const QString kAppFolderOption = QStringLiteral("--app-folder");
inline const QString kAppFolderVariable = QStringLiteral("QUORVINA_APP_FOLDER");

// The application folder: the option "--app-folder=PATH" (or "--app-folder PATH") among
// the arguments, else $QUORVINA_APP_FOLDER, else the executable's folder less a last
// folder "Bin" in any letter case. Always ends with "/".
QString ComputeAppFolder(const QStringList &arguments);
// The executable's folder with a trailing "/", less a last folder "Bin" in any letter case.
QString AppFolderFromExecutableFolder(const QString &executableFolder);

// The built-in default of every setting into the live variables; StorageMode and
// DatabaseKind become 0.
void ResetSettingsToDefaults();

// Start-up of the defaults: identifiers, caches, application folder, settings defaults,
// then the installation identifier from the registry (made and stored on first run).
// The program body sets the product identity before calling it.
void InitCommonDefs(const QStringList &arguments);

// The installation identifier under the product's "\Options" key, value "InstallationId":
// read it, or make 12 random characters (digits and capital Latin letters), store them and
// use them (also when the store cannot be written).
QString LoadOrCreateInstallationId();

// Frees the group objects and empties the caches.
void DoneCommonDefs();

} // namespace quorvina
