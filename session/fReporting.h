#pragma once
// The session report: a printable document about one session, laid out by a report
// template (".frf"), previewed, printed or saved.
//
// Template format. A ".frf" template is a UTF-8 HTML file that QTextDocument renders:
//   - page set-up in <meta> elements of its head, each optional:
//       <meta name="page-size" content="A4">          A3, A4, A5, B5, Letter, Legal, or
//                                                      "210x297" (millimetres)
//       <meta name="page-orientation" content="portrait">   or "landscape"
//       <meta name="page-margins" content="20 15 20 15">    millimetres: top right bottom
//                                                      left (one value: all four)
//   - a running header and footer: the first <header>...</header> and
//     <footer>...</footer> elements of the body, repeated on every page; they may use
//     [Page] and [Pages] (the page number and the number of pages);
//   - fields [Name] or [Name:format] anywhere, for the report variables below. A name
//     no variable has prints empty. Texts are HTML-escaped (line breaks become <br>) and
//     never evaluated. Date-times format with a QDateTime pattern (default
//     "dd.MM.yyyy hh:mm:ss", Russian month names), numbers with "0.00"-style patterns
//     (a "0" is a digit always shown, a "#" one shown when not 0; decimal point ".");
//     a format that is no such pattern gives the default;
//   - the pie of the result window's chart: <img src="quorvina:pie" width="W" height="H">
//     (SessionIntermediatePoint against SessionMaxPossiblePoint);
//   - pictures and style sheets only from inside the template's own folder; nothing
//     from elsewhere or from the network is loaded.
// A file that is not UTF-8 text (the old binary templates) is not a template of this
// engine: the warning "Формат шаблона отчета не поддерживается: <file>".
//
// Report variables, in this order: SessionExpertNeed, SessionRepeated ("Да"/"Нет"),
// SessionStarted (date-time), SessionFullPersonName, SessionGroupName (always empty),
// SessionTestName, SessionTestFile, SessionTestType (from the tests cache by the TID;
// empty when it is not there), SessionResultFormulation, SessionResultGrade (number; by
// default as the estimation is shown, letter codes included), SessionResultLevel
// ("12.5 %"), SessionResultDescription, SessionDuration ("1 ч 2 мин 05 сек"),
// SessionIntermediatePoint, SessionMaxPossiblePoint (numbers, default "0.00"),
// SessionPID, SessionTID, SessionSID.
//
// The preview (QPrintPreviewDialog: zoom, page set-up, print) adds saving (PDF, HTML,
// ODT, text, PNG) and finding; a saved report is not opened again by the agent.

#include "foundation/NVDateTime.h"

#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QPrinter;
class QTextDocument;
class QWidget;

namespace quorvina {

class TSessionAccount;

inline const QString kReportPieSource = QStringLiteral("quorvina:pie");
inline const QString kDefaultReportDateFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

struct TReportValue {
    enum class TKind { Empty, Text, Number, DateTime };
    TKind Kind = TKind::Empty;
    QString Text;
    double Number = 0;
    TDateTime Moment;
    QString DefaultFormat; // numbers: a pattern, or "" for the estimation's own text

    static TReportValue Empty() { return {}; }
    static TReportValue FromText(const QString &text);
    static TReportValue FromNumber(double number, const QString &defaultFormat);
    static TReportValue FromDateTime(TDateTime moment);
};

// A number by a "0.00"-style pattern (digits "0" and "#", at most one "."); nullopt for a
// pattern that is none.
std::optional<QString> FormatNumberPattern(double value, const QString &pattern);
// The value's text for a field with that format ("" for the default).
QString FormatReportValue(const TReportValue &value, const QString &format);

// The variables by name, in the order they were first set.
class TReportVariables {
public:
    void Set(const QString &name, const TReportValue &value);
    const TReportValue *Find(const QString &name) const;
    QStringList Names() const;
    void Clear() { items_.clear(); }

private:
    std::vector<std::pair<QString, TReportValue>> items_;
};

// Every [Name] or [Name:format] field of the text replaced by its escaped value ("" for
// an unknown name). Values are not searched for fields again.
QString FillReportFields(const QString &html, const TReportVariables &variables);

enum class TTemplateLoad { Loaded, Unsupported, Unreadable };

struct TReportTemplate {
    QString FileName;
    QString Folder;   // the template's folder (pictures and style sheets come from here)
    QString Head;     // what the head holds, fields not yet filled
    QString Body;     // the body without the header and footer
    QString Header;
    QString Footer;
    QPageLayout PageLayout; // A4 portrait, margins 15 mm unless the template says

    TTemplateLoad Load(const QString &path, QString *error = nullptr);
};

class TSessionReport {
public:
    TSessionReport();
    ~TSessionReport();
    TSessionReport(const TSessionReport &) = delete;
    TSessionReport &operator=(const TSessionReport &) = delete;

    TReportTemplate Template;
    TReportVariables Variables;
    // The pie's points (set with the variables).
    double PiePoint = 0;
    double PieMaxPoint = 0;

    TTemplateLoad LoadTemplate(const QString &path, QString *error = nullptr);
    // The variables of the session, in the order above.
    void SetSessionVariables(const TSessionAccount *account);
    // Fills the fields and lays the pages out for the template's page set-up; true when
    // at least one page was built.
    bool Prepare();
    int PageCount() const;
    const QTextDocument *Body() const;
    // The body as the page set-up lays it out (in layout pixels of 96 per inch).
    QSizeF BodyPageSize() const;

    // Paints pages from..to (1-based, inclusive) onto a painter whose origin is the top-left
    // corner of the paper of the layout, on a device of dpi dots per inch; newPage is called
    // between two pages (false stops). A layout other than the prepared one lays the pages
    // out again.
    void RenderPages(QPainter &painter, const QPageLayout &layout, double dpi, int from, int to,
                     const std::function<bool()> &newPage);
    // The pages the printer's range asks for (all when it names none), full page.
    void Print(QPrinter &printer);

    // Saves the prepared report; the format follows the extension: .pdf, .html/.htm,
    // .odt, .txt (CR LF line ends, UTF-8), .png (page 1 under the name, page k as
    // "<name>-k.png"). Each file is written whole or not at all. False with a message
    // for the person in *error.
    bool Export(const QString &path, QString *error = nullptr);

    // Finds the text after the last match (from the start again at the end); true with
    // the page it is on, which the pages then show highlighted.
    bool Find(const QString &text, int *page);
    void ClearFind();

private:
    class TDocument;
    void Layout(const QPageLayout &layout);
    std::unique_ptr<QTextDocument> MakeDocument(const QString &bodyHtml) const;
    QString FilledHtml(const QString &bodyHtml, int page, int pages) const;
    QString FilledForExport() const;

    std::unique_ptr<QTextDocument> body_;
    QPageLayout laidOut_;
    double headerHeight_ = 0;
    double footerHeight_ = 0;
    QTextCursor found_;
};

// The template named by the setting SessionResultReport: the name itself when it holds
// ":" or begins with "\\" or "/", else under the templates folder (AppFolder +
// "Reports/Templates/").
QString SessionReportTemplatePath();

// Mode 0 previews, mode 1 prints through the print dialog; other modes only prepare.
// False for no record or a template that does not exist (the warning "Файл "<path>" не
// существует"); true otherwise, also when nothing was printed.
bool PrintSessionReport(int mode, const TSessionAccount *account);

// Called with each printer the report makes, before its dialog opens (tests point the
// output at a file). Null in the program.
void SetReportPrinterSetUp(std::function<void(QPrinter &)> setUp);

} // namespace quorvina
