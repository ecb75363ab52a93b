/*
 * Turns a test session into a printable report by filling the fields of an HTML template and
 * painting the resulting rich text page by page. PrintSessionReport runs the chain: LoadTemplate,
 * SetSessionVariables, Prepare, then the preview or the print dialog, both of which paint through
 * RenderPages. The order matters, since body_ is built from the template and variables as they
 * stand when Prepare runs. The body is one document cut into pages, while header and footer are
 * rebuilt for each page because they may show its number. Layout uses 96 pixels per inch and is
 * scaled to the device when painted.
 */
#include "session/fReporting.h"

#include "foundation/NVPath.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UiHooks.h"
#include "session/UResultChart.h"
#include "shell/UDecorColors.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVSessions.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QInputDialog>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace quorvina {

namespace {

// Pages are laid out in pixels of 96 per inch, whatever the device they are painted on.
constexpr double kLayoutDpi = 96.0;
// Space kept between the body and a header or footer. Layout counts it into their heights, and
// RenderPages adds it back when it places the footer.
constexpr double kHeaderGap = 8.0;
// The pie is drawn at three times its size in the page, so it prints sharp.
constexpr int kPieScale = 3;
const QSize kDefaultPieSize(320, 180);

// Optional hook, called with each printer made for the preview or the print dialog before that
// dialog opens.
std::function<void(QPrinter &)> g_printerSetUp;

QRegularExpression FieldPattern()
{
    // Matches a name in brackets, optionally with a colon and a format:
    // [SessionStarted:dd.MM.yyyy] has the format dd.MM.yyyy, while [1] stays plain text because a
    // name starts with a letter. Leaving brackets, angle brackets and line breaks out of the
    // format keeps a match from running on into markup.
    static const QRegularExpression re(QStringLiteral("\\[([A-Za-z][A-Za-z0-9_]*)(?::([^\\]\\[\\r\\n<>]*))?\\]"));
    return re;
}

QString EscapeValue(const QString &text)
{
    // Escaping must come before the line breaks are turned into tags, or those tags would be
    // escaped too. The single quote is added by hand because toHtmlEscaped leaves it alone, and a
    // value may stand inside a single-quoted attribute.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    // The two-character break is tried first, so a Windows line end gives one break and not two.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\r|\\n"));
    escaped.replace(breaks, QStringLiteral("<br>"));
    return escaped;
}

// A device of 96 dots per inch that the documents lay out for.
QPaintDevice *LayoutDevice()
{
    // Static because the document layouts keep a pointer to the device. 96 / 0.0254 is 3779.5,
    // rounded to 3780 dots per metre, which reads back as 96 per inch.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dpm = int(std::lround(kLayoutDpi / 0.0254));
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        return image;
    }();
    return &device;
}

QString Attribute(const QString &tag, const QString &name)
{
    // The value may be double-quoted, single-quoted or bare, one group for each. The name goes
    // into the pattern as it is, so callers must pass plain words without special characters.
    const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(tag);
    if (!m.hasMatch())
        return {};
    // Only one of the three groups takes part in a match; the others report a start of -1.
    for (int k = 1; k <= 3; ++k)
        if (m.capturedStart(k) >= 0)
            return m.captured(k);
    return {};
}

// The first element of that tag: its inner text, removed from the text.
QString TakeElement(QString &html, const QString &tag)
{
    // The name must be followed by white space or the end of the tag, so a search for head does
    // not stop at a header element. The lazy middle part ends at the first closing tag of that
    // name.
    const QRegularExpression re(QStringLiteral("<%1(?:\\s[^>]*)?>(.*?)</%1\\s*>").arg(tag),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(html);
    if (!m.hasMatch())
        return {};
    const QString inner = m.captured(1);
    html.remove(m.capturedStart(), m.capturedLength());
    return inner;
}

// Accepts a known name or a width and height in millimetres: "210 x 297" gives a custom size,
// while "20x50" is refused because each side must lie between 30 and 2000. On a refusal the caller
// keeps the size it has.
std::optional<QPageSize> ParsePageSize(const QString &text)
{
    const QString t = text.trimmed().toLower();
    struct TNamed {
        const char *Name;
        QPageSize::PageSizeId Id;
    };
    static const TNamed named[] = {{"a3", QPageSize::A3},       {"a4", QPageSize::A4},       {"a5", QPageSize::A5},
                                   {"b5", QPageSize::B5},       {"letter", QPageSize::Letter}, {"legal", QPageSize::Legal}};
    for (const TNamed &n : named)
        if (t == QLatin1String(n.Name))
            return QPageSize(n.Id);
    static const QRegularExpression mm(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*x\\s*(\\d+(?:\\.\\d+)?)$"));
    const QRegularExpressionMatch m = mm.match(t);
    if (m.hasMatch()) {
        const double w = m.captured(1).toDouble(), h = m.captured(2).toDouble();
        if (w >= 30 && h >= 30 && w <= 2000 && h <= 2000)
            return QPageSize(QSizeF(w, h), QPageSize::Millimeter);
    }
    return std::nullopt;
}

// Takes one value for all sides or four in the order of CSS, in millimetres from 0 to 100. "10 15
// 20 25" means top 10, right 15, bottom 20, left 25, while QMarginsF wants left first, hence the
// changed order below. One bad part, such as "10mm", refuses the whole text.
std::optional<QMarginsF> ParseMargins(const QString &text)
{
    QList<double> values;
    for (const QString &part : text.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (!ok || v < 0 || v > 100)
            return std::nullopt;
        values << v;
    }
    if (values.size() == 1)
        return QMarginsF(values[0], values[0], values[0], values[0]);
    if (values.size() == 4)
        return QMarginsF(values[3], values[0], values[1], values[2]); // top right bottom left
    return std::nullopt;
}

// The rectangle inside the margins and the paper, in layout pixels.
QRectF ContentRect(const QPageLayout &layout)
{
    const QRectF paper = layout.fullRectPoints();
    const QMarginsF m = layout.margins(QPageLayout::Point);
    // A point is 1/72 inch and a layout pixel 1/96, so a margin of 72 points becomes 96 pixels.
    const double k = kLayoutDpi / 72.0;
    return QRectF(m.left() * k, m.top() * k, (paper.width() - m.left() - m.right()) * k,
                  (paper.height() - m.top() - m.bottom()) * k);
}

QSizeF PaperSize(const QPageLayout &layout)
{
    // The rectangle already follows the orientation. Upright A4, 595 by 842 points, comes to about
    // 793 by 1123 pixels.
    const QRectF paper = layout.fullRectPoints();
    return QSizeF(paper.width() * kLayoutDpi / 72.0, paper.height() * kLayoutDpi / 72.0);
}

QImage PieImage(const QSize &size, double point, double maxPoint)
{
    // A 320 by 180 pie gets 960 by 540 pixels. The painter is scaled by the same factor, so the
    // chart and its 12 pixel font are still laid out in page units.
    QImage image(size * kPieScale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(kPieScale, kPieScale);
    QFont font = QApplication::font();
    font.setPixelSize(12);
    painter.setFont(font);
    const TResultChartValues chart =
        ComputeResultChart(point, maxPoint, ToQColor(DecorMainColor), ToQColor(OddItemBrushColor));
    PaintResultChart(painter, QRectF(0, 0, size.width(), size.height()), chart.Slices, QColor());
    painter.end();
    return image;
}

// The pie drawn where its element stands, as vector shapes and text (sharp at every zoom,
// its legend searchable in a PDF).
constexpr int kPieObjectType = QTextFormat::UserObject + 1;
// The points travel inside the text format, so drawObject can compute the chart from the format
// alone.
constexpr int kPiePointProperty = QTextFormat::UserProperty + 1;
constexpr int kPieMaxPointProperty = QTextFormat::UserProperty + 2;

class TPieObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    // Width and height fall back separately: an element with only a width of 200 becomes 200 by
    // 180.
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        const QTextImageFormat f = format.toImageFormat();
        return QSizeF(f.width() > 0 ? f.width() : kDefaultPieSize.width(), f.height() > 0 ? f.height() : kDefaultPieSize.height());
    }
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) override
    {
        const TResultChartValues chart =
            ComputeResultChart(format.doubleProperty(kPiePointProperty), format.doubleProperty(kPieMaxPointProperty),
                               ToQColor(DecorMainColor), ToQColor(OddItemBrushColor));
        // The painter is shared with the rest of the document, so the font set for the legend must
        // not outlast this object.
        painter->save();
        QFont font = painter->font();
        font.setPixelSize(12);
        painter->setFont(font);
        PaintResultChart(*painter, rect, chart.Slices, QColor());
        painter->restore();
    }
};

// Turns the pie's picture elements of a document into pie objects.
void MakePieObjects(QTextDocument &doc, double point, double maxPoint)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat()
                || fragment.charFormat().toImageFormat().name() != kReportPieSource)
                continue;
            // Starting from the fragment's own format keeps its width and height, which
            // intrinsicSize reads later. setCharFormat replaces the whole format, so a fresh one
            // would lose them.
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            format.setObjectType(kPieObjectType);
            format.setProperty(kPiePointProperty, point);
            format.setProperty(kPieMaxPointProperty, maxPoint);
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

QString ExtensionOf(const QString &path) { return QFileInfo(path).suffix().toLower(); }

// Writes through QSaveFile, which replaces the target only on commit. If opening, writing or
// committing fails, a file that already stood there keeps its old content, and the caller gets one
// message for all three cases.
bool WriteWhole(const QString &path, const std::function<bool(QIODevice &)> &write, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && write(file) && file.commit())
        return true;
    file.cancelWriting();
    if (error)
        *error = QStringLiteral("Невозможно записать файл \"%1\"").arg(path);
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Values and fields

TReportValue TReportValue::FromText(const QString &text)
{
    TReportValue v;
    v.Kind = TKind::Text;
    v.Text = text;
    return v;
}

TReportValue TReportValue::FromNumber(double number, const QString &defaultFormat)
{
    TReportValue v;
    v.Kind = TKind::Number;
    v.Number = number;
    v.DefaultFormat = defaultFormat;
    return v;
}

TReportValue TReportValue::FromDateTime(TDateTime moment)
{
    TReportValue v;
    v.Kind = TKind::DateTime;
    v.Moment = moment;
    v.DefaultFormat = kDefaultReportDateFormat;
    return v;
}

// Only the decimals of the pattern count: "0.00" gives exactly two, "0.0#" one or two, "#.##" none
// to two, and "000" formats like "0". Text with other characters, without a # or 0, or with more
// than 15 decimals gives nullopt, so the caller can choose another format.
std::optional<QString> FormatNumberPattern(double value, const QString &pattern)
{
    static const QRegularExpression shape(QStringLiteral("^[#0]*(?:\\.[#0]*)?$"));
    const QString p = pattern.trimmed();
    if (p.isEmpty() || !p.contains(QRegularExpression(QStringLiteral("[#0]"))) || !shape.match(p).hasMatch())
        return std::nullopt;
    const qsizetype dot = p.indexOf(QLatin1Char('.'));
    const QString decimals = dot < 0 ? QString() : p.mid(dot + 1);
    const int minDecimals = int(decimals.count(QLatin1Char('0')));
    const int maxDecimals = int(decimals.size());
    if (maxDecimals > 15)
        return std::nullopt;
    return FormatNumber(value, maxDecimals, minDecimals);
}

QString FormatReportValue(const TReportValue &value, const QString &format)
{
    switch (value.Kind) {
    case TReportValue::TKind::Empty:
        return {};
    case TReportValue::TKind::Text:
        return value.Text;
    case TReportValue::TKind::Number: {
        // A field's format that is no number pattern falls through to the default instead of
        // failing. Without a default the number is written by ScoreToText, and a default that
        // cannot be used ends in a plain call with 2 decimals.
        if (!format.isEmpty())
            if (const std::optional<QString> text = FormatNumberPattern(value.Number, format))
                return *text;
        if (value.DefaultFormat.isEmpty())
            return ScoreToText(value.Number);
        return FormatNumberPattern(value.Number, value.DefaultFormat).value_or(FormatNumber(value.Number, 2));
    }
    case TReportValue::TKind::DateTime: {
        if (!value.Moment.IsValid())
            return {};
        const QString pattern = format.isEmpty() ? value.DefaultFormat : format;
        // The locale is fixed, so month and day names come out in Russian whatever the system's
        // language.
        return QLocale(QLocale::Russian).toString(value.Moment.ToQDateTime(), pattern);
    }
    }
    return {};
}

void TReportVariables::Set(const QString &name, const TReportValue &value)
{
    // An existing name is overwritten in place, so Names keeps the order of first setting. Names
    // are compared with letter case.
    for (auto &item : items_)
        if (item.first == name) {
            item.second = value;
            return;
        }
    items_.emplace_back(name, value);
}

// The pointer leads into items_, so use it before the next Set or Clear.
const TReportValue *TReportVariables::Find(const QString &name) const
{
    for (const auto &item : items_)
        if (item.first == name)
            return &item.second;
    return nullptr;
}

QStringList TReportVariables::Names() const
{
    QStringList names;
    for (const auto &item : items_)
        names << item.first;
    return names;
}

// Copies the text between fields unchanged and puts the escaped value in place of each field. A
// name that is not among the variables vanishes: "A [Nothing] B" keeps only the two spaces between
// A and B. Inserted values are not searched again, so brackets inside a value stay as text.
QString FillReportFields(const QString &html, const TReportVariables &variables)
{
    QString out;
    out.reserve(html.size());
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = FieldPattern().globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(from, m.capturedStart() - from);
        if (const TReportValue *value = variables.Find(m.captured(1)))
            out += EscapeValue(FormatReportValue(*value, m.captured(2)));
        from = m.capturedEnd();
    }
    out += QStringView(html).mid(from);
    return out;
}

// ---------------------------------------------------------------------------------------
// The template

TTemplateLoad TReportTemplate::Load(const QString &path, QString *error)
{
    *this = TReportTemplate();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Невозможно открыть файл \"%1\"").arg(path);
        return TTemplateLoad::Unreadable;
    }
    const QByteArray bytes = file.readAll();
    // A zero byte points to a binary file or UTF-16. Unsupported comes back without an error text,
    // so the caller words that message itself; only Unreadable fills error.
    if (bytes.contains('\0'))
        return TTemplateLoad::Unsupported;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return TTemplateLoad::Unsupported;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    FileName = path;
    Folder = QFileInfo(path).absolutePath();
    QString rest = text;
    // Taken out first, so the title and styles do not remain in the text that becomes the body
    // when there is no body element.
    Head = TakeElement(rest, QStringLiteral("head"));
    QString body = rest;
    // The capture is greedy and runs to the last closing body tag. Without such an element, the
    // remaining text serves as the body once the html and doctype tags are removed.
    const QRegularExpression bodyTag(QStringLiteral("<body(?:\\s[^>]*)?>(.*)</body\\s*>"),
                                     QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch m = bodyTag.match(rest); m.hasMatch())
        body = m.captured(1);
    else
        body.remove(QRegularExpression(QStringLiteral("</?html(?:\\s[^>]*)?>|<!DOCTYPE[^>]*>"),
                                       QRegularExpression::CaseInsensitiveOption));
    // Header and footer are cut out of the body because they repeat on each page; left in, they
    // would also flow with the text. Only the first element of each kind is taken.
    Header = TakeElement(body, QStringLiteral("header"));
    Footer = TakeElement(body, QStringLiteral("footer"));
    Body = body;

    // These defaults hold until a meta tag gives a usable value: an unreadable size or margin
    // leaves the current one, and with repeated tags the last usable one wins. An orientation
    // other than landscape counts as portrait.
    QPageSize size(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins(15, 15, 15, 15);
    const QRegularExpression meta(QStringLiteral("<meta\\s[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator it = meta.globalMatch(Head);
    while (it.hasNext()) {
        const QString tag = it.next().captured();
        const QString name = Attribute(tag, QStringLiteral("name")).trimmed().toLower();
        const QString content = Attribute(tag, QStringLiteral("content"));
        if (name == QLatin1String("page-size")) {
            if (const auto s = ParsePageSize(content))
                size = *s;
        } else if (name == QLatin1String("page-orientation")) {
            orientation = content.trimmed().compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0
                              ? QPageLayout::Landscape
                              : QPageLayout::Portrait;
        } else if (name == QLatin1String("page-margins")) {
            if (const auto m = ParseMargins(content))
                margins = *m;
        }
    }
    PageLayout = QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    PageLayout.setMode(QPageLayout::FullPageMode); // margins may then be anything the paper holds
    PageLayout.setMargins(margins);
    return TTemplateLoad::Loaded;
}

// ---------------------------------------------------------------------------------------
// The report

// A document that loads pictures and style sheets only from the template's folder.
class TSessionReport::TDocument : public QTextDocument {
public:
    explicit TDocument(QString folder) : folder_(std::move(folder)) {}

protected:
    // The base class is not called, so whatever is refused here is not loaded in another way. An
    // empty template folder refuses all loading.
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource)
            return {};
        if (!name.isRelative() || name.path().isEmpty() || folder_.isEmpty())
            return {};
        // Both paths go through CanonicalPath so that they are compared in the same form; a name
        // that does not end up inside the template's folder yields nothing.
        const QString root = CanonicalPath(folder_);
        const QString path = CanonicalPath(folder_ + QLatin1Char('/') + name.path());
        if (root.isEmpty() || !PathIsInside(path, root) || !QFileInfo(path).isFile())
            return {};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > 32 * 1024 * 1024)
            return {};
        // Style sheets are handed over as text, pictures as the raw bytes of the file, which Qt
        // decodes itself.
        const QByteArray bytes = file.readAll();
        if (type == QTextDocument::StyleSheetResource)
            return QString::fromUtf8(bytes);
        return bytes;
    }

private:
    QString folder_;
};

TSessionReport::TSessionReport() = default;
TSessionReport::~TSessionReport() = default;

TTemplateLoad TSessionReport::LoadTemplate(const QString &path, QString *error)
{
    // Body and search hit belong to the old template, so both go before the new one is read. Until
    // Prepare runs again, PageCount is 0 and RenderPages draws nothing.
    body_.reset();
    found_ = QTextCursor();
    return Template.Load(path, error);
}

// Starts from an empty set, so nothing from an earlier session remains; without an account the set
// stays empty and the template's fields come out blank. The account's Result and its
// ResultDescription must exist, since both are dereferenced unchecked.
void TSessionReport::SetSessionVariables(const TSessionAccount *account)
{
    Variables.Clear();
    if (!account)
        return;
    const TTestResult &r = *account->Result;
    const auto yesNo = [](bool yes) { return TReportValue::FromText(yes ? QStringLiteral("Да") : QStringLiteral("Нет")); };
    Variables.Set(QStringLiteral("SessionExpertNeed"), yesNo(!account->NeedExpertQuestionIDs.isEmpty()));
    Variables.Set(QStringLiteral("SessionRepeated"), yesNo(account->SessionState == 1));
    Variables.Set(QStringLiteral("SessionStarted"), TReportValue::FromDateTime(account->SessionStarted));
    Variables.Set(QStringLiteral("SessionFullPersonName"), TReportValue::Empty());
    Variables.Set(QStringLiteral("SessionGroupName"), TReportValue::Empty());

    // The caches are parallel lists: the position of the test's ID in TestTIDCache also picks its
    // name, file and type. An unknown test leaves -1, and the size checks below allow for lists of
    // different length.
    qsizetype at = -1;
    for (qsizetype k = 0; k < TestTIDCache.size() && at < 0; ++k)
        if (TestTIDCache[k].compare(account->TID, Qt::CaseInsensitive) == 0)
            at = k;
    const auto cached = [at](const QStringList &list) {
        return at >= 0 && at < list.size() ? TReportValue::FromText(list[at]) : TReportValue::Empty();
    };
    Variables.Set(QStringLiteral("SessionTestName"), cached(TestNameCache));
    Variables.Set(QStringLiteral("SessionTestFile"), cached(TestFileCache));
    TReportValue kind;
    // The cached text is accepted only if it yields a number from 0 to 6; otherwise kind keeps its
    // initial value.
    if (at >= 0 && at < TestTypeCache.size())
        if (const std::optional<std::int32_t> k = IndexWordNumber(TestTypeCache[at]); k && *k >= 0 && *k <= 6)
            kind = TReportValue::FromText(TestKindName(std::uint8_t(*k)));
    Variables.Set(QStringLiteral("SessionTestType"), kind);

    Variables.Set(QStringLiteral("SessionResultFormulation"), TReportValue::FromText(r.ResultFormulation));
    // The empty default format sends this number to ScoreToText, unless the field brings a format
    // of its own.
    Variables.Set(QStringLiteral("SessionResultGrade"), TReportValue::FromNumber(r.ResultEstimation, QString()));
    // Share of the maximum in percent: 7.5 points of 10 give 75. A negative score or a maximum of
    // 0 gives 0, which also avoids dividing by zero.
    const double level =
        r.IntermediatePoint >= 0 && r.MaxPossiblePoint != 0 ? r.IntermediatePoint * 100 / r.MaxPossiblePoint : 0;
    Variables.Set(QStringLiteral("SessionResultLevel"), TReportValue::FromText(FormatNumber(level, 1, 1) + QStringLiteral(" %")));
    Variables.Set(QStringLiteral("SessionResultDescription"), TReportValue::FromText(r.ResultDescription->Text));
    Variables.Set(QStringLiteral("SessionDuration"), TReportValue::FromText(SecondsToText(account->SessionDuration)));
    Variables.Set(QStringLiteral("SessionIntermediatePoint"), TReportValue::FromNumber(r.IntermediatePoint, QStringLiteral("0.00")));
    Variables.Set(QStringLiteral("SessionMaxPossiblePoint"), TReportValue::FromNumber(r.MaxPossiblePoint, QStringLiteral("0.00")));
    Variables.Set(QStringLiteral("SessionPID"), TReportValue::FromText(account->PID));
    Variables.Set(QStringLiteral("SessionTID"), TReportValue::FromText(account->TID));
    Variables.Set(QStringLiteral("SessionSID"), TReportValue::FromText(account->SID));
    // Kept beside the variables because MakeDocument draws the pie from the numbers and not from a
    // field.
    PiePoint = r.IntermediatePoint;
    PieMaxPoint = r.MaxPossiblePoint;
}

QString TSessionReport::FilledHtml(const QString &bodyHtml, int page, int pages) const
{
    // Works on a copy, so page numbers do not remain in Variables. Prepare passes page 0 for the
    // body, which is one document across all pages and has no single number to show; Page and
    // Pages are then not set here.
    TReportVariables variables = Variables;
    if (page > 0) {
        variables.Set(QStringLiteral("Page"), TReportValue::FromNumber(page, QStringLiteral("0")));
        variables.Set(QStringLiteral("Pages"), TReportValue::FromNumber(pages, QStringLiteral("0")));
    }
    return QStringLiteral("<html><head>") + FillReportFields(Template.Head, variables) + QStringLiteral("</head><body>")
           + FillReportFields(bodyHtml, variables) + QStringLiteral("</body></html>");
}

std::unique_ptr<QTextDocument> TSessionReport::MakeDocument(const QString &html) const
{
    auto doc = std::make_unique<TDocument>(Template.Folder);
    // Set before any text, so font sizes and widths are measured at 96 per inch and not by the
    // screen. The document margin is 0 because the margins come from the page layout.
    doc->documentLayout()->setPaintDevice(LayoutDevice());
    doc->setDocumentMargin(0);
    QFont font = QApplication::font();
    font.setPointSizeF(10);
    doc->setDefaultFont(font);
    // The pie at the size its element asks for (width and height given in the element).
    static const QRegularExpression pieTag(QStringLiteral("<img\\s[^>]*src\\s*=\\s*[\"']?quorvina:pie[\"']?[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString text = html;
    QRegularExpressionMatch m = pieTag.match(text);
    if (m.hasMatch()) {
        const QString tag = m.captured();
        // Width and height are taken separately from the first pie element and then applied to all
        // of them. A value that is missing, not a number or outside 1 to 2000 leaves the default
        // of 320 or 180.
        QSize size = kDefaultPieSize;
        const int w = Attribute(tag, QStringLiteral("width")).toInt(), h = Attribute(tag, QStringLiteral("height")).toInt();
        if (w > 0 && w <= 2000)
            size.setWidth(w);
        if (h > 0 && h <= 2000)
            size.setHeight(h);
        text.replace(pieTag, QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\">")
                                 .arg(kReportPieSource)
                                 .arg(size.width())
                                 .arg(size.height()));
        // The picture is registered before setHtml, so it is known when the text refers to it. The
        // HTML export later reads this same image back from the document.
        doc->addResource(QTextDocument::ImageResource, QUrl(kReportPieSource), PieImage(size, PiePoint, PieMaxPoint));
    }
    doc->setHtml(text);
    if (m.hasMatch()) {
        // The handler is a child of the document and is freed with it. It is registered before
        // MakePieObjects creates formats of this type, so the layout can already measure and draw
        // them.
        doc->documentLayout()->registerHandler(kPieObjectType, new TPieObject(doc.get()));
        MakePieObjects(*doc, PiePoint, PieMaxPoint);
    }
    return doc;
}

// Measures header and footer and gives the body the height that is left. With a content height of
// 1000, a header text of 60 and a footer text of 20, the gaps make them 68 and 28, and 904 remain
// for each body page. body_ must already exist.
void TSessionReport::Layout(const QPageLayout &layout)
{
    laidOut_ = layout;
    const QRectF content = ContentRect(layout);
    const auto height = [&](const QString &part) {
        // A blank part takes no room at all, not even the gap.
        if (part.trimmed().isEmpty())
            return 0.0;
        // The page count depends on the height measured here and is not known yet, so 888 reserves
        // room for numbers of three wide digits.
        const std::unique_ptr<QTextDocument> doc = MakeDocument(FilledHtml(part, 888, 888));
        doc->setTextWidth(content.width());
        return doc->size().height() + kHeaderGap;
    };
    headerHeight_ = height(Template.Header);
    footerHeight_ = height(Template.Footer);
    // The floor of 48 keeps the page size positive when header and footer fill the page.
    const double bodyHeight = std::max(48.0, content.height() - headerHeight_ - footerHeight_);
    body_->setPageSize(QSizeF(std::max(48.0, content.width()), bodyHeight));
}

// Builds the body anew from the current template and variables, then lays it out. After either
// changes it has to run again, since body_ does not follow them. The old search hit belongs to the
// body being replaced and is dropped first.
bool TSessionReport::Prepare()
{
    found_ = QTextCursor();
    body_ = MakeDocument(FilledHtml(Template.Body, 0, 0));
    Layout(Template.PageLayout);
    return PageCount() >= 1;
}

int TSessionReport::PageCount() const { return body_ ? body_->pageCount() : 0; }
const QTextDocument *TSessionReport::Body() const { return body_.get(); }
QSizeF TSessionReport::BodyPageSize() const { return body_ ? body_->pageSize() : QSizeF(); }

// Paints pages from to to, counted from 1 and cut to those that exist. newPage is called between
// pages but not before the first, since the painter already stands on a fresh one; if it returns
// false, painting stops. An empty newPage suits a device with a single page.
void TSessionReport::RenderPages(QPainter &painter, const QPageLayout &layout, double dpi, int from, int to,
                                 const std::function<bool()> &newPage)
{
    if (!body_)
        return;
    // The paper may have been changed in a dialog, so the body is laid out again when size,
    // orientation or margins differ. laidOut_ keeps the new layout, which a later Export then
    // uses. The page count is read afterwards because it may change here.
    if (!(layout.pageSize().isEquivalentTo(laidOut_.pageSize()) && layout.orientation() == laidOut_.orientation()
          && layout.margins(QPageLayout::Point) == laidOut_.margins(QPageLayout::Point)))
        Layout(layout);
    const int pages = PageCount();
    const QRectF content = ContentRect(laidOut_);
    const QSizeF bodySize = body_->pageSize();
    // At 300 dots per inch the factor is 3.125. The painter does the enlarging, so the coordinates
    // below stay in layout pixels.
    const double scale = dpi / kLayoutDpi;
    const int first = std::max(1, from);
    const int last = std::min(pages, to);
    for (int page = first; page <= last; ++page) {
        if (page > first && newPage && !newPage())
            break;
        painter.save();
        painter.scale(scale, scale);
        const auto drawPart = [&](const QString &part, double top) {
            if (part.trimmed().isEmpty())
                return;
            const std::unique_ptr<QTextDocument> doc = MakeDocument(FilledHtml(part, page, pages));
            doc->setTextWidth(content.width());
            painter.save();
            painter.translate(content.left(), top);
            doc->drawContents(&painter);
            painter.restore();
        };
        drawPart(Template.Header, content.top());
        // footerHeight_ includes the gap; adding it back makes the footer's text end at the bottom
        // margin and leaves the gap above it.
        drawPart(Template.Footer, content.bottom() - footerHeight_ + kHeaderGap);

        const double bodyTop = content.top() + headerHeight_;
        // The body is one tall column of pages. With a page height of 900, page 3 starts at 1800,
        // and the translation moves that point up to the top of the body area.
        const QRectF clip(0, (page - 1) * bodySize.height(), bodySize.width(), bodySize.height());
        painter.save();
        painter.translate(content.left(), bodyTop - clip.top());
        // Set after the translation, so the rectangle is in document coordinates, like the clip in
        // the paint context.
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        // Lines that only touch the page's edge (the first line of the next page starts
        // where this page ends) are not drawn: clipped away they would still be text.
        context.clip = clip.adjusted(0, 0.5, 0, -0.5);
        context.palette.setColor(QPalette::Text, Qt::black);
        // The search hit is painted as a selection, so the document's own formats stay untouched.
        if (found_.hasSelection()) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = found_;
            selection.format.setBackground(QColor(0xFF, 0xE0, 0x40));
            context.selections.append(selection);
        }
        body_->documentLayout()->draw(&painter, context);
        painter.restore();
        painter.restore();
    }
}

void TSessionReport::Print(QPrinter &printer)
{
    // Puts the painter's origin at the corner of the paper. RenderPages adds the margins itself,
    // and without this they would count twice.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // Qt reports 0 for both ends when no range was chosen, which means the whole report.
    int from = printer.fromPage(), to = printer.toPage();
    if (from <= 0 && to <= 0) {
        from = 1;
        to = PageCount();
    }
    RenderPages(painter, printer.pageLayout(), printer.resolution(), from, to, [&printer] { return printer.newPage(); });
    painter.end();
}

// These formats are written as one flowing text, so the header stands once at the start and the
// footer once at the end. Fields with page numbers show 1 and the total.
QString TSessionReport::FilledForExport() const
{
    const int pages = std::max(1, PageCount());
    QString body;
    if (!Template.Header.trimmed().isEmpty())
        body += QStringLiteral("<div class=\"report-header\">") + Template.Header + QStringLiteral("</div>");
    body += Template.Body;
    if (!Template.Footer.trimmed().isEmpty())
        body += QStringLiteral("<div class=\"report-footer\">") + Template.Footer + QStringLiteral("</div>");
    return FilledHtml(body, 1, pages);
}

// The extension of the path chooses the format, without regard to letter case. A report that is
// not prepared yet is prepared first, so only LoadTemplate has to come before.
bool TSessionReport::Export(const QString &path, QString *error)
{
    if (!body_ && !Prepare()) {
        if (error)
            *error = QStringLiteral("Отчет не подготовлен");
        return false;
    }
    const QString ext = ExtensionOf(path);
    const int pages = PageCount();
    if (ext == QLatin1String("pdf")) {
        // The writer closes its device when it ends, which a QSaveFile must not be: the
        // pages go to memory first.
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        {
            // The inner block destroys painter and writer before the bytes in pdf are used.
            QPdfWriter writer(&buffer);
            writer.setResolution(300);
            writer.setTitle(body_->metaInformation(QTextDocument::DocumentTitle));
            writer.setCreator(QStringLiteral("Quorvina Agent"));
            // The writer gets margins of 0 because the pages are painted with their own; laidOut_
            // still goes to RenderPages, so nothing is laid out again.
            writer.setPageLayout(QPageLayout(laidOut_.pageSize(), laidOut_.orientation(), QMarginsF(0, 0, 0, 0)));
            QPainter painter;
            if (painter.begin(&writer))
                RenderPages(painter, laidOut_, writer.resolution(), 1, pages, [&writer] { return writer.newPage(); });
            if (painter.isActive())
                painter.end();
        }
        // If painting could not start, pdf may be empty; that counts as a failure and leaves an
        // existing file alone.
        return WriteWhole(path, [&](QIODevice &device) { return !pdf.isEmpty() && device.write(pdf) == pdf.size(); }, error);
    }
    if (ext == QLatin1String("html") || ext == QLatin1String("htm")) {
        QString html = FilledForExport();
        if (html.contains(kReportPieSource)) {
            // The pie travels inside the page.
            const std::unique_ptr<QTextDocument> doc = MakeDocument(html);
            // The document is made only to obtain the pie at the size its element asks for. Its
            // source name in the page is then replaced by the PNG data.
            const QImage pie = doc->resource(QTextDocument::ImageResource, QUrl(kReportPieSource)).value<QImage>();
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            pie.save(&buffer, "PNG");
            html.replace(kReportPieSource, QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
        }
        // The file is written as UTF-8, so that is declared unless the template already mentions a
        // charset. The replacement finds the opening head tag that FilledHtml writes.
        if (!html.contains(QLatin1String("charset"), Qt::CaseInsensitive))
            html.replace(QStringLiteral("<head>"), QStringLiteral("<head><meta charset=\"utf-8\">"));
        return WriteWhole(path, [&](QIODevice &device) { return device.write(html.toUtf8()) >= 0; }, error);
    }
    if (ext == QLatin1String("odt")) {
        const std::unique_ptr<QTextDocument> doc = MakeDocument(FilledForExport());
        QByteArray odt; // the writer closes its device too
        QBuffer buffer(&odt);
        buffer.open(QIODevice::WriteOnly);
        // The format is named because a buffer has no file name from which the writer could tell
        // it.
        QTextDocumentWriter writer(&buffer, "odf");
        const bool written = writer.write(doc.get());
        return WriteWhole(path, [&](QIODevice &device) { return written && device.write(odt) == odt.size(); }, error);
    }
    if (ext == QLatin1String("txt")) {
        const std::unique_ptr<QTextDocument> doc = MakeDocument(FilledForExport());
        QString text = doc->toPlainText();
        text.remove(QChar::ObjectReplacementCharacter); // the pie has no text form
        // Everything is brought to a single line feed first; otherwise an existing Windows line
        // end would get a second carriage return in the next step.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return WriteWhole(path, [&](QIODevice &device) { return device.write(text.toUtf8()) >= 0; }, error);
    }
    if (ext == QLatin1String("png")) {
        constexpr double dpi = 150;
        const QSizeF paper = PaperSize(laidOut_);
        // Upright A4, about 793 by 1123 layout pixels, becomes 1240 by 1754 at 150 dots per inch.
        const QSize pixels(int(std::lround(paper.width() * dpi / kLayoutDpi)), int(std::lround(paper.height() * dpi / kLayoutDpi)));
        const QFileInfo info(path);
        for (int page = 1; page <= pages; ++page) {
            // A PNG holds one page, so further pages get a number: report.png, report-2.png,
            // report-3.png.
            const QString name = page == 1 ? path
                                           : info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('-')
                                                 + QString::number(page) + QLatin1Char('.') + info.suffix();
            QImage image(pixels, QImage::Format_RGB32);
            image.fill(Qt::white);
            const int dpm = int(std::lround(dpi / 0.0254));
            image.setDotsPerMeterX(dpm);
            image.setDotsPerMeterY(dpm);
            QPainter painter(&image);
            RenderPages(painter, laidOut_, dpi, page, page, {});
            painter.end();
            // The first page that cannot be written ends the export; files of earlier pages
            // remain.
            if (!WriteWhole(name, [&](QIODevice &device) { return image.save(&device, "PNG"); }, error))
                return false;
        }
        return true;
    }
    if (error)
        *error = QStringLiteral("Неизвестный формат файла \"%1\"").arg(path);
    return false;
}

// Repeated calls step through the hits, since the search goes on from found_, and past the last
// one it starts again at the top. If nothing is found, found_ is cleared, so the old mark
// disappears at the next painting. page is set only on success.
bool TSessionReport::Find(const QString &text, int *page)
{
    if (!body_ || text.isEmpty())
        return false;
    QTextCursor cursor = body_->find(text, found_.isNull() ? QTextCursor(body_.get()) : found_);
    if (cursor.isNull())
        cursor = body_->find(text, QTextCursor(body_.get()));
    if (cursor.isNull()) {
        found_ = QTextCursor();
        return false;
    }
    found_ = cursor;
    const QTextBlock block = cursor.block();
    double y = body_->documentLayout()->blockBoundingRect(block).top();
    if (const QTextLayout *layout = block.layout()) {
        // The line is looked up by a position within the block, hence the subtraction.
        const QTextLine line = layout->lineForTextPosition(cursor.selectionStart() - block.position());
        if (line.isValid())
            y += line.y();
    }
    const double height = std::max(1.0, body_->pageSize().height());
    if (page)
        *page = std::clamp(int(y / height) + 1, 1, std::max(1, PageCount()));
    return true;
}

void TSessionReport::ClearFind() { found_ = QTextCursor(); }

// ---------------------------------------------------------------------------------------
// Preview and print

namespace {

struct TExportFormat {
    const char *Filter;
    const char *Ext;
};
// The dialog's filters are built in this order, and a filter's index is used as an index here, so
// the two must stay in step. The first entry serves when a filter is not recognised.
const TExportFormat kExportFormats[] = {
    {"Документ PDF (*.pdf)", "pdf"},     {"Страница HTML (*.html *.htm)", "html"}, {"Документ ODF (*.odt)", "odt"},
    {"Текст (*.txt)", "txt"},             {"Изображение PNG (*.png)", "png"},
};

void SaveFromPreview(TSessionReport &report, QWidget *parent)
{
    QStringList filters;
    for (const TExportFormat &f : kExportFormats)
        filters << QString::fromUtf8(f.Filter);
    QFileDialog dialog(parent, QStringLiteral("Сохранить отчет"), AppPath(ReportsFolder));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Keeps the automatic extension in step with the chosen filter, so a name typed without one
    // gets html after a switch to HTML.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString &filter) {
        dialog.setDefaultSuffix(QString::fromLatin1(kExportFormats[std::max<qsizetype>(0, filters.indexOf(filter))].Ext));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return;
    bool known = false;
    for (const TExportFormat &f : kExportFormats)
        known = known || ExtensionOf(path) == QLatin1String(f.Ext) || (ExtensionOf(path) == QLatin1String("htm"));
    // An extension that is not an export format is taken as part of the name: "report.v2" with the
    // PDF filter becomes "report.v2.pdf".
    if (!known) {
        const qsizetype chosen = std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter()));
        path += QLatin1Char('.') + QString::fromLatin1(kExportFormats[chosen].Ext);
    }
    TWaitCursor wait;
    QString error;
    if (!report.Export(path, &error))
        ShowWarning(error);
}

void FindInPreview(TSessionReport &report, QPrintPreviewWidget *preview, QWidget *parent)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Найти"));
    dialog.setLabelText(QStringLiteral("Найти текст:"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setObjectName(QStringLiteral("dlgReportFind"));
    if (dialog.exec() != QDialog::Accepted || dialog.textValue().isEmpty())
        return;
    int page = 1;
    if (!report.Find(dialog.textValue(), &page)) {
        ShowInformation(QStringLiteral("Текст \"%1\" не найден").arg(dialog.textValue()));
        // The failed search has cleared the old hit; repainting removes its mark from the preview.
        if (preview)
            preview->updatePreview();
        return;
    }
    if (preview) {
        // The repainting runs report.Print again and so draws the new mark; only then does the
        // preview move to the page of the hit.
        preview->updatePreview();
        preview->setCurrentPage(page);
    }
}

// Needs a prepared report, since Body is dereferenced for the title. The hook runs after the
// printer has its defaults and can therefore override them.
void PreviewReport(TSessionReport &report)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report.Template.PageLayout);
    printer.setFullPage(true);
    printer.setDocName(report.Body()->metaInformation(QTextDocument::DocumentTitle));
    if (g_printerSetUp)
        g_printerSetUp(printer);
    QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("dlgReportPreview"));
    dialog.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    // The preview asks for painting again after its page settings change; Print then passes the
    // new layout to RenderPages, which lays the body out anew.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&report](QPrinter *p) { report.Print(*p); });
    QPrintPreviewWidget *preview = dialog.findChild<QPrintPreviewWidget *>();
    // The toolbar belongs to Qt's dialog and is looked up by type; if there is none, the preview
    // works without the two extra buttons. The same holds for the preview widget, which
    // FindInPreview checks for null.
    if (QToolBar *toolbar = dialog.findChild<QToolBar *>()) {
        // At the front, so a narrow window does not hide them behind the toolbar's end.
        QAction *front = toolbar->actions().value(0);
        QAction *save = new QAction(QStringLiteral("Сохранить..."), &dialog);
        QAction *find = new QAction(QStringLiteral("Найти..."), &dialog);
        toolbar->insertAction(front, save);
        toolbar->insertAction(front, find);
        toolbar->insertSeparator(front);
        save->setObjectName(QStringLiteral("actReportSave"));
        save->setToolTip(QStringLiteral("Сохранить отчет в файле (PDF, HTML, ODT, текст, PNG)"));
        QObject::connect(save, &QAction::triggered, &dialog, [&report, &dialog] { SaveFromPreview(report, &dialog); });
        find->setObjectName(QStringLiteral("actReportFind"));
        find->setShortcut(QKeySequence::Find);
        QObject::connect(find, &QAction::triggered, &dialog,
                         [&report, &dialog, preview] { FindInPreview(report, preview, &dialog); });
    }
    // Room for the whole toolbar and a readable page.
    QSize size(1000, 780);
    // Limited to nine tenths of the free screen area: with 1024 by 768 available the window
    // becomes 922 by 691.
    if (const QScreen *screen = dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    dialog.resize(size);
    dialog.exec();
}

void PrintWithDialog(TSessionReport &report)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report.Template.PageLayout);
    printer.setFullPage(true);
    printer.setDocName(report.Body()->metaInformation(QTextDocument::DocumentTitle));
    if (g_printerSetUp)
        g_printerSetUp(printer);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("dlgReportPrint"));
    // The range offered is that of the layout made by Prepare, so the report must be prepared
    // before this dialog opens.
    dialog.setMinMax(1, report.PageCount());
    if (dialog.exec() == QDialog::Accepted)
        report.Print(printer);
}

} // namespace

QString SessionReportTemplatePath()
{
    // The template folder is passed as the base for a relative path in the setting.
    return MakeAbsolutePath(AppSettings.SessionResultReport, AppPath(ReportTemplatesFolder) + QLatin1Char('/'));
}

// False means that there was no account or no template file. True means only that the attempt went
// ahead: load errors, an exception and a cancelled dialog also end in true, so the result does not
// tell whether anything was printed.
bool PrintSessionReport(int mode, const TSessionAccount *account)
{
    if (!account)
        return false;
    const QString path = SessionReportTemplatePath();
    // The local form is used for opening the file, while messages show the path as configured.
    const QString local = LocalPath(path);
    if (!QFileInfo(local).isFile()) {
        ShowWarning(QStringLiteral("Файл \"%1\" не существует").arg(path));
        return false;
    }
    try {
        TSessionReport report;
        QString error;
        switch (report.LoadTemplate(local, &error)) {
        case TTemplateLoad::Loaded:
            break;
        case TTemplateLoad::Unsupported:
            ShowWarning(QStringLiteral("Формат шаблона отчета не поддерживается: %1").arg(path));
            return true;
        case TTemplateLoad::Unreadable:
            ShowWarning(error);
            return true;
        }
        // Has to run before Prepare, which writes the values into the body.
        report.SetSessionVariables(account);
        {
            // The block ends the wait cursor before a dialog opens.
            TWaitCursor wait;
            if (!report.Prepare())
                return true;
        }
        // Other modes prepare the report but show and print nothing.
        if (mode == 0)
            PreviewReport(report);
        else if (mode == 1)
            PrintWithDialog(report);
    } catch (const std::exception &e) {
        ShowWarning(QString::fromUtf8(e.what()));
    }
    return true;
}

void SetReportPrinterSetUp(std::function<void(QPrinter &)> setUp) { g_printerSetUp = std::move(setUp); }

} // namespace quorvina

#include "fReporting.moc"
