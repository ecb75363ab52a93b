// The session report: the default template rendered to PDF offscreen and read back with
// pdftotext, fields and their formats, escaping, the template's place and format, pages
// with their running header and footer, the exports, finding, the preview and printing
// through their dialogs.

#include "foundation/NVPath.h"
#include "foundation/UCommonFuncs.h"
#include "session/fReporting.h"
#include "tests/session/ModalSupport.h"
#include "tests/session/ResultFixtures.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocument>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Feeds templates and a finished session into the report and judges the result by what other
// programs and Qt classes read back from it. Most tests go through Prepared, which loads a
// template, sets the session variables and lays out the pages, and then through Pdf and PdfText to
// get plain text for comparison. PrintSessionReport is tested as a whole, with its mode choosing
// preview (0), print (1) or preparation only (2). The dialog tests have to register their handlers
// before the call that opens the dialog, because that call does not return until the dialog
// closes.
const QString kDefaultTemplate = QStringLiteral("Результаты тестирования - Детализированный отчет 1.frf");

// The text pdftotext reads from pages first..last, blanks and line breaks collapsed into
// one blank. Empty (and a failure or skip noted) when the tool is missing.
QString PdfText(const QString &pdf, int first = 0, int last = 0)
{
    // Without a first page the whole document is read and last is ignored. The lone dash makes the
    // tool write to standard output.
    QStringList args;
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l") << QString::number(last);
    args << pdf << QStringLiteral("-");
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), args);
    // A tool that cannot be started, runs over 30 seconds or reports an error gives an empty text,
    // so callers see a failed comparison, not a crash.
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).simplified();
}

int PdfPageCount(const QString &pdf)
{
    QProcess tool;
    tool.start(QStringLiteral("pdfinfo"), {pdf});
    // The result of waiting needs no check: without output the pattern finds nothing and the
    // function gives -1, which equals no real page count.
    tool.waitForFinished(30000);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(tool.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// This has to be a macro, because FAIL and GTEST_SKIP return from the function they stand in, and
// that must be the test itself. On the CI server a missing tool is a failure, so the PDF checks
// cannot drop out unnoticed there; elsewhere the test is skipped.
#define QUORVINA_NEED_POPPLER()                                                                     \
    do {                                                                                            \
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {                \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                \
                FAIL() << "pdftotext is missing (poppler-utils, installed by scripts/setup.sh)";    \
            GTEST_SKIP() << "pdftotext is missing (install poppler-utils)";                         \
        }                                                                                           \
    } while (false)

class SessionReportTest : public ::testing::Test {
protected:
    TAgentScope agent;
    TUiHooksRecorder hooks;
    TSessionAccount session;

    void SetUp() override
    {
        FillFinishedSession(session);
        // The line break inside the text lets the default template test check a description of
        // several lines.
        session.Result->ResultDescription->Text =
            QStringLiteral("Хорошее знание географии.\r\nЕсть отдельные ошибки в заданиях на соответствие.");
        // The four caches are parallel lists: the place where the identifier is found gives the
        // name, file and type. The session's test is second, so code that took the first entry
        // would show the wrong values.
        TestTIDCache = {QStringLiteral("OTHER"), QStringLiteral("demo-geo-01")}; // letter case ignored
        TestNameCache = {QStringLiteral("Другой"), QStringLiteral("Тест д'Артаньяна: география")};
        TestFileCache = {QStringLiteral("other.test"), QStringLiteral("Знания\\geography.test")};
        TestTypeCache = {QStringLiteral("1"), QStringLiteral("3")};
        // Both template helpers write into this folder, so it is made before any test runs.
        QDir().mkpath(TemplatesFolder());
    }
    // The printer set-up outlives a single test, and the one set below refers to that test's local
    // variables, so it is removed here before another test could call it.
    void TearDown() override { SetReportPrinterSetUp(nullptr); }

    static QString TemplatesFolder() { return AppFolder + QStringLiteral("Reports/Templates/"); }
    void InstallDefaultTemplate()
    {
        // The source folder comes from the build as a string literal, which is why it can be
        // joined to the slash inside QStringLiteral.
        const QString source = QStringLiteral(QUORVINA_REPORT_TEMPLATES_SOURCE "/") + kDefaultTemplate;
        // A failure here leaves only this helper, not the calling test. QFile::copy also refuses
        // to overwrite, so the template can be installed once per test.
        ASSERT_TRUE(QFile::copy(source, TemplatesFolder() + kDefaultTemplate)) << source.toStdString();
    }
    QString WriteTemplate(const QString &name, const QString &html)
    {
        const QString path = TemplatesFolder() + name;
        // The name may contain a folder part, so the folder of the finished path is made, not just
        // the templates folder.
        QDir().mkpath(QFileInfo(path).path());
        WriteFileBytes(path, html.toUtf8());
        return path;
    }
    // The report of the session by the given template, prepared.
    std::unique_ptr<TSessionReport> Prepared(const QString &path)
    {
        // The order is fixed: load the template, set the variables, then prepare, since preparing
        // lays out pages with the fields already filled. The checks do not stop the test, as this
        // function has to return the report.
        auto report = std::make_unique<TSessionReport>();
        EXPECT_EQ(report->LoadTemplate(path), TTemplateLoad::Loaded);
        report->SetSessionVariables(&session);
        EXPECT_TRUE(report->Prepare());
        return report;
    }
    QString Pdf(TSessionReport &report, const QString &name)
    {
        const QString path = agent.Path(name);
        QString error;
        // The export picks its format by the extension, so callers have to pass a name ending in
        // .pdf.
        EXPECT_TRUE(report.Export(path, &error)) << error.toStdString();
        return path;
    }
};

TEST_F(SessionReportTest, DefaultTemplateShowsEveryVariableOffscreen)
{
    QUORVINA_NEED_POPPLER();
    InstallDefaultTemplate();
    // A question waiting for an expert turns the field about the expert's mark to yes, which the
    // list below expects.
    session.NeedExpertQuestionIDs = QStringLiteral("9");
    auto report = Prepared(TemplatesFolder() + kDefaultTemplate);
    EXPECT_EQ(report->PageCount(), 1);
    const QString pdf = Pdf(*report, QStringLiteral("default.pdf"));
    const QString text = PdfText(pdf);
    // Fatal, because with an empty text each of the many values below would be reported as
    // missing.
    ASSERT_FALSE(text.isEmpty());
    // The level is 16.75 / 23 = 0.7283, printed as 72.8 %, and the pie's legend gives the rest,
    // 100 - 72.8 = 27.2 %. The values are looked for anywhere in the text, so the template may
    // move them around.
    for (const QString &value : {
             QStringLiteral("Тест д'Артаньяна: география"), // SessionTestName, the apostrophe as it is
             QStringLiteral("Знания\\geography.test"),      // SessionTestFile
             TestKindName(3),                               // SessionTestType
             QStringLiteral("DEMO-GEO-01"),                 // SessionTID
             QStringLiteral("0-240101090000-A1B2C3D4E5F6"), // SessionPID
             QStringLiteral("0-240305140709-A1B2C3D4E5F6"), // SessionSID
             QStringLiteral("05.03.2024 14:07:09"),         // SessionStarted
             QStringLiteral("1 ч 2 мин 05 сек"),            // SessionDuration
             QStringLiteral("Хорошо"),                      // SessionResultFormulation
             QStringLiteral("16.75"),                       // SessionIntermediatePoint
             QStringLiteral("23.00"),                       // SessionMaxPossiblePoint
             QStringLiteral("72.8 %"),                      // SessionResultLevel
             QStringLiteral("Хорошее знание географии. Есть отдельные ошибки в заданиях на соответствие."),
             QStringLiteral("Оценка 4"),                    // SessionResultGrade
             QStringLiteral("Повторный сеанс Нет"),         // SessionRepeated
             QStringLiteral("Требуется оценка эксперта Да"), // SessionExpertNeed
             QStringLiteral("Страница 1 из 1"),             // the running footer
             QStringLiteral("Сеанс от 05.03.2024 14:07"),   // the header, a date format
             QStringLiteral("Текущий уровень: 72.8 %"),     // the pie's legend
             QStringLiteral("Резерв (27.2 %)"),
         })
        EXPECT_TRUE(text.contains(value)) << value.toStdString() << "\nin: " << text.toStdString();
    // Text in brackets that is no field is kept as it is, so a leftover bracket points to a field
    // name the filling did not recognise.
    EXPECT_FALSE(text.contains(QLatin1Char('['))) << "every field filled: " << text.toStdString();
    EXPECT_EQ(PdfPageCount(pdf), 1);
    // The full list is compared in order, so a variable added, removed or moved fails here even if
    // the default template does not use it.
    EXPECT_EQ(report->Variables.Names(),
              (QStringList{QStringLiteral("SessionExpertNeed"), QStringLiteral("SessionRepeated"),
                           QStringLiteral("SessionStarted"), QStringLiteral("SessionFullPersonName"),
                           QStringLiteral("SessionGroupName"), QStringLiteral("SessionTestName"),
                           QStringLiteral("SessionTestFile"), QStringLiteral("SessionTestType"),
                           QStringLiteral("SessionResultFormulation"), QStringLiteral("SessionResultGrade"),
                           QStringLiteral("SessionResultLevel"), QStringLiteral("SessionResultDescription"),
                           QStringLiteral("SessionDuration"), QStringLiteral("SessionIntermediatePoint"),
                           QStringLiteral("SessionMaxPossiblePoint"), QStringLiteral("SessionPID"),
                           QStringLiteral("SessionTID"), QStringLiteral("SessionSID")}));

    // The first page for a person to look at.
    QProcess pdftoppm;
    const QString prefix = ScreenshotFolder() + QStringLiteral("/report-default-page1");
    // The folder is made first, since the tool writes its picture straight into it. With
    // -singlefile the name gets no page number, which is why exactly prefix plus .png is opened
    // below.
    QDir().mkpath(ScreenshotFolder());
    pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("90"),
                                                QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, prefix});
    ASSERT_TRUE(pdftoppm.waitForFinished(30000));
    const QImage page(prefix + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    SaveScreenshotImage(page, QStringLiteral("report-default-page1"));
}

TEST_F(SessionReportTest, FieldsTakeFormatsAreEscapedAndUnknownNamesPrintEmpty)
{
    QUORVINA_NEED_POPPLER();
    // A value with markup, an ampersand and a field name in it has to reach the page as plain
    // characters: not bold, and without the session identifier put in.
    session.Result->ResultFormulation = QStringLiteral("<b>жирный?</b> & [SessionSID]");
    // This estimation prints as the letter B when no format is given, but as -20000000000.00 with
    // a number format, so the grade has to keep its number beside its text.
    session.Result->ResultEstimation = -2e10; // a letter code
    // The braces around each field mark where its value starts and ends, so an empty value can be
    // seen in the PDF text as {}.
    const QString path = WriteTemplate(
        QStringLiteral("fields.frf"),
        QStringLiteral("<html><body><p>F={[SessionResultFormulation]}</p><p>U={[NoSuchName]}{[NoSuchName:0.0]}</p>"
                       "<p>D={[SessionStarted:d MMMM yyyy, HH:mm]}</p><p>P={[SessionIntermediatePoint:0.#]}"
                       "{[SessionMaxPossiblePoint:0]}{[SessionIntermediatePoint:#.000]}{[SessionIntermediatePoint:x]}</p>"
                       "<p>G={[SessionResultGrade]}{[SessionResultGrade:0.00]}</p><p>N={[SessionFullPersonName]}"
                       "{[SessionGroupName]}</p><p>L=[+] [a b] [7]</p></body></html>"));
    auto report = Prepared(path);
    const QString text = PdfText(Pdf(*report, QStringLiteral("fields.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("F={<b>жирный?</b> & [SessionSID]}"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("U={}{}")));
    EXPECT_TRUE(text.contains(QStringLiteral("D={5 марта 2024, 14:07}"))) << text.toStdString();
    // From 16.75 the pattern 0.# gives 16.8 and #.000 gives 16.750, while 23 with 0 stays 23. The
    // last format, x, is no number pattern, so the variable's own format is used and gives 16.75.
    EXPECT_TRUE(text.contains(QStringLiteral("P={16.8}{23}{16.750}{16.75}"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("G={B}{-20000000000.00}"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("N={}{}")));
    EXPECT_TRUE(text.contains(QStringLiteral("L=[+] [a b] [7]"))) << "brackets that are no field stay";
}

TEST_F(SessionReportTest, FieldFillingTable)
{
    // The filling is tested on plain strings here, without a template, a layout or the PDF tools.
    TReportVariables v;
    v.Set(QStringLiteral("T"), TReportValue::FromText(QStringLiteral("a'b\"c<d>&\r\ne")));
    // The format given with the value is the default, used when a field names none or an unusable
    // one.
    v.Set(QStringLiteral("N"), TReportValue::FromNumber(2.345, QStringLiteral("0.00")));
    v.Set(QStringLiteral("E"), TReportValue::Empty());
    v.Set(QStringLiteral("D"), TReportValue::FromDateTime(TDateTime::EncodeDateTime(2024, 12, 31, 23, 5, 9)));
    struct TCase {
        const char *Html;
        const char *Filled;
    };
    // With 2.345, [N] gives 2.35 by default, [N:0] gives 2 and [N:0.0###] gives 2.345, as the
    // optional digits are filled only as needed. An empty or bad format falls back to the default,
    // and a text ignores a number format. In [[N]] just the inner pair is a field, and names with
    // blanks or a leading digit are left alone.
    const TCase cases[] = {
        {"[T]", "a&#39;b&quot;c&lt;d&gt;&amp;<br>e"},
        {"<td title=\"[T]\">", "<td title=\"a&#39;b&quot;c&lt;d&gt;&amp;<br>e\">"},
        {"[N] [N:0] [N:0.0###] [N:bad]", "2.35 2 2.345 2.35"},
        {"[D] [D:yyyy]", "31.12.2024 23:05:09 2024"},
        {"[E][Unknown][Unknown:0.00]", ""},
        {"[T:0.00]", "a&#39;b&quot;c&lt;d&gt;&amp;<br>e"},
        {"[[N]]", "[2.35]"},
        {"[ N ] [N:] [1N]", "[ N ] 2.35 [1N]"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FillReportFields(QString::fromUtf8(c.Html), v).toStdString(), c.Filled) << c.Html;
    // A value holding a field is not filled again.
    v.Set(QStringLiteral("T"), TReportValue::FromText(QStringLiteral("[N]")));
    // Filling goes through the template once. If values were searched again, text typed by a
    // participant could pull in other fields.
    EXPECT_EQ(FillReportFields(QStringLiteral("[T]"), v), QStringLiteral("[N]"));
    // Halves are rounded away from zero by the decimal digits. As binary numbers 0.15 and 1.005
    // lie slightly below the half, so rounding the raw value would give 0.1 and -1.00.
    EXPECT_EQ(FormatNumberPattern(0.15, QStringLiteral("0.0")), QStringLiteral("0.2"));
    EXPECT_EQ(FormatNumberPattern(-1.005, QStringLiteral("0.00")), QStringLiteral("-1.01"));
    // Two decimal points, or a point without any digit place, make no pattern, and the result then
    // tests as false.
    EXPECT_FALSE(FormatNumberPattern(1, QStringLiteral("0.0.0")));
    EXPECT_FALSE(FormatNumberPattern(1, QStringLiteral(".")));
}

TEST_F(SessionReportTest, ATestMissingFromTheCacheGivesEmptyTestFields)
{
    QUORVINA_NEED_POPPLER();
    // Only the cache lookup fails: the identifier itself comes from the session and is still
    // printed.
    session.TID = QStringLiteral("NOT-CACHED");
    const QString path = WriteTemplate(QStringLiteral("test.frf"),
                                       QStringLiteral("<p>name={[SessionTestName]} path={[SessionTestFile]} "
                                                      "kind={[SessionTestType]} tid={[SessionTID]}</p>"));
    auto report = Prepared(path);
    // The kind is checked as well as the printed text, because an empty text value would look the
    // same on the page.
    for (const char *name : {"SessionTestName", "SessionTestFile", "SessionTestType"})
        EXPECT_EQ(report->Variables.Find(QLatin1String(name))->Kind, TReportValue::TKind::Empty) << name;
    const QString text = PdfText(Pdf(*report, QStringLiteral("t.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("name={} path={} kind={} tid={NOT-CACHED}"))) << text.toStdString();

    // Level 0.0 % for negative points or no maximum.
    for (const auto &[point, max] : {std::pair{-3.0, 10.0}, std::pair{5.0, 0.0}}) {
        // Computed plainly, -3 of 10 would be -30 % and 5 of 0 a division by zero; both have to
        // end as 0.0 %.
        session.Result->IntermediatePoint = point;
        session.Result->MaxPossiblePoint = max;
        // No template is loaded here: the variables can be set and read without one.
        TSessionReport r;
        r.SetSessionVariables(&session);
        EXPECT_EQ(r.Variables.Find(QStringLiteral("SessionResultLevel"))->Text, QStringLiteral("0.0 %"));
    }
}

TEST_F(SessionReportTest, TheTemplateIsFoundByTheSettingsName)
{
    struct TCase {
        QString Setting;
        QString Path;
    };
    // A name starting with a drive letter or two backslashes is a full path and is used unchanged;
    // other names are put after the templates folder, their backslashes kept.
    const TCase cases[] = {
        {QStringLiteral("C:\\Отчеты\\r.frf"), QStringLiteral("C:\\Отчеты\\r.frf")},
        {QStringLiteral("\\\\server\\share\\r.frf"), QStringLiteral("\\\\server\\share\\r.frf")},
        {QStringLiteral("r.frf"), TemplatesFolder() + QStringLiteral("r.frf")},
        {QStringLiteral("Мои\\r.frf"), TemplatesFolder() + QStringLiteral("Мои\\r.frf")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Setting.toStdString());
        hooks.Events.clear();
        AppSettings.SessionResultReport = c.Setting;
        EXPECT_EQ(SessionReportTemplatePath(), c.Path);
        // None of the files exists yet, so each case also shows the warning with the resolved
        // path. This loop therefore has to run before the templates are written below.
        EXPECT_FALSE(PrintSessionReport(2, &session));
        EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{QStringLiteral("Файл \"%1\" не существует").arg(c.Path)});
    }
    // Present under the templates folder (a name with a single backslash included): found;
    // mode 2 only prepares, without a message.
    WriteTemplate(QStringLiteral("r.frf"), QStringLiteral("<p>[SessionTID]</p>"));
    // The file is made with a forward slash while the setting uses a backslash, so opening it has
    // to treat the two as the same separator.
    WriteTemplate(QStringLiteral("Мои/r.frf"), QStringLiteral("<p>[SessionTID]</p>"));
    for (const QString &name : {QStringLiteral("r.frf"), QStringLiteral("Мои\\r.frf")}) {
        hooks.Events.clear();
        AppSettings.SessionResultReport = name;
        EXPECT_TRUE(PrintSessionReport(2, &session));
        EXPECT_TRUE(hooks.Texts(QStringLiteral("warning")).isEmpty());
    }
    // Without a session the call gives false before any preview opens, even in mode 0.
    EXPECT_FALSE(PrintSessionReport(0, nullptr));
}

TEST_F(SessionReportTest, ATemplateOfTheOldBinaryFormatIsReportedAndGivesTrue)
{
    // The length is passed because the data holds a zero byte, at which a QByteArray built from
    // the bare literal would stop after four characters.
    QByteArray binary("FRF2\x00\x01\x02\xFF\xFE report", 17);
    WriteFileBytes(TemplatesFolder() + QStringLiteral("old.frf"), binary);
    // This one is proper HTML, but its letters are single bytes that do not form valid UTF-8, so
    // the encoding alone is enough to refuse it.
    WriteFileBytes(TemplatesFolder() + QStringLiteral("cp1251.frf"), QByteArray("<p>\xCE\xF2\xF7\xE5\xF2</p>"));
    for (const QString &name : {QStringLiteral("old.frf"), QStringLiteral("cp1251.frf")}) {
        hooks.Events.clear();
        AppSettings.SessionResultReport = name;
        // Unlike a missing file, an unsupported format counts as handled: true is returned after
        // one warning. No dialog handler is registered here, so a preview opening by mistake would
        // hold the test up.
        EXPECT_TRUE(PrintSessionReport(0, &session));
        EXPECT_EQ(hooks.Texts(QStringLiteral("warning")),
                  QStringList{QStringLiteral("Формат шаблона отчета не поддерживается: %1").arg(TemplatesFolder() + name)});
    }
}

TEST_F(SessionReportTest, PagesRepeatTheHeaderAndFooterWithTheirNumbers)
{
    QUORVINA_NEED_POPPLER();
    QString paragraphs;
    // Numbered paragraphs make each one identifiable, so a lost, repeated or cut one can be named.
    for (int k = 1; k <= 90; ++k)
        paragraphs += QStringLiteral("<p>Абзац номер %1 отчета о сеансе.</p>").arg(k);
    const QString path = WriteTemplate(
        QStringLiteral("long.frf"),
        QStringLiteral("<html><head><meta name=\"page-size\" content=\"A5\"><meta name=\"page-orientation\" "
                       "content=\"landscape\"><meta name=\"page-margins\" content=\"10\"></head><body>"
                       "<header><p>Верх [SessionTID]</p></header><footer><p>Стр. [Page]/[Pages]</p></footer>")
            + paragraphs + QStringLiteral("<p>Последний абзац</p></body></html>"));
    auto report = Prepared(path);
    const int pages = report->PageCount();
    // Where pages break depends on the fonts installed, so only a minimum is asked for: first,
    // middle and last pages are then all covered.
    ASSERT_GE(pages, 3);
    // These three values come from the meta elements in the head of the template.
    const QPageLayout layout = report->Template.PageLayout;
    EXPECT_EQ(layout.pageSize().id(), QPageSize::A5);
    EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(layout.margins(), QMarginsF(10, 10, 10, 10));
    const QString pdf = Pdf(*report, QStringLiteral("long.pdf"));
    EXPECT_EQ(PdfPageCount(pdf), pages);
    for (int page = 1; page <= pages; ++page) {
        const QString text = PdfText(pdf, page, page);
        // Header and footer are drawn on each page around the body, so they have to be the first
        // and last text the tool reads there. The page fields are filled page by page, the session
        // field is the same throughout.
        EXPECT_TRUE(text.startsWith(QStringLiteral("Верх DEMO-GEO-01"))) << page << ": " << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("Стр. %1/%2").arg(page).arg(pages))) << page << ": " << text.toStdString();
    }
    // Every paragraph once, none cut between two pages.
    const QString all = PdfText(pdf);
    // The word after the number is part of the search, otherwise number 1 would also be found in
    // 10 to 19.
    for (int k = 1; k <= 90; ++k)
        EXPECT_EQ(all.count(QStringLiteral("Абзац номер %1 отчета").arg(k)), 1) << k;

    // Finding: the last paragraph is on the last page, and the search goes round.
    int page = 0;
    // The page handed back counts from 1, so the last page equals the page count.
    ASSERT_TRUE(report->Find(QStringLiteral("Последний абзац"), &page));
    EXPECT_EQ(page, pages);
    // The search continues from the previous hit on the last page, so reaching paragraph 1 shows
    // that it starts again from the top. The blank after the number keeps 10 and the like from
    // matching.
    ASSERT_TRUE(report->Find(QStringLiteral("Абзац номер 1 "), &page));
    EXPECT_EQ(page, 1);
    EXPECT_FALSE(report->Find(QStringLiteral("нет такого текста"), &page));
}

TEST_F(SessionReportTest, ExportsToHtmlOdtTextAndPng)
{
    InstallDefaultTemplate();
    auto report = Prepared(TemplatesFolder() + kDefaultTemplate);
    QString error;
    const QString html = agent.Path(QStringLiteral("r.html"));
    ASSERT_TRUE(report->Export(html, &error)) << error.toStdString();
    const QString page = QString::fromUtf8(ReadFileBytes(html));
    // In HTML the apostrophe stays escaped, while the text export below has to give the plain
    // character.
    EXPECT_TRUE(page.contains(QStringLiteral("Тест д&#39;Артаньяна: география")));
    EXPECT_TRUE(page.contains(QStringLiteral("data:image/png;base64,"))) << "the pie travels inside the page";
    // The pie's internal address means nothing outside the report, so it must have been replaced
    // by the embedded picture.
    EXPECT_FALSE(page.contains(kReportPieSource));

    const QString odt = agent.Path(QStringLiteral("r.odt"));
    ASSERT_TRUE(report->Export(odt, &error));
    // An ODF document is a ZIP archive, and those begin with the letters PK.
    EXPECT_TRUE(ReadFileBytes(odt).startsWith("PK")) << "an ODF package";

    const QString txt = agent.Path(QStringLiteral("r.txt"));
    ASSERT_TRUE(report->Export(txt, &error));
    const QByteArray text = ReadFileBytes(txt);
    EXPECT_TRUE(text.contains(QStringLiteral("Тест д'Артаньяна: география").toUtf8()));
    EXPECT_TRUE(text.contains("\r\n"));
    // QTextDocument keeps a picture as one object replacement character in its plain text, which
    // has to be taken out of the export.
    EXPECT_FALSE(QString::fromUtf8(text).contains(QChar::ObjectReplacementCharacter)) << "no stand-in for the pie";
    // The pattern finds a line feed that follows anything but a carriage return, so mixed line
    // ends fail.
    EXPECT_FALSE(QString::fromUtf8(text).contains(QRegularExpression(QStringLiteral("[^\\r]\\n")))) << "CR LF line ends";

    const QString png = agent.Path(QStringLiteral("r.png"));
    ASSERT_TRUE(report->Export(png, &error));
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    // A4 is 210 by 297 mm: 210 / 25.4 * 150 gives 1240 and 297 / 25.4 * 150 gives 1754.
    EXPECT_EQ(image.width(), 1240); // A4 at 150 dots per inch
    EXPECT_EQ(image.height(), 1754);
    EXPECT_FALSE(QFileInfo::exists(agent.Path(QStringLiteral("r-2.png")))) << "one page";

    // An extension without an exporter gives false and an error text, and no format is chosen in
    // its place.
    EXPECT_FALSE(report->Export(agent.Path(QStringLiteral("r.doc")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(report->Export(agent.Path(QStringLiteral("нет/такой/папки/r.pdf")), &error));
}

TEST_F(SessionReportTest, PicturesComeOnlyFromTheTemplatesOwnFolder)
{
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    red.save(TemplatesFolder() + QStringLiteral("logo.png"));
    // The second picture really exists, so the empty resources below come from its place, not from
    // a missing file.
    red.save(agent.Path(QStringLiteral("outside.png")));
    const QString path = WriteTemplate(
        QStringLiteral("pictures.frf"),
        QStringLiteral("<p><img src=\"logo.png\" width=\"40\" height=\"40\"><img src=\"../../outside.png\" width=\"40\" "
                       "height=\"40\"><img src=\"file://%1\" width=\"40\" height=\"40\"></p>")
            .arg(agent.Path(QStringLiteral("outside.png"))));
    auto report = Prepared(path);
    QTextDocument *body = const_cast<QTextDocument *>(report->Body());
    // A picture that was not loaded gives a null resource. Each is asked for under the address
    // used in the template: a bare name, a path leading upwards and a full file address.
    EXPECT_FALSE(body->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo.png"))).isNull());
    EXPECT_TRUE(body->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("../../outside.png"))).isNull());
    EXPECT_TRUE(body->resource(QTextDocument::ImageResource,
                               QUrl::fromLocalFile(agent.Path(QStringLiteral("outside.png")))).isNull());
}

TEST_F(SessionReportTest, PrintModeWritesThePagesOnceThePrintDialogIsAccepted)
{
    QUORVINA_NEED_POPPLER();
    InstallDefaultTemplate();
    const QString out = agent.Path(QStringLiteral("printed.pdf"));
    // The printer is turned to a PDF file before use, so the test needs no real printer and can
    // look at the pages.
    SetReportPrinterSetUp([&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
    });
    // Registered before the call, since the dialog blocks it. The returned flag tells later
    // whether the handler ran, so a print without a dialog would not pass unnoticed.
    auto accepted = WhenModal("QPrintDialog", [](QWidget *dialog) {
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_TRUE(PrintSessionReport(1, &session));
    EXPECT_TRUE(*accepted);
    EXPECT_TRUE(hooks.Texts(QStringLiteral("warning")).isEmpty());
    ASSERT_TRUE(QFileInfo::exists(out));
    EXPECT_EQ(PdfPageCount(out), 1);
    EXPECT_TRUE(PdfText(out).contains(QStringLiteral("Тест д'Артаньяна: география")));

    // Cancelled: nothing printed, still true.
    QFile::remove(out);
    auto cancelled = WhenModal("QPrintDialog", [](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    // Cancelling is the user's choice and no failure, so the result is the same as after printing.
    EXPECT_TRUE(PrintSessionReport(1, &session));
    EXPECT_TRUE(*cancelled);
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(SessionReportTest, PreviewShowsThePagesAndSavesAndFindsThroughItsToolbar)
{
    QUORVINA_NEED_POPPLER();
    InstallDefaultTemplate();
    QDir().mkpath(agent.Path(QStringLiteral("Reports")));
    const QString saved = agent.Path(QStringLiteral("Reports/из просмотра.pdf"));
    int previewPages = 0;
    bool sawSave = false, sawFind = false;
    // The handler runs while the preview is open and works its toolbar from inside. It writes to
    // the local variables by reference, which still exist because the call below has not returned.
    auto previewed = WhenModal("QPrintPreviewDialog", [&](QWidget *dialog) {
        if (auto *preview = dialog->findChild<QPrintPreviewWidget *>())
            previewPages = preview->pageCount();
        SaveScreenshot(dialog, QStringLiteral("report-preview"));
        // The actions are found by object name, so renaming them in the preview breaks this test.
        auto *save = dialog->findChild<QAction *>(QStringLiteral("actReportSave"));
        auto *find = dialog->findChild<QAction *>(QStringLiteral("actReportFind"));
        ASSERT_TRUE(save);
        ASSERT_TRUE(find);
        // Each inner handler is registered right before the action that opens its dialog, because
        // triggering the action waits for that dialog to close.
        WhenModal("QFileDialog", [&](QWidget *w) {
            sawSave = true;
            // The cast relies on the class name given to WhenModal, which selects the dialog
            // passed in.
            ChooseFile(static_cast<QFileDialog *>(w), saved);
        });
        save->trigger();
        WhenModal("QInputDialog", [&](QWidget *w) {
            sawFind = true;
            auto *input = static_cast<QInputDialog *>(w);
            // A word expected in the default template, so the search ends without a message.
            input->setTextValue(QStringLiteral("Куратор"));
            input->accept();
        });
        find->trigger();
    });
    EXPECT_TRUE(PrintSessionReport(0, &session));
    EXPECT_TRUE(*previewed);
    EXPECT_EQ(previewPages, 1);
    // The two flags show that the inner dialogs really opened; without them a dead toolbar button
    // would surface only indirectly, or not at all for the search.
    EXPECT_TRUE(sawSave);
    EXPECT_TRUE(sawFind);
    EXPECT_TRUE(hooks.Texts(QStringLiteral("information")).isEmpty()) << "the text was found";
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_TRUE(PdfText(saved).contains(QStringLiteral("DEMO-GEO-01")));
}

} // namespace
