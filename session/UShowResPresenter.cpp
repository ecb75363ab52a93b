/*
 * Turns a session's test, account and result into plain view structs that a window can copy to its
 * controls. The constructor takes the result from the test and builds the section list once;
 * SelectEntry then moves the current result, which Outcome and LookAtResult read. The session
 * page, the chart and the availability flags are computed afresh at each call through the pointers
 * held, so the test and the account must outlive the presenter.
 */
#include "session/UShowResPresenter.h"

#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "session/USessionData.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTest.h"

namespace quorvina {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The product is a double before the division, so 1 of 3 gives 33.3 and not a truncated 33. A
// whole of 0 gives 0 instead of a division by zero.
QString Share(int part, int whole)
{
    return FormatNumber(whole == 0 ? 0.0 : double(part) * 100 / whole, 1, 1) + QStringLiteral(" %");
}

} // namespace

// A null result and an undetermined one look the same: only Formulation is filled, and the
// defaults leave no estimation, no description and the link off.
TOutcomeView ShowingResult(const TSectionResult *result)
{
    TOutcomeView v;
    if (result && result->IsResultDetermined) {
        v.Estimation = ScoreToText(result->ResultEstimation);
        v.Formulation = result->ResultFormulation;
        // Borrowed from the result, so the view must not be used after the result is gone.
        v.Description = result->ResultDescription.get();
        v.LinkEnabled = result->ResultLookAt->ItemType == 4 && !result->ResultLookAt->ItemName.isEmpty();
    } else {
        v.Formulation = kUndeterminedResultText;
    }
    return v;
}

// With 3 right and 1 wrong the shares are 75.0 % and 25.0 %.
std::vector<TAnswerStatRow> AnswerStatRows(int right, int wrong)
{
    const int all = right + wrong;
    return {{QStringLiteral("Правильный ответ"), right, Share(right, all), 2},
            {QStringLiteral("Неправильный ответ"), wrong, Share(wrong, all), 1}};
}

TResultAvailability ResultAvailability(const TTest &test)
{
    // With scope 1 the test's own options are ignored and the global settings alone decide. With
    // another scope a global setting can still switch a feature on, but not off.
    const bool own = AppSettings.edu_SystemSettingsScope != 1;
    const TAppSettings &g = AppSettings;
    TResultAvailability a;
    a.OutcomePage = (own && test.ShowSessionResultOutcomePage) || g.ShowSessionResultOutcomePage;
    a.AnswersPage = (own && test.ShowSessionResultAnswersPage) || g.ShowSessionResultAnswersPage;
    a.ChartPage = (own && test.ShowSessionResultChartPage) || g.ShowSessionResultChartPage;
    a.Copy = (own && test.AllowCopySessionResult) || g.AllowCopySessionResult;
    a.Save = (own && test.AllowSaveSessionResult) || g.AllowSaveSessionResult;
    a.Preview = (own && test.AllowPreviewSessionReport) || g.AllowPreviewSessionReport;
    a.Print = (own && test.AllowPrintSessionReport) || g.AllowPrintSessionReport;
    return a;
}

bool ShowsAnswerIcons(std::uint8_t testKind) { return testKind != 1 && testKind != 2; }

QString ComposeResultText(const TResultTextParts &p)
{
    QString description = p.Description;
    // The order matters: CR LF pairs are folded to LF before the lone CRs, because replacing each
    // CR first would turn one CR LF into two line breaks. Only then is every LF widened to CR LF.
    description.replace(kCrLf, QStringLiteral("\n"));
    description.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    description.replace(QLatin1Char('\n'), kCrLf);
    return kCrLf + p.Caption + QStringLiteral(" [") + p.Started + QStringLiteral("] ") + kCrLf + kCrLf               //
           + p.TestNameTitle + QStringLiteral(": ") + p.TestName + kCrLf                                           //
           + p.UserTitle + QStringLiteral(": ") + p.User + QStringLiteral(", ") + p.UserGroup + kCrLf              //
           + p.DurationTitle + QStringLiteral(": ") + p.Duration + kCrLf                                           //
           + p.EstimationTitle + QStringLiteral(": ") + p.Estimation + kCrLf                                       //
           + p.FormulationTitle + QStringLiteral(": ") + p.Formulation + kCrLf                                     //
           + p.DescriptionTitle + QStringLiteral(": ") + kCrLf + description + kCrLf;
}

TShowResultPresenter::TShowResultPresenter(const TTest *test, const TSessionAccount *account, const QString &groupName)
    : test_(test), account_(account), result_(test ? test->Result.get() : nullptr),
      testFileName_(test ? test->FileName : QString()), groupName_(groupName)
{
    // A missing result, a missing list and an empty list all count as no sections. The entries
    // then stay empty and current_ stays null, so Outcome falls back on the test's result.
    noSectionResults_ = !result_ || !result_->SectionResults || result_->SectionResults->Count() == 0;
    if (noSectionResults_)
        return;
    // The whole test is entry 0 and unnamed sections are skipped, so an entry's index does not
    // give the section's index: with sections "A", "" and "B", A is entry 1 and B is entry 2.
    entries_.push_back({kWholeTestEntryCaption, result_});
    for (int k = 0; k < result_->SectionResults->Count(); ++k) {
        const TSectionResult *section = result_->SectionResults->Items(k);
        if (!section->SectionName.isEmpty())
            entries_.push_back({section->SectionName, section});
    }
}

void TShowResultPresenter::SelectEntry(int index)
{
    if (index >= 0 && index < int(entries_.size()) && entries_[size_t(index)].Result)
        current_ = entries_[size_t(index)].Result;
}

TOutcomeView TShowResultPresenter::Outcome() const { return ShowingResult(current_ ? current_ : result_); }

// With sections present this is null until SelectEntry has chosen an entry, even though Outcome
// already shows the test's result by then.
const TSectionResult *TShowResultPresenter::LookAtResult() const { return noSectionResults_ ? result_ : current_; }

TSessionPageView TShowResultPresenter::SessionPage() const
{
    TSessionPageView v;
    if (account_) {
        v.Started = SessionDateTimeText(account_->SessionStarted);
        v.Duration = SecondsToText(account_->SessionDuration);
        qsizetype at = -1;
        // The test on at ends the search at the first match.
        for (qsizetype k = 0; k < UserPIDCache.size() && at < 0; ++k)
            if (UserPIDCache[k].compare(account_->PID, Qt::CaseInsensitive) == 0)
                at = k;
        if (at >= 0) {
            // The name is read at the index found in UserPIDCache, so the two caches have to stay
            // in step. A shorter name cache gives an empty name, not the PID.
            v.User = at < UserNameCache.size() ? UserNameCache[at] : QString();
            v.UserGroup = groupName_;
        } else {
            // For a participant outside the cache the group name passed to the constructor is not
            // used.
            v.User = account_->PID;
            v.UserGroup = QStringLiteral("Группа");
        }
        v.ComputerInfo = account_->ComputerIP + QStringLiteral(", ") + account_->ComputerName + QStringLiteral(", ")
                         + account_->ComputerUser;
    }
    if (test_) {
        v.TestName = test_->TestName;
        v.Purpose = test_->Purpose.get();
    }
    return v;
}

TResultChartValues TShowResultPresenter::Chart(const QColor &mainColor, const QColor &reserveColor) const
{
    // Without a result the chart is computed from 0 points of 0.
    if (!result_)
        return ComputeResultChart(0, 0, mainColor, reserveColor);
    return ComputeResultChart(result_->IntermediatePoint, result_->MaxPossiblePoint, mainColor, reserveColor);
}

TResultAvailability TShowResultPresenter::Availability() const
{
    // Without a test the struct's defaults apply: everything is on and the global settings are not
    // consulted.
    return test_ ? ResultAvailability(*test_) : TResultAvailability();
}

} // namespace quorvina
