#pragma once
// The online catalogue without its window: the maker's three lists (news, the latest
// version's changes, ready-made tests) fetched over HTTP into AppFolder + "Direct/", read
// into the headlines and the test rows, the used links kept in "UsedHyperlinks.inf", and
// the download of a test package into "Direct/Files/", unpacked into the tests folder and
// handed to the register callback.
//
// The addresses are settings (DirectNewsListURL, DirectLatestVersionURL,
// DirectTestsListURL, DirectNewsBaseURL, DirectPackagesBaseURL, DirectHomePageURL); an
// empty one leaves its part empty. Lists and the used-links file are outside input:
// their lines are bounded (a line longer than 64 KiB is skipped, a file larger than
// 16 MiB is not read), read as UTF-8 when valid and as Windows-1251 otherwise; the used
// links are written as UTF-8 through a safe save.
//
// List fields are the maximal runs of characters other than ";" (empty fields are not
// counted).

#include "foundation/NVDateTime.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quorvina {

inline const QString kDirectUserAgent = QStringLiteral("QuorvinaDirect");
inline const QString kDirectNewsListName = QStringLiteral("NewsRu.lst");
inline const QString kDirectLatestVersionName = QStringLiteral("QuorvinaLatestRu.inf");
inline const QString kDirectTestsListName = QStringLiteral("TestsRu.lst");
inline const QString kDirectUsedLinksName = QStringLiteral("UsedHyperlinks.inf");

inline constexpr qsizetype kDirectMaxLineBytes = 64 * 1024;
inline constexpr qint64 kDirectMaxListBytes = 16 * 1024 * 1024;
// The wait before the one further try of a list that could not be fetched.
inline constexpr int kDirectRetryDelayMs = 1000;

inline const QString kDirectHeadlinesCaption = QStringLiteral("Загружаются заголовки...");
inline const QString kDirectLatestVersionHeader = QStringLiteral("Последняя версия Quorvina");
inline const QString kDirectChangesCaption = QStringLiteral("Основные изменения в версии:");
// "Загружается тест \"%1\"..."
QString DirectTestDownloadCaption(const QString &testName);
// The warning of a package that did not arrive.
QString DirectDownloadFailedMessage(const QString &testName);

// AppFolder + "Direct/", + "Direct/Files/".
QString DirectFolderPath();
QString DirectFilesFolderPath();

// The fields of a list line.
QStringList ListFields(const QString &line);
// A field as a 32-bit integer, or nothing when it is not one.
std::optional<std::int32_t> IntegerField(const QString &field);

// The date and time of a packed DOS date (high word) and time (low word); nothing when
// they name no real date and time.
std::optional<TDateTime> DosDateTimeToDateTime(std::uint32_t packed);
// "dd.MM.yyyy H:mm:ss".
QString DirectDateTimeText(TDateTime value);
// Bytes div 1000, but 1 when that is 0.
qint64 PackageSizeKb(qint64 bytes);
// The package's file name without any folder part; "" for a name that is none.
QString PackageBaseName(const QString &name);

// One line of "TestsRu.lst": package; (unused); test name; progress maximum; packed DOS
// date-time; size in bytes; extra text.
struct TDirectTestLine {
    QString Descriptor; // packages base + package, ";" package, maximum, date, name, extra
    QString Name;
    qint64 SizeKb = 0;
    std::optional<TDateTime> Modified;
};
// Nothing for a line whose number fields (maximum, date, size) are not integers.
std::optional<TDirectTestLine> ParseTestsListLine(const QString &line, const QString &packagesBase);

// The fields of a descriptor: 1 the download address, 2 the package file name, 3 the
// progress maximum, 5 the test name.
struct TDirectDescriptor {
    QString Url;
    QString PackageName;
    std::int32_t ProgressMaximum = 0;
    QString TestName;
};
TDirectDescriptor ReadDescriptor(const QString &descriptor);

// One line of "NewsRu.lst": page name (after the news base), kind (1 first group, 0
// second), link caption, text. Nothing for a line of other than four fields.
struct TDirectNewsLine {
    QString Url;
    int Kind = -1;
    QString Caption;
    QString Text;
};
std::optional<TDirectNewsLine> ParseNewsLine(const QString &line, const QString &newsBase);

// The lines of a list or text file (see the top of this file); nothing when the file is
// missing, unreadable or too large.
std::optional<QStringList> ReadDirectLines(const QString &path);
// Writes the lines (UTF-8, one a line) through a safe save; false when it cannot.
bool WriteDirectLines(const QString &path, const QStringList &lines);

// Waits on the injected clock, letting pending messages run meanwhile.
void DirectWait(int milliseconds);

// An item of the headline panel.
enum class THeadlineKind {
    Header,  // bold "Tahoma", left margin 2
    Text,    // plain black, 7 points, left margin 6
    Title,   // bold maroon, left margin 4
    Caption, // bold black, left margin 4
    Link     // "Tahoma" 7 points, left margin 4; red when new, navy when used
};
struct THeadline {
    THeadlineKind Kind = THeadlineKind::Text;
    QString Text;
    int LinkIndex = -1; // links: the index of the address in LinkURLs
};

// One row of the tests grid.
struct TDirectTestRow {
    int DescriptorIndex = -1;
    bool IsNew = true;  // the picture: 1 new, 0 already downloaded
    bool Checked = false;
    QString Name;
    qint64 SizeKb = 0;
    QString ModifiedText;
};

class TDirectCatalogue {
public:
    TDirectCatalogue() = default;

    // Set by the opener: registers test files named relative to the tests folder.
    std::function<void(const QStringList &)> RegisterCallback;

    QStringList TestDescriptors;
    QStringList LinkURLs;
    QStringList UsedLinks;
    // Links clicked in this window (shown blue).
    QList<int> ClickedLinks;
    bool LatestVersionHeaderShown = false;
    // The headline panel, top to bottom.
    std::vector<THeadline> Headlines;
    std::vector<TDirectTestRow> Rows;

    // "UsedHyperlinks.inf" of the Direct folder into UsedLinks (when it exists).
    void LoadUsedLinks();
    // Rewrites it from UsedLinks.
    bool SaveUsedLinks();
    bool IsUsed(const QString &entry) const { return UsedLinks.contains(entry); }

    // At most once: nothing (false) when the headline panel holds items. Under the
    // hourglass and a progress of 3: the test list, the latest version, the news.
    bool DownloadHeadlines();
    // Fetches a list into the Direct folder under its name; a failed try is made once
    // more after kDirectRetryDelayMs. An empty address fetches nothing.
    bool FetchList(const QString &url, const QString &fileName);
    void LoadTestList();
    void LoadLatestVersion();
    void LoadNews();

    // Downloads a test's package, unpacks it into the tests folder and registers what it
    // holds. True only when the package arrived and was unpacked; then the descriptor is
    // marked used. A failure leaves the used links as they were, so it can be tried again
    // (a package that did not arrive is told with DirectDownloadFailedMessage).
    bool DownloadTest(int descriptorIndex);

    // A news link was clicked: its address is opened (http and https only) and marked
    // used (the file rewritten when it was new).
    void OpenLink(int linkIndex);
    // The maker's home page.
    void OpenHomePage();

private:
    void AddHeadlineOnTop(THeadlineKind kind, const QString &text, int linkIndex = -1);
};

} // namespace quorvina
