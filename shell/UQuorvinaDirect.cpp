/*
 * Fetches lists of tests, version notes and news, turns them into rows and headlines, and
 * downloads and unpacks the tests chosen from them. Lists are saved to a local folder first and
 * parsed from there, line by line, with fields separated by semicolons. A test travels as a
 * descriptor text: ParseTestsListLine builds it, the row keeps its index, and DownloadTest looks
 * it up and takes it apart with ReadDescriptor. The same text, or a link's address, goes into
 * UsedLinks once used and is saved to disk, which is how a later load tells new tests from used
 * ones.
 */
#include "shell/UQuorvinaDirect.h"

#include "foundation/NVClock.h"
#include "foundation/NVCodec.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UdmArchive.h"
#include "foundation/UdmInet.h"
#include "foundation/UiHooks.h"
#include "platform/NVShellOpen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>

namespace quorvina {

namespace {

bool IsWebAddress(const QString &address)
{
    const TOpenDecision decision = CheckWebAddress(address);
    const QString scheme = decision.Url.scheme().toLower();
    return decision.Allowed() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

QString DirectTestDownloadCaption(const QString &testName)
{
    return QStringLiteral("Загружается тест \"%1\"...").arg(testName);
}

QString DirectDownloadFailedMessage(const QString &testName)
{
    return QStringLiteral("Не удалось загрузить тест \"%1\".\rПопробуйте повторить загрузку позже.").arg(testName);
}

QString DirectFolderPath() { return AppFolder + DirectFolder + QLatin1Char('/'); }
QString DirectFilesFolderPath() { return AppFolder + DirectFilesFolder + QLatin1Char('/'); }

// Empty fields vanish, so "a;;b" gives two fields, and field numbers elsewhere count just the
// non-empty ones.
QStringList ListFields(const QString &line) { return line.split(QLatin1Char(';'), Qt::SkipEmptyParts); }

std::optional<std::int32_t> IntegerField(const QString &field)
{
    bool ok = false;
    // Blanks around the number are accepted; an empty field, other text or a value beyond the int
    // range gives no result.
    const int value = field.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return std::int32_t(value);
}

// Unpacks the MS-DOS stamp, date in the high half and time in the low half. 0x3C6F73CA has the
// date 0x3C6F, which is year 30 + 1980, month 3, day 15, and the time 0x73CA, which is 14:30 and
// 10 two-second units: 15.03.2010 14:30:20.
std::optional<TDateTime> DosDateTimeToDateTime(std::uint32_t packed)
{
    const std::uint32_t date = packed >> 16;
    const std::uint32_t time = packed & 0xFFFF;
    const int year = int(date >> 9) + 1980;
    const int month = int((date >> 5) & 15);
    const int day = int(date & 31);
    const int hour = int(time >> 11);
    const int minute = int((time >> 5) & 63);
    const int second = int(time & 31) * 2;
    // The bit fields can hold impossible values, such as month 0 in an all-zero stamp or second
    // 62, so they are checked before encoding.
    if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return TDateTime::EncodeDateTime(year, month, day, hour, minute, second);
}

QString DirectDateTimeText(TDateTime value)
{
    const QDateTime dt = value.ToQDateTime();
    return dt.isValid() ? dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")) : QString();
}

qint64 PackageSizeKb(qint64 bytes)
{
    // Counts in thousands and rounds down, but shows at least 1: 2999 bytes give 2, 999 bytes give
    // 1.
    const qint64 kb = bytes / 1000;
    return kb == 0 ? 1 : kb;
}

// DownloadTest appends the result to its download folder, so just the last path component is kept:
// "..\x\a.zip" gives "a.zip". A name ending in a slash, a dot name, or one with a colon or control
// character gives an empty string, which DownloadTest refuses.
QString PackageBaseName(const QString &name)
{
    QString path = name.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString base = QFileInfo(path).fileName();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return {};
    for (const QChar c : base)
        if (c.unicode() < 0x20 || c == QLatin1Char(':'))
            return {};
    return base;
}

std::optional<TDirectTestLine> ParseTestsListLine(const QString &line, const QString &packagesBase)
{
    const QStringList fields = ListFields(line);
    // Counts fields from 1 and yields an empty string past the end, so a short line fails in the
    // integer checks below instead of reading out of range.
    const auto field = [&fields](int n) { return n <= fields.size() ? fields[n - 1] : QString(); };
    const auto maximum = IntegerField(field(4));
    const auto date = IntegerField(field(5));
    const auto size = IntegerField(field(6));
    if (!maximum || !date || !size)
        return std::nullopt;
    TDirectTestLine parsed;
    // With the base "B/", the line "a.zip;x;Math;120;77;45000;z" becomes
    // "B/a.zip;a.zip;120;77;Math;z". Numbers are written back from their parsed values, so " 120"
    // and "120" give the same descriptor. The date is part of it, so a package listed with a new
    // date no longer matches the text recorded in UsedLinks.
    parsed.Descriptor = packagesBase + field(1) + QLatin1Char(';') + field(1) + QLatin1Char(';') + QString::number(*maximum) +
                        QLatin1Char(';') + QString::number(*date) + QLatin1Char(';') + field(3) + QLatin1Char(';') + field(7);
    parsed.Name = field(3);
    parsed.SizeKb = PackageSizeKb(*size);
    // The stamp was read as a signed number; the cast keeps its bit pattern, negative values
    // included.
    parsed.Modified = DosDateTimeToDateTime(std::uint32_t(*date));
    return parsed;
}

TDirectDescriptor ReadDescriptor(const QString &descriptor)
{
    const QStringList fields = ListFields(descriptor);
    const auto field = [&fields](int n) { return n <= fields.size() ? fields[n - 1] : QString(); };
    TDirectDescriptor d;
    d.Url = field(1);
    // The positions follow the order in which ParseTestsListLine joins the descriptor; a change
    // there must be made here too. Field 4, the date, is not needed for a download.
    d.PackageName = field(2);
    d.ProgressMaximum = IntegerField(field(3)).value_or(0);
    d.TestName = field(5);
    return d;
}

std::optional<TDirectNewsLine> ParseNewsLine(const QString &line, const QString &newsBase)
{
    const QStringList fields = ListFields(line);
    if (fields.size() != 4)
        return std::nullopt;
    TDirectNewsLine news;
    news.Url = newsBase + fields[0];
    // An unreadable kind becomes -1, which LoadNews places nowhere.
    news.Kind = IntegerField(fields[1]).value_or(-1);
    news.Caption = fields[2];
    news.Text = fields[3];
    return news;
}

std::optional<QStringList> ReadDirectLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kDirectMaxListBytes)
        return std::nullopt;
    // Reading one byte past the limit catches a file that turns out longer than the size reported
    // above.
    QByteArray bytes = file.read(kDirectMaxListBytes + 1);
    if (bytes.size() > kDirectMaxListBytes)
        return std::nullopt;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // One malformed sequence anywhere makes the whole file count as Windows-1251. Stateless makes
    // a sequence cut off at the end an error as well.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion takes place when the result is assigned to a QString, so hasError() has a
    // meaning only after this line.
    const QString probe = strict.decode(bytes);
    const bool utf8 = !strict.hasError();
    QList<QByteArray> raw = bytes.split('\n');
    // A file ending in a line break splits into one empty piece too many: "a\r\nb\r\n" must give
    // two lines. An empty file gives an empty list, which differs from the nullopt of an
    // unreadable one.
    if (!raw.isEmpty() && raw.back().isEmpty())
        raw.removeLast();
    QStringList lines;
    for (QByteArray &piece : raw) {
        if (piece.endsWith('\r'))
            piece.chop(1);
        if (piece.size() > kDirectMaxLineBytes)
            continue;
        lines.append(utf8 ? QString::fromUtf8(piece) : FromCp1251(piece));
    }
    return lines;
}

bool WriteDirectLines(const QString &path, const QStringList &lines)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves the previous list intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString &line : lines) {
        QByteArray bytes = line.toUtf8();
        bytes.append("\r\n");
        if (file.write(bytes) != bytes.size()) {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

void DirectWait(int milliseconds)
{
    const std::int64_t start = Clock().MonotonicMs();
    while (Clock().MonotonicMs() - start < milliseconds) {
        // Events are handled while waiting, so the windows stay responsive, but a handler may call
        // into this code again before the wait ends. The short sleep keeps the loop from using a
        // whole processor core.
        UiHooks().ProcessMessages();
        QThread::msleep(10);
    }
}

// ---------------------------------------------------------------------------------------

void TDirectCatalogue::LoadUsedLinks()
{
    // When the file cannot be read, the links already in memory stay as they are.
    if (const auto lines = ReadDirectLines(DirectFolderPath() + kDirectUsedLinksName)) {
        UsedLinks.clear();
        for (const QString &line : *lines)
            if (!line.isEmpty())
                UsedLinks.append(line);
    }
}

bool TDirectCatalogue::SaveUsedLinks() { return WriteDirectLines(DirectFolderPath() + kDirectUsedLinksName, UsedLinks); }

void TDirectCatalogue::AddHeadlineOnTop(THeadlineKind kind, const QString &text, int linkIndex)
{
    // Since entries go in at the front, callers add a block from its last line to its first.
    Headlines.insert(Headlines.begin(), THeadline{kind, text, linkIndex});
}

bool TDirectCatalogue::FetchList(const QString &url, const QString &fileName)
{
    if (url.trimmed().isEmpty())
        return false;
    QDir().mkpath(DirectFolderPath());
    const QString local = DirectFolderPath() + fileName;
    if (dmInet.DownloadFile(url.trimmed(), local, false, QString(), 0))
        return true;
    // One more attempt follows after a pause, and its result is final.
    DirectWait(kDirectRetryDelayMs);
    return dmInet.DownloadFile(url.trimmed(), local, false, QString(), 0);
}

bool TDirectCatalogue::DownloadHeadlines()
{
    // Headlines already present mean the work is done; if the fetches brought none, a later call
    // tries again.
    if (!Headlines.empty())
        return false;
    TWaitCursor wait;
    TProgressScope progress(kDirectHeadlinesCaption, 3);
    // Every list is optional: a failed fetch skips its loader, so an older local copy is not
    // shown, and the progress still advances. The version notes come before the news because what
    // is loaded later ends up on top.
    if (FetchList(AppSettings.DirectTestsListURL, kDirectTestsListName))
        LoadTestList();
    UiHooks().ProgressStep();
    if (FetchList(AppSettings.DirectLatestVersionURL, kDirectLatestVersionName))
        LoadLatestVersion();
    UiHooks().ProgressStep();
    if (FetchList(AppSettings.DirectNewsListURL, kDirectNewsListName))
        LoadNews();
    UiHooks().ProgressStep();
    return true;
}

void TDirectCatalogue::LoadTestList()
{
    // Cleared before reading, so an unreadable file leaves both lists empty. They are rebuilt
    // together because rows refer to descriptors by index.
    Rows.clear();
    TestDescriptors.clear();
    const auto lines = ReadDirectLines(DirectFolderPath() + kDirectTestsListName);
    if (!lines)
        return;
    for (const QString &line : *lines) {
        const auto parsed = ParseTestsListLine(line, AppSettings.DirectPackagesBaseURL.trimmed());
        if (!parsed)
            continue;
        TDirectTestRow row;
        row.DescriptorIndex = int(TestDescriptors.size());
        TestDescriptors.append(parsed->Descriptor);
        row.IsNew = !IsUsed(parsed->Descriptor);
        row.Name = parsed->Name;
        row.SizeKb = parsed->SizeKb;
        row.ModifiedText = parsed->Modified ? DirectDateTimeText(*parsed->Modified) : QString();
        Rows.push_back(row);
    }
}

void TDirectCatalogue::LoadLatestVersion()
{
    const auto lines = ReadDirectLines(DirectFolderPath() + kDirectLatestVersionName);
    if (!lines || lines->isEmpty())
        return;
    // For the lines "2.0", "a", "b" this adds "b", then "a", then the caption and the title "2.0";
    // read from the top, the order is title, caption, "a", "b".
    for (qsizetype i = lines->size() - 1; i >= 1; --i)
        AddHeadlineOnTop(THeadlineKind::Text, lines->at(i));
    AddHeadlineOnTop(THeadlineKind::Caption, kDirectChangesCaption);
    AddHeadlineOnTop(THeadlineKind::Title, lines->front());
    if (!LatestVersionHeaderShown) {
        AddHeadlineOnTop(THeadlineKind::Header, kDirectLatestVersionHeader);
        LatestVersionHeaderShown = true;
    }
}

void TDirectCatalogue::LoadNews()
{
    const auto lines = ReadDirectLines(DirectFolderPath() + kDirectNewsListName);
    if (!lines)
        return;
    std::vector<TDirectNewsLine> news;
    for (const QString &line : *lines)
        if (auto parsed = ParseNewsLine(line, AppSettings.DirectNewsBaseURL.trimmed()))
            news.push_back(*parsed);
    // Kind 0 is added last and so stands above kind 1, while the reverse walk keeps file order
    // within a kind. News A(0), B(1), C(0) reads A, C, B from the top.
    for (const int kind : {1, 0}) {
        for (auto it = news.rbegin(); it != news.rend(); ++it) {
            if (it->Kind != kind)
                continue;
            // The text goes in before its link, so the link ends up directly above it.
            AddHeadlineOnTop(THeadlineKind::Text, it->Text);
            LinkURLs.append(it->Url);
            AddHeadlineOnTop(THeadlineKind::Link, it->Caption, int(LinkURLs.size()) - 1);
        }
    }
}

bool TDirectCatalogue::DownloadTest(int descriptorIndex)
{
    if (descriptorIndex < 0 || descriptorIndex >= TestDescriptors.size())
        return false;
    const QString descriptor = TestDescriptors.at(descriptorIndex);
    const TDirectDescriptor d = ReadDescriptor(descriptor);
    const QString package = PackageBaseName(d.PackageName);
    if (package.isEmpty() || d.Url.isEmpty())
        return false;
    QDir().mkpath(DirectFilesFolderPath());
    const QString local = DirectFilesFolderPath() + package;
    // Success of the call is not enough: the file must also exist before it is unpacked.
    if (!dmInet.DownloadFile(d.Url, local, true, DirectTestDownloadCaption(d.TestName), d.ProgressMaximum) ||
        !QFileInfo(local).isFile()) {
        ShowWarning(DirectDownloadFailedMessage(d.TestName));
        return false;
    }
    QStringList tests;
    if (!dmArchive.ExtractArchive(local, TestsFolder(), QStringLiteral(".test"), &tests))
        return false; // the archive module has said why
    if (RegisterCallback)
        RegisterCallback(tests);
    // Recorded only after unpacking succeeded, so a test that failed to download or unpack keeps
    // its new mark.
    if (!IsUsed(descriptor)) {
        UsedLinks.append(descriptor);
        SaveUsedLinks();
    }
    return true;
}

void TDirectCatalogue::OpenLink(int linkIndex)
{
    if (linkIndex < 0 || linkIndex >= LinkURLs.size())
        return;
    const QString address = LinkURLs.at(linkIndex);
    // An address that is not allowed or not http or https is neither opened nor marked as used.
    if (!IsWebAddress(address))
        return;
    OpenWebAddress(address);
    // ClickedLinks holds indexes into LinkURLs, while UsedLinks holds the addresses themselves,
    // which still make sense when read back from disk.
    if (!ClickedLinks.contains(linkIndex))
        ClickedLinks.append(linkIndex);
    if (!IsUsed(address)) {
        UsedLinks.append(address);
        SaveUsedLinks();
    }
}

void TDirectCatalogue::OpenHomePage()
{
    const QString address = AppSettings.DirectHomePageURL.trimmed();
    if (IsWebAddress(address))
        OpenWebAddress(address);
}

} // namespace quorvina
