#include "foundation/NVSchema.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace quorvina {

namespace {

using T = TColumnType;

// Where the columns come from. Column names are those under which the agent reads and
// writes the values; where the agent names a column without saying its type, the type
// follows the field it carries (a short string: ShortText; a long string: LongText; a
// byte or an integer: Integer; a Boolean: Boolean; a float: Float; a date-time:
// DateTime).
//
// Configuration — one row of the storage-dependent settings, read by the settings loader
//   when the row's VerControl is "1": the answer-scale captions LS1..LS5, the default
//   person, the person-field switches and captions, the log-on recognition switches
//   (columns AutoRecognizeTested1/2), the test-taking window's automatic actions and
//   confirmations, the "edu_" testing options, the session-result pages and actions,
//   the session storage and e-mail options, the action-log limits, the session report
//   template and the test category lists. The settings stored in integer columns
//   (TestSessionView, edu_SystemSettingsScope, SaveUncompletedSessions,
//   SaveSessionAfterEachAnswer, ResendEMailCount, ActionLogLimitCount,
//   ActionLogLimitType) are Integer; the other switches Boolean; texts that are captions
//   or identifiers ShortText, the rest (messages, file names, lists) LongText.
// ConfigActions — one row per numbered action: ActionID, and Logged, the flag that says
//   whether the launcher writes that action to the action log.
// UserGroups — a group of persons (TUserGroupAccount): GroupID, Name, the two extra
//   texts it carries, Demo.
// Users — a registered person (TUser, as its database reader takes it): PID, IsUsing,
//   the names, SexID, Birthday, Nickname, EMail, the five additional fields, Descript,
//   GroupID, Demo, Registered; PhotoID names the person's row of Photos (0: no photo);
//   UserID is the number by which a sociometric test's answers name a peer.
// Photos — a person's photo: PhotoID, PhotoFile (the picture's file; a full path once
//   the picture has been saved out of the row, hence LongText), PhotoProportion, and
//   PhotoImage, the picture's bytes.
// AccessProfiles — a named set of rights (TAccessProfile): Name, ProfileID and one
//   Boolean column per action group, ActionGroup1Enabled..ActionGroup10Enabled.
// AccessAccounts — a login of a person under a profile (TAccessAccount): IsUsing, PID,
//   Login, UserPassword (stored form: a salted digest or an older plain value),
//   Registered, Expired, ProfileID, WebReady.
// Actions — the action log (LogAction): ActionTime and its integer date key
//   ActionTimeI, ActionID, UserLogin, UserPID, TargetName, TargetID, TargetFile.
// Tests — the registered tests of the database modes: the fields of a test catalogue
//   entry (TTestAccount) under their own names, and RestrictedByUserGroup (0: every
//   person may take the test; otherwise only the groups named in GroupRestrictions).
//   The log-on lists and the test caches read TID, TestName, FileName, TestType and
//   RestrictedByUserGroup.
// GroupRestrictions — one row per group allowed to take a restricted test: TID, GroupID.
// ScoreSystem — a stored score system (TPredeterminedAnalyse): owner_id (-1 for the
//   program-wide one) and one column per field, named as the field; the outcome list is
//   the Outcomes rows of the row's id.
// Outcomes — an outcome of a score system (TAnalyseItem in its data-set form): owner_id
//   is the ScoreSystem row's id; the limits, the interval, the estimation and the
//   result texts.
// DataUnits — the medium of an outcome (TNVDataUnit in its data-set form): owner_id is
//   the Outcomes row's id.
// Sessions — one session (TSessionAccount with its result) as the session writer stores
//   it. SessionID is the row's number, by which SectionResults and UserAnswers refer to
//   it; the writer reads the row's id after the insert and stores it there. The index
//   lists NeedExpertQuestionIDs and RealUsedQuestions grow with the test, so they are
//   LongText (a list of a few hundred questions is longer than a ShortText).
// SectionResults — one section result of a session: SessionID, SectionID (its position)
//   and the result's fields.
// UserAnswers — one answer of a session: UserAnswerID is the row's number (stored by the
//   writer from the row's id, like SessionID), QuestionID the answer's position; Essay
//   holds the text of an essay, FreeAnswer every other typed answer; UsedTips, the list
//   of the tips taken, is LongText like the session's index lists.
// UserMultiAnswers — one pair of an answer's list of chosen options, order or matching:
//   UserAnswerID, Value1, Value2, Demo.

std::vector<TColumnDef> WithKey(std::vector<TColumnDef> columns)
{
    columns.insert(columns.begin(), TColumnDef{QString::fromLatin1(KeyColumnName), T::Integer});
    return columns;
}

void AddNumbered(std::vector<TColumnDef> &columns, const QString &before, const QString &after, int first, int last, TColumnType type)
{
    for (int n = first; n <= last; ++n)
        columns.push_back({before + QString::number(n) + after, type});
}

TIndexDef Index(const QString &table, const QStringList &columns, bool unique = false)
{
    return {(unique ? QStringLiteral("ux_") : QStringLiteral("ix_")) + table + QLatin1Char('_') + columns.join(QLatin1Char('_')),
            columns, unique};
}

TTableDef ConfigurationTable()
{
    std::vector<TColumnDef> c = {{QStringLiteral("VerControl"), T::ShortText}};
    AddNumbered(c, QStringLiteral("LS"), {}, 1, 5, T::ShortText);
    c.push_back({QStringLiteral("DefaultUserPID"), T::ShortText});
    c.push_back({QStringLiteral("UseMiddleNameField"), T::Boolean});
    AddNumbered(c, QStringLiteral("UseAdditionalUserField"), {}, 1, 5, T::Boolean);
    AddNumbered(c, QStringLiteral("AdditionalUserField"), QStringLiteral("Caption"), 1, 5, T::ShortText);
    AddNumbered(c, QStringLiteral("AdditionalUserField"), QStringLiteral("Values"), 1, 5, T::LongText);
    const std::vector<TColumnDef> rest = {
        {QStringLiteral("AutoRecognizeTested1"), T::Boolean},
        {QStringLiteral("AutoRecognizeTested2"), T::Boolean},
        {QStringLiteral("Testing_Auto1"), T::Boolean},
        {QStringLiteral("Testing_Auto2"), T::Boolean},
        {QStringLiteral("Testing_Confirm1"), T::Boolean},
        {QStringLiteral("Testing_Auto3"), T::Boolean},
        {QStringLiteral("Testing_Confirm2"), T::Boolean},
        {QStringLiteral("Testing_Confirm3"), T::Boolean},
        {QStringLiteral("TestSessionView"), T::Integer},
        {QStringLiteral("edu_SystemSettingsScope"), T::Integer},
        {QStringLiteral("edu_AnswerRefusalEnabled"), T::Boolean},
        {QStringLiteral("edu_TipsEnabled"), T::Boolean},
        {QStringLiteral("edu_ShowQuestionAnswerResult"), T::Boolean},
        {QStringLiteral("edu_ShowAnswerCorrectionInfo"), T::Boolean},
        {QStringLiteral("edu_ShowGettingPointsInfo"), T::Boolean},
        {QStringLiteral("edu_ShowMaxAvailablePointsInfo"), T::Boolean},
        {QStringLiteral("edu_ShowRightAnswerMessage"), T::Boolean},
        {QStringLiteral("edu_RightAnswerMessage"), T::LongText},
        {QStringLiteral("edu_ShowWrongAnswerMessage"), T::Boolean},
        {QStringLiteral("edu_WrongAnswerMessage"), T::LongText},
        {QStringLiteral("edu_PlayRightAnswerSound"), T::Boolean},
        {QStringLiteral("edu_RightAnswerSoundFileName"), T::LongText},
        {QStringLiteral("edu_PlayWrongAnswerSound"), T::Boolean},
        {QStringLiteral("edu_WrongAnswerSoundFileName"), T::LongText},
        {QStringLiteral("edu_LetFeedBack"), T::Boolean},
        {QStringLiteral("edu_BackActionDisabled"), T::Boolean},
        {QStringLiteral("ShowSessionResult"), T::Boolean},
        {QStringLiteral("ShowSessionResultOutcomePage"), T::Boolean},
        {QStringLiteral("ShowSessionResultAnswersPage"), T::Boolean},
        {QStringLiteral("ShowSessionResultChartPage"), T::Boolean},
        {QStringLiteral("AllowCopySessionResult"), T::Boolean},
        {QStringLiteral("AllowSaveSessionResult"), T::Boolean},
        {QStringLiteral("AllowPreviewSessionReport"), T::Boolean},
        {QStringLiteral("AllowPrintSessionReport"), T::Boolean},
        {QStringLiteral("SaveSessionData"), T::Boolean},
        {QStringLiteral("SaveUncompletedSessions"), T::Integer},
        {QStringLiteral("SaveSessionAfterEachAnswer"), T::Integer},
        {QStringLiteral("AutoSendSessionDataByEMail"), T::Boolean},
        {QStringLiteral("SupervisorEMail"), T::LongText},
        {QStringLiteral("ResendEMailCount"), T::Integer},
        {QStringLiteral("AllowSendSessionDataByEMail"), T::Boolean},
        {QStringLiteral("AllowUnloadSessionData"), T::Boolean},
        {QStringLiteral("ActionLogIsLimited"), T::Boolean},
        {QStringLiteral("ActionLogLimitCount"), T::Integer},
        {QStringLiteral("ActionLogLimitType"), T::Integer},
        {QStringLiteral("ActionLogLimitArchiveOldItems"), T::Boolean},
        {QStringLiteral("SessionResultReport"), T::LongText},
        {QStringLiteral("ref_TestCategories"), T::LongText},
        {QStringLiteral("ref_TestSubCategories"), T::LongText},
    };
    c.insert(c.end(), rest.begin(), rest.end());
    return {QStringLiteral("Configuration"), WithKey(std::move(c)), {}};
}

TTableDef ScoreSystemTable()
{
    std::vector<TColumnDef> c = {{QString::fromLatin1(OwnerColumnName), T::Integer}};
    // Answer kinds 1 to 4: refused, right and wrong values with their per-option
    // switches; kind 3 also the partly right and partly wrong values.
    for (int kind = 1; kind <= 4; ++kind) {
        const QString k = QString::number(kind);
        c.push_back({QStringLiteral("pa_Abstention") + k, T::Float});
        c.push_back({QStringLiteral("pa_TrueAnsVal") + k, T::Float});
        c.push_back({QStringLiteral("pa_IsTrueAnsDef") + k, T::Boolean});
        c.push_back({QStringLiteral("pa_WrongAnsVal") + k, T::Float});
        c.push_back({QStringLiteral("pa_IsWrongAnsDef") + k, T::Boolean});
        if (kind == 3) {
            c.push_back({QStringLiteral("pa_PartTrueAnsVal3"), T::Float});
            c.push_back({QStringLiteral("pa_IsPartTrueAnsDef3"), T::Boolean});
            c.push_back({QStringLiteral("pa_PartWrongAnsVal3"), T::Float});
            c.push_back({QStringLiteral("pa_IsPartWrongAnsDef3"), T::Boolean});
        }
    }
    const std::vector<TColumnDef> rest = {
        {QStringLiteral("pa_Abstention5"), T::Float},
        {QStringLiteral("pa_TruePosVal5"), T::Float},
        {QStringLiteral("pa_WrongPosVal5"), T::Float},
        {QStringLiteral("pa_EscWrongPosVal5"), T::Float},
        {QStringLiteral("pa_Abstention6"), T::Float},
        {QStringLiteral("pa_TrueSequenceVal6"), T::Float},
        {QStringLiteral("pa_IsTrueSequenceDef6"), T::Boolean},
        {QStringLiteral("pa_WrongSequenceVal6"), T::Float},
        {QStringLiteral("pa_IsWrongSequenceDef6"), T::Boolean},
        {QStringLiteral("pa_Abstention7"), T::Float},
        {QStringLiteral("pa_TruePosVal7"), T::Float},
        {QStringLiteral("pa_WrongPosVal7"), T::Float},
        {QStringLiteral("pa_EscWrongPosVal7"), T::Float},
        {QStringLiteral("pa_Abstention8"), T::Float},
        {QStringLiteral("pa_TrueAnsVal8"), T::Float},
        {QStringLiteral("pa_WrongAnsVal8"), T::Float},
        {QStringLiteral("pa_Abstention9"), T::Float},
        {QStringLiteral("pa_TrueAnsVal9"), T::Float},
        {QStringLiteral("pa_WrongAnsVal9"), T::Float},
        {QStringLiteral("pa_Abstention10"), T::Float},
        {QStringLiteral("pa_TrueSequenceVal10"), T::Float},
        {QStringLiteral("pa_IsTrueSequenceDef10"), T::Boolean},
        {QStringLiteral("pa_WrongSequenceVal10"), T::Float},
        {QStringLiteral("pa_IsWrongSequenceDef10"), T::Boolean},
        {QStringLiteral("pa_Abstention11"), T::Float},
        {QStringLiteral("pa_EssayMinPoint"), T::Float},
        {QStringLiteral("pa_EssayMaxPoint"), T::Float},
        {QStringLiteral("pa_TipUsingPoints"), T::Float},
        {QStringLiteral("pa_UsePercentRating"), T::Boolean},
        {QStringLiteral("pa_MarkCount"), T::Integer},
        {QStringLiteral("pa_PassLevel"), T::Integer},
        {QStringLiteral("ss_ScoreSystemType"), T::Integer},
        {QStringLiteral("ss_General_NoAnswerPoints"), T::Float},
        {QStringLiteral("ss_General_RightAnswerPoints"), T::Float},
        {QStringLiteral("ss_General_WrongAnswerPoints"), T::Float},
    };
    c.insert(c.end(), rest.begin(), rest.end());
    return {QStringLiteral("ScoreSystem"), WithKey(std::move(c)), {Index(QStringLiteral("ScoreSystem"), {QStringLiteral("owner_id")})}};
}

std::vector<TTableDef> BuildSchema()
{
    std::vector<TTableDef> tables;
    tables.push_back(ConfigurationTable());

    tables.push_back({QStringLiteral("ConfigActions"),
                      WithKey({{QStringLiteral("ActionID"), T::Integer}, {QStringLiteral("Logged"), T::Boolean}}),
                      {Index(QStringLiteral("ConfigActions"), {QStringLiteral("ActionID")}, true)}});

    tables.push_back({QStringLiteral("UserGroups"),
                      WithKey({{QStringLiteral("GroupID"), T::ShortText},
                               {QStringLiteral("Name"), T::ShortText},
                               {QStringLiteral("ExtraText1"), T::ShortText},
                               {QStringLiteral("ExtraText2"), T::ShortText},
                               {QStringLiteral("Demo"), T::Boolean}}),
                      {Index(QStringLiteral("UserGroups"), {QStringLiteral("GroupID")})}});

    {
        std::vector<TColumnDef> c = {
            {QStringLiteral("PID"), T::ShortText},
            {QStringLiteral("IsUsing"), T::Boolean},
            {QStringLiteral("FirstName"), T::ShortText},
            {QStringLiteral("LastName"), T::ShortText},
            {QStringLiteral("MiddleName"), T::ShortText},
            {QStringLiteral("SexID"), T::Integer},
            {QStringLiteral("Birthday"), T::DateTime},
            {QStringLiteral("Nickname"), T::ShortText},
            {QStringLiteral("EMail"), T::ShortText},
        };
        AddNumbered(c, QStringLiteral("AdditionalField"), {}, 1, 5, T::ShortText);
        const std::vector<TColumnDef> rest = {
            {QStringLiteral("Descript"), T::LongText},
            {QStringLiteral("PhotoID"), T::Integer},
            {QStringLiteral("GroupID"), T::ShortText},
            {QStringLiteral("Demo"), T::Boolean},
            {QStringLiteral("Registered"), T::DateTime},
            {QStringLiteral("UserID"), T::Integer},
        };
        c.insert(c.end(), rest.begin(), rest.end());
        tables.push_back({QStringLiteral("Users"), WithKey(std::move(c)), {Index(QStringLiteral("Users"), {QStringLiteral("PID")})}});
    }

    tables.push_back({QStringLiteral("Photos"),
                      WithKey({{QStringLiteral("PhotoID"), T::Integer},
                               {QStringLiteral("PhotoFile"), T::LongText},
                               {QStringLiteral("PhotoProportion"), T::Integer},
                               {QStringLiteral("PhotoImage"), T::Blob}}),
                      {Index(QStringLiteral("Photos"), {QStringLiteral("PhotoID")})}});

    {
        std::vector<TColumnDef> c = {{QStringLiteral("Name"), T::ShortText}, {QStringLiteral("ProfileID"), T::ShortText}};
        AddNumbered(c, QStringLiteral("ActionGroup"), QStringLiteral("Enabled"), 1, 10, T::Boolean);
        tables.push_back({QStringLiteral("AccessProfiles"), WithKey(std::move(c)),
                          {Index(QStringLiteral("AccessProfiles"), {QStringLiteral("ProfileID")})}});
    }

    tables.push_back({QStringLiteral("AccessAccounts"),
                      WithKey({{QStringLiteral("IsUsing"), T::Boolean},
                               {QStringLiteral("PID"), T::ShortText},
                               {QStringLiteral("Login"), T::ShortText},
                               {QStringLiteral("UserPassword"), T::ShortText},
                               {QStringLiteral("Registered"), T::DateTime},
                               {QStringLiteral("Expired"), T::DateTime},
                               {QStringLiteral("ProfileID"), T::ShortText},
                               {QStringLiteral("WebReady"), T::Boolean}}),
                      {Index(QStringLiteral("AccessAccounts"), {QStringLiteral("Login")}),
                       Index(QStringLiteral("AccessAccounts"), {QStringLiteral("PID")})}});

    tables.push_back({QStringLiteral("Actions"),
                      WithKey({{QStringLiteral("ActionTime"), T::DateTime},
                               {QStringLiteral("ActionTimeI"), T::Integer},
                               {QStringLiteral("ActionID"), T::Integer},
                               {QStringLiteral("UserLogin"), T::ShortText},
                               {QStringLiteral("UserPID"), T::ShortText},
                               {QStringLiteral("TargetName"), T::LongText},
                               {QStringLiteral("TargetID"), T::ShortText},
                               {QStringLiteral("TargetFile"), T::LongText}}),
                      {Index(QStringLiteral("Actions"), {QStringLiteral("ActionTimeI")})}});

    tables.push_back({QStringLiteral("Tests"),
                      WithKey({{QStringLiteral("IsUsing"), T::Boolean},
                               {QStringLiteral("AccountKind"), T::Integer},
                               {QStringLiteral("FileName"), T::LongText},
                               {QStringLiteral("Folder"), T::LongText},
                               {QStringLiteral("TestName"), T::ShortText},
                               {QStringLiteral("TID"), T::ShortText},
                               {QStringLiteral("TestRating"), T::Integer},
                               {QStringLiteral("TestQuestionCount"), T::Integer},
                               {QStringLiteral("Reserved"), T::Integer},
                               {QStringLiteral("Language"), T::ShortText},
                               {QStringLiteral("HeaderCode"), T::Integer},
                               {QStringLiteral("TestType"), T::Integer},
                               {QStringLiteral("Category"), T::ShortText},
                               {QStringLiteral("SubCategory"), T::ShortText},
                               {QStringLiteral("Developer"), T::ShortText},
                               {QStringLiteral("DateCreated"), T::DateTime},
                               {QStringLiteral("TimeModified"), T::DateTime},
                               {QStringLiteral("TimeLimitation"), T::ShortText},
                               {QStringLiteral("AgeSexRestriction"), T::ShortText},
                               {QStringLiteral("Description"), T::LongText},
                               {QStringLiteral("Instruction"), T::LongText},
                               {QStringLiteral("Reserved2"), T::Integer},
                               {QStringLiteral("State"), T::Integer},
                               {QStringLiteral("Registered"), T::DateTime},
                               {QStringLiteral("Demo"), T::Boolean},
                               {QStringLiteral("WebReady"), T::Boolean},
                               {QStringLiteral("Reserved3"), T::Boolean},
                               {QStringLiteral("Notes"), T::LongText},
                               {QStringLiteral("RestrictedByUserGroup"), T::Integer}}),
                      {Index(QStringLiteral("Tests"), {QStringLiteral("TID")})}});

    tables.push_back({QStringLiteral("GroupRestrictions"),
                      WithKey({{QStringLiteral("TID"), T::ShortText}, {QStringLiteral("GroupID"), T::ShortText}}),
                      {Index(QStringLiteral("GroupRestrictions"), {QStringLiteral("GroupID")}),
                       Index(QStringLiteral("GroupRestrictions"), {QStringLiteral("TID")})}});

    tables.push_back(ScoreSystemTable());

    tables.push_back({QStringLiteral("Outcomes"),
                      WithKey({{QString::fromLatin1(OwnerColumnName), T::Integer},
                               {QStringLiteral("IsSexLimit"), T::Boolean},
                               {QStringLiteral("IsAgeLimit"), T::Boolean},
                               {QStringLiteral("Sex"), T::Integer},
                               {QStringLiteral("AgeMin"), T::Float},
                               {QStringLiteral("AgeMax"), T::Float},
                               {QStringLiteral("IntervalMin"), T::Float},
                               {QStringLiteral("IntervalMax"), T::Float},
                               {QStringLiteral("PresCoeff"), T::Float},
                               {QStringLiteral("IsAttest"), T::Boolean},
                               {QStringLiteral("ResultEstimation"), T::Float},
                               {QStringLiteral("ResultFormulation"), T::ShortText},
                               {QStringLiteral("ResultDescription"), T::LongText}}),
                      {Index(QStringLiteral("Outcomes"), {QStringLiteral("owner_id")})}});

    tables.push_back({QStringLiteral("DataUnits"),
                      WithKey({{QString::fromLatin1(OwnerColumnName), T::Integer},
                               {QStringLiteral("ItemType"), T::Integer},
                               {QStringLiteral("PlaceType"), T::Integer},
                               {QStringLiteral("Caption"), T::ShortText},
                               {QStringLiteral("Descript"), T::LongText},
                               {QStringLiteral("ItemName"), T::ShortText},
                               {QStringLiteral("ItemApp"), T::ShortText},
                               {QStringLiteral("IsAutoShow"), T::Boolean}}),
                      {Index(QStringLiteral("DataUnits"), {QStringLiteral("owner_id")})}});

    tables.push_back({QStringLiteral("Sessions"),
                      WithKey({{QStringLiteral("SessionID"), T::Integer},
                               {QStringLiteral("SID"), T::ShortText},
                               {QStringLiteral("SessionState"), T::Integer},
                               {QStringLiteral("SessionStarted"), T::DateTime},
                               {QStringLiteral("SessionStartedI"), T::Integer},
                               {QStringLiteral("SessionDuration"), T::Integer},
                               {QStringLiteral("TID"), T::ShortText},
                               {QStringLiteral("TestCRC"), T::LongText},
                               {QStringLiteral("PID"), T::ShortText},
                               {QStringLiteral("IsResultDetermined"), T::Boolean},
                               {QStringLiteral("IntermediatePoint"), T::Float},
                               {QStringLiteral("MaxPossiblePoint"), T::Float},
                               {QStringLiteral("ResultEstimation"), T::Float},
                               {QStringLiteral("ResultFormulation"), T::ShortText},
                               {QStringLiteral("ResultDescription"), T::LongText},
                               {QStringLiteral("IsResultSignificant"), T::Boolean},
                               {QStringLiteral("ResultLookAt"), T::ShortText},
                               {QStringLiteral("SectionResultCount"), T::Integer},
                               {QStringLiteral("UserAnswerCount"), T::Integer},
                               {QStringLiteral("NeedExpertQuestionIDs"), T::LongText},
                               {QStringLiteral("RealUsedQuestions"), T::LongText},
                               {QStringLiteral("Demo"), T::Boolean},
                               {QStringLiteral("CertRes"), T::Integer},
                               {QStringLiteral("SessionCompleteness"), T::Integer},
                               {QStringLiteral("ComputerName"), T::ShortText},
                               {QStringLiteral("ComputerUser"), T::ShortText},
                               {QStringLiteral("ComputerIP"), T::ShortText}}),
                      {Index(QStringLiteral("Sessions"), {QStringLiteral("SessionID")}),
                       Index(QStringLiteral("Sessions"), {QStringLiteral("SID")}),
                       Index(QStringLiteral("Sessions"), {QStringLiteral("PID"), QStringLiteral("TID")})}});

    tables.push_back({QStringLiteral("SectionResults"),
                      WithKey({{QStringLiteral("SessionID"), T::Integer},
                               {QStringLiteral("SectionID"), T::Integer},
                               {QStringLiteral("SectionName"), T::ShortText},
                               {QStringLiteral("IsResultDetermined"), T::Boolean},
                               {QStringLiteral("IntermediatePoint"), T::Float},
                               {QStringLiteral("MaxPossiblePoint"), T::Float},
                               {QStringLiteral("ResultEstimation"), T::Float},
                               {QStringLiteral("ResultFormulation"), T::ShortText},
                               {QStringLiteral("ResultDescription"), T::LongText},
                               {QStringLiteral("IsResultSignificant"), T::Boolean},
                               {QStringLiteral("ResultLookAt"), T::ShortText},
                               {QStringLiteral("Demo"), T::Boolean},
                               {QStringLiteral("CertRes"), T::Integer}}),
                      {Index(QStringLiteral("SectionResults"), {QStringLiteral("SessionID")})}});

    tables.push_back({QStringLiteral("UserAnswers"),
                      WithKey({{QStringLiteral("UserAnswerID"), T::Integer},
                               {QStringLiteral("SessionID"), T::Integer},
                               {QStringLiteral("State"), T::Integer},
                               {QStringLiteral("IsChoosen"), T::Integer},
                               {QStringLiteral("AnswerTime"), T::Float},
                               {QStringLiteral("QuestionType"), T::Integer},
                               {QStringLiteral("QuestionID"), T::Integer},
                               {QStringLiteral("AnswerID"), T::Integer},
                               {QStringLiteral("Essay"), T::LongText},
                               {QStringLiteral("FreeAnswer"), T::LongText},
                               {QStringLiteral("Comments"), T::LongText},
                               {QStringLiteral("IsRefused"), T::Boolean},
                               {QStringLiteral("UsedTips"), T::LongText},
                               {QStringLiteral("ExpertPoints"), T::Float},
                               {QStringLiteral("Demo"), T::Boolean}}),
                      {Index(QStringLiteral("UserAnswers"), {QStringLiteral("UserAnswerID")}),
                       Index(QStringLiteral("UserAnswers"), {QStringLiteral("SessionID")})}});

    tables.push_back({QStringLiteral("UserMultiAnswers"),
                      WithKey({{QStringLiteral("UserAnswerID"), T::Integer},
                               {QStringLiteral("Value1"), T::Integer},
                               {QStringLiteral("Value2"), T::Integer},
                               {QStringLiteral("Demo"), T::Boolean}}),
                      {Index(QStringLiteral("UserMultiAnswers"), {QStringLiteral("UserAnswerID")})}});

    return tables;
}

QString ColumnTypeSql(TColumnType type, TSqlDialect dialect)
{
    const bool lite = dialect == TSqlDialect::SQLite;
    switch (type) {
    case T::Integer:
        return lite ? QStringLiteral("INTEGER") : QStringLiteral("INT");
    case T::Boolean:
        return lite ? QStringLiteral("INTEGER") : QStringLiteral("TINYINT(1)");
    case T::Float:
    case T::DateTime:
        return lite ? QStringLiteral("REAL") : QStringLiteral("DOUBLE");
    case T::ShortText:
        return lite ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(255)");
    case T::LongText:
        return lite ? QStringLiteral("TEXT") : QStringLiteral("LONGTEXT");
    case T::Blob:
        return lite ? QStringLiteral("BLOB") : QStringLiteral("LONGBLOB");
    }
    return {};
}

QString Quote(const QString &name, TSqlDialect dialect)
{
    const QChar q = dialect == TSqlDialect::SQLite ? QLatin1Char('"') : QLatin1Char('`');
    QString escaped = name;
    escaped.replace(q, QString(2, q));
    return q + escaped + q;
}

QString CreateTableStatement(const TTableDef &table, TSqlDialect dialect)
{
    QStringList parts;
    for (const TColumnDef &column : table.Columns) {
        if (column.Name == QLatin1String(KeyColumnName))
            parts << Quote(column.Name, dialect)
                         + (dialect == TSqlDialect::SQLite ? QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT")
                                                           : QStringLiteral(" INT NOT NULL AUTO_INCREMENT PRIMARY KEY"));
        else
            parts << Quote(column.Name, dialect) + QLatin1Char(' ') + ColumnTypeSql(column.Type, dialect);
    }
    QString sql = QStringLiteral("CREATE TABLE ") + Quote(table.Name, dialect) + QStringLiteral(" (\n  ")
                  + parts.join(QStringLiteral(",\n  ")) + QStringLiteral("\n)");
    if (dialect == TSqlDialect::MariaDB)
        sql += QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    return sql;
}

QString CreateIndexStatement(const TTableDef &table, const TIndexDef &index, TSqlDialect dialect)
{
    QStringList columns;
    for (const QString &column : index.Columns)
        columns << Quote(column, dialect);
    return QStringLiteral("CREATE ") + (index.Unique ? QStringLiteral("UNIQUE ") : QString()) + QStringLiteral("INDEX ")
           + Quote(index.Name, dialect) + QStringLiteral(" ON ") + Quote(table.Name, dialect) + QStringLiteral(" (")
           + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString DatabaseMessage(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

} // namespace

const std::vector<TTableDef> &DatabaseSchema()
{
    static const std::vector<TTableDef> schema = BuildSchema();
    return schema;
}

const TTableDef *FindTableDef(const QString &name)
{
    for (const TTableDef &table : DatabaseSchema())
        if (table.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    return nullptr;
}

std::optional<TSqlDialect> DialectOfDriver(const QString &driverName)
{
    if (driverName == QLatin1String("QSQLITE"))
        return TSqlDialect::SQLite;
    if (driverName == QLatin1String("QMYSQL") || driverName == QLatin1String("QMARIADB"))
        return TSqlDialect::MariaDB;
    return std::nullopt;
}

QStringList CreateSchemaStatements(TSqlDialect dialect)
{
    QStringList statements;
    for (const TTableDef &table : DatabaseSchema()) {
        statements << CreateTableStatement(table, dialect);
        for (const TIndexDef &index : table.Indexes)
            statements << CreateIndexStatement(table, index, dialect);
    }
    return statements;
}

QStringList ExistingSchemaTables(const QSqlDatabase &db)
{
    QStringList existing;
    const QStringList tables = db.tables(QSql::Tables);
    for (const TTableDef &table : DatabaseSchema())
        for (const QString &name : tables)
            if (name.compare(table.Name, Qt::CaseInsensitive) == 0) {
                existing << table.Name;
                break;
            }
    return existing;
}

bool CreateDatabaseSchema(QSqlDatabase &db, TSqlDialect dialect, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!db.isOpen())
        return fail(QStringLiteral("Соединение с базой данных не открыто."));
    const QStringList existing = ExistingSchemaTables(db);
    if (!existing.isEmpty())
        return fail(QStringLiteral("База данных уже содержит таблицы: %1.").arg(existing.join(QStringLiteral(", "))));

    // SQLite runs the whole schema in one transaction; MariaDB commits each CREATE at
    // once, so the tables made before a failure are dropped by hand.
    const bool transactional = dialect == TSqlDialect::SQLite;
    if (transactional && !db.transaction())
        return fail(QStringLiteral("Не удалось начать транзакцию: %1").arg(DatabaseMessage(db.lastError())));

    QStringList created;
    QSqlQuery query(db);
    for (const TTableDef &table : DatabaseSchema()) {
        QStringList statements{CreateTableStatement(table, dialect)};
        for (const TIndexDef &index : table.Indexes)
            statements << CreateIndexStatement(table, index, dialect);
        for (const QString &sql : statements) {
            if (query.exec(sql)) {
                if (sql.startsWith(QLatin1String("CREATE TABLE")))
                    created << table.Name;
                continue;
            }
            const QString message = QStringLiteral("Не удалось создать таблицу %1: %2").arg(table.Name, DatabaseMessage(query.lastError()));
            query.finish();
            if (transactional) {
                db.rollback();
            } else {
                for (auto it = created.crbegin(); it != created.crend(); ++it)
                    query.exec(QStringLiteral("DROP TABLE ") + Quote(*it, dialect));
            }
            return fail(message);
        }
    }
    query.finish();
    if (transactional && !db.commit()) {
        const QString message = QStringLiteral("Не удалось сохранить таблицы: %1").arg(DatabaseMessage(db.lastError()));
        db.rollback();
        return fail(message);
    }
    return true;
}

} // namespace quorvina
