#pragma once
// What the session result window shows and allows, decided without the window: the
// section list, the outcome of a result, the session's particulars, the points and the
// slices of the chart, the right/wrong rows under the answers tree, which pages and
// actions are available, and the plain-text summary that copy and save use.
//
// The window (TShowResultForm, UShowRes.h) maps these onto its controls.

#include "session/UResultChart.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace quorvina {

class TNorvaneTextData;
class TSectionResult;
class TSessionAccount;
class TTest;
class TTestResult;

inline const QString kWholeTestEntryCaption = QStringLiteral("Результат по тесту в целом");
inline const QString kUndeterminedResultText = QStringLiteral("Неопределенный результат");

// One entry of the section list: the whole test first, then each named section result.
struct TSectionEntry {
    QString Caption;
    const TSectionResult *Result = nullptr;
};

// The outcome page for one result.
struct TOutcomeView {
    QString Estimation;  // ScoreToText of the estimation; "" when undetermined
    QString Formulation; // "Неопределенный результат" when undetermined
    const TNorvaneTextData *Description = nullptr; // nullptr: the description is cleared
    bool LinkEnabled = false; // material of item type 4 with a name
};
TOutcomeView ShowingResult(const TSectionResult *result);

struct TSessionPageView {
    QString Started;  // "dd.MM.yyyy hh:mm:ss"
    QString Duration; // SecondsToText
    QString User;     // the name from the users cache, else the PID
    QString UserGroup; // the group name given, else "Группа"
    QString TestName;
    QString ComputerInfo; // IP, computer name, user
    const TNorvaneTextData *Purpose = nullptr;
};

struct TAnswerStatRow {
    QString Caption;
    int Count = 0;
    QString Percent; // "x.x %"; 0.0 when there are no answers counted
    int Icon = -1;   // the tree's right (2) or wrong (1) icon
};
// "Правильный ответ" R and "Неправильный ответ" W with their shares of R + W.
std::vector<TAnswerStatRow> AnswerStatRows(int right, int wrong);

// Which pages and actions the window offers: each is on when (scope is not 1 and the
// test's own option is set) or the global setting of the same name is set.
struct TResultAvailability {
    bool OutcomePage = true;
    bool AnswersPage = true;
    bool ChartPage = true;
    bool Copy = true;
    bool Save = true;
    bool Preview = true;
    bool Print = true;
};
TResultAvailability ResultAvailability(const TTest &test);

// Tests of kinds 1 and 2 (without right answers) show no node images in the tree and no
// right/wrong rows.
bool ShowsAnswerIcons(std::uint8_t testKind);

// The pieces of the plain-text summary, as the window shows them.
struct TResultTextParts {
    QString Caption, Started;
    QString TestNameTitle, TestName;
    QString UserTitle, User, UserGroup;
    QString DurationTitle, Duration;
    QString EstimationTitle, Estimation;
    QString FormulationTitle, Formulation;
    QString DescriptionTitle, Description;
};
// Lines separated by CR LF: an empty line, "caption [started] ", an empty line, one line per
// title with its value (the participant with the group after a comma), the description's
// title with ": " and the description.
QString ComposeResultText(const TResultTextParts &parts);

class TShowResultPresenter {
public:
    // Nothing is owned. The test's own result is the one shown.
    TShowResultPresenter(const TTest *test, const TSessionAccount *account, const QString &groupName);

    const TTest *Test() const { return test_; }
    const TSessionAccount *Account() const { return account_; }
    const TTestResult *Result() const { return result_; }
    const QString &TestFileName() const { return testFileName_; }

    // True when the test result has no section results.
    bool NoSectionResults() const { return noSectionResults_; }
    const std::vector<TSectionEntry> &SectionEntries() const { return entries_; }
    // The entry chosen in the list (out of range: the current result stays).
    void SelectEntry(int index);
    const TSectionResult *CurrentResult() const { return current_; }
    // The outcome the page shows now: the current result, or the test result.
    TOutcomeView Outcome() const;
    // The result whose material the link opens: the test result without section results,
    // else the current one; nullptr when there is none.
    const TSectionResult *LookAtResult() const;

    TSessionPageView SessionPage() const;
    TResultChartValues Chart(const QColor &mainColor, const QColor &reserveColor) const;
    TResultAvailability Availability() const;

private:
    const TTest *test_;
    const TSessionAccount *account_;
    const TTestResult *result_;
    QString testFileName_;
    QString groupName_;
    bool noSectionResults_ = true;
    std::vector<TSectionEntry> entries_;
    const TSectionResult *current_ = nullptr;
};

} // namespace quorvina
