#pragma once
// What the test model shares with the rest of the agent: the table names and the tests
// folder, the help file path, caption tables, the test caches of the main window and the
// registered web-testing centres.
//
// InitQVDef runs before the main window is created and DoneQVDef after it is destroyed;
// everything here lives on the user-interface thread. The live testing settings with
// their built-in defaults are the members of AppSettings (UCommonDefs.h).

#include "foundation/UCommonTypes.h"
#include "testmodel/QVTypes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace quorvina {

// --- test caches: index-parallel, unsorted; refilled by the main window and by the file
// storage when it reads its test list
extern QStringList TestTIDCache;
extern QStringList TestNameCache;
extern QStringList TestFileCache; // file names relative to the tests folder
extern QStringList TestTypeCache; // test kinds as decimal text

// The registered web-testing centres: read from and saved to "WebCentersA.dat".
extern TNVCollection<TServerConn> WebCenters;

// --- table names
extern const QString TestsTableName;       // "Tests"
extern const QString SessionsTableName;    // "Sessions"
extern const QString DataUnitsTableName;   // "DataUnits"
extern const QString OutcomesTableName;    // "Outcomes"
extern const QString ScoreSystemTableName; // "ScoreSystem"

// The tests folder relative to AppFolder, "Data/Tests" (TestsFolder() of UCommonFuncs.h
// gives it absolute, with a trailing "/").
extern const QString TestsFolderName;

// AppFolder + HelpFolder + "/QuorvinaAgentRu.chm"; set by InitQVDef.
extern QString HelpFilePath;
inline const QString HelpFileBareName = QStringLiteral("QuorvinaAgentRu.chm");

// --- caption tables
// Indexed by the test kind with its top bit cleared; entry 0 is empty.
extern const std::array<QString, 7> TestKindNames;
// Indexed by the answer state: 0 undetermined, 1 refused, 2 right, 3 wrong.
extern const std::array<QString, 4> AnswerStateNames;
// The defaults of LS1 to LS5.
extern const std::array<QString, 5> AnswerScaleCaptions;
// Report templates; the first is the default of SessionResultReport.
extern const std::array<QString, 4> ReportTemplateNames;

// The caption of a test kind (top bit cleared); "" for a kind outside the table.
QString TestKindName(std::uint8_t kind);
// The caption of an answer state; "" outside the table.
QString AnswerStateName(std::uint8_t state);

// --- defaults of a new centre
inline const QString DefaultCenterDatabaseName = QStringLiteral("webtesting");
inline const QString DefaultCenterHost = QStringLiteral("localhost");
inline constexpr std::int32_t DefaultCenterPort = 3306;
inline constexpr bool DefaultCenterOptionFlag = true;
inline constexpr std::int32_t DefaultCenterOptionNumber = 500000;
inline const QString DefaultCenterTestsPath = QStringLiteral("tests/");

// Start of the module: the caches empty, ActionGroupCount 10, WebCenters empty, AppFolder
// computed again from the arguments (ComputeAppFolder) and the help file path set.
void InitQVDef(const QStringList &arguments);
// End of the module: the caches and the centres are emptied.
void DoneQVDef();

} // namespace quorvina
