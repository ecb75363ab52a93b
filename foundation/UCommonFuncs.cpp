/*
 * Formats numbers, durations and names for people, decides where a file name may lead on disk, and
 * answers look-ups in the global caches. The folder functions read AppFolder, so InitCommonDefs
 * has to run before them. Attachment names are first placed, then made canonical, and only then
 * compared with the permitted folders. Group look-ups go through UserGroupIdList, which follows
 * UserGroupList only when RebuildGroupIdList is called after a change. The help functions share
 * one registered viewer pointer.
 */
#include "foundation/UCommonFuncs.h"

#include "foundation/NVClock.h"
#include "foundation/NVIdentifiers.h"
#include "foundation/NVPath.h"
#include "foundation/NVRandom.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UPeople.h"
#include "foundation/UiHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <limits>

namespace quorvina {

// ---------------------------------------------------------------------------------------
// Numbers and texts

QString TrimBlanks(const QString &text)
{
    // Both ends move inward under first < last, so a text of blanks alone ends with first == last
    // and gives an empty string.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 0x20)
        ++first;
    while (last > first && text[last - 1].unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

QString FormatNumber(double value, int maxDecimals, int minDecimals)
{
    // Infinities and NaN have no decimal digits to round, so they leave before the digit handling
    // below.
    if (!std::isfinite(value))
        return QString::number(value);
    maxDecimals = std::max(0, maxDecimals);
    // maxDecimals is made non-negative first, because clamp needs its upper bound not below its
    // lower one; a minDecimals above maxDecimals is cut down to it.
    minDecimals = std::clamp(minDecimals, 0, maxDecimals);

    // The shortest decimal form that reads back as the same double, in fixed notation.
    char buffer[400];
    // The sign is left out here and put back at the end, so the carry below works on plain digits.
    // Fixed notation can need over 300 characters for very large or very small doubles, hence the
    // buffer size.
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    std::string digits(buffer, res.ptr);
    std::string whole = digits, frac;
    if (const auto dot = digits.find('.'); dot != std::string::npos) {
        whole = digits.substr(0, dot);
        frac = digits.substr(dot + 1);
    }

    // Half away from zero on that decimal form.
    if (int(frac.size()) > maxDecimals) {
        // The first dropped digit alone decides: with one decimal, 0.15 has the decimals "15", the
        // '5' rounds up and the result is 0.2.
        const bool up = frac[size_t(maxDecimals)] >= '5';
        frac.resize(size_t(maxDecimals));
        if (up) {
            // Whole part and kept decimals are joined so that a carry can cross the point. For
            // 9.96 with one decimal, "99" becomes "00", the loop runs off the front, a '1' is
            // inserted, and "100" splits into "10" and "0", which ends as "10".
            std::string all = whole + frac;
            int i = int(all.size()) - 1;
            for (; i >= 0; --i) {
                if (all[size_t(i)] == '9') {
                    all[size_t(i)] = '0';
                } else {
                    ++all[size_t(i)];
                    break;
                }
            }
            if (i < 0)
                all.insert(all.begin(), '1');
            // The length of frac marks the split, as rounding never changes the number of
            // decimals; a carry that lengthens the text goes to the whole part.
            whole = all.substr(0, all.size() - frac.size());
            frac = all.substr(all.size() - frac.size());
        }
    }
    while (int(frac.size()) > minDecimals && frac.back() == '0')
        frac.pop_back();
    while (int(frac.size()) < minDecimals)
        frac.push_back('0');

    std::string text = whole;
    if (!frac.empty())
        text += '.' + frac;
    // A negative value that rounds to nothing gets no minus: -0.04 with one decimal gives "0", not
    // "-0".
    const bool zero = text.find_first_not_of("0.") == std::string::npos;
    if (value < 0 && !zero)
        text.insert(text.begin(), '-');
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// 3725 seconds split into 1 hour, 2 minutes and 05 seconds. With 3600 the minutes are left out
// although hours are shown: "1 ч 00 сек".
QString SecondsToText(std::int32_t seconds)
{
    const std::int32_t hours = seconds / 3600;
    const std::int32_t minutes = (seconds % 3600) / 60;
    const std::int32_t rest = seconds % 60;
    QString text;
    if (hours > 0)
        text += QString::number(hours) + QStringLiteral(" ч ");
    if (minutes != 0)
        text += QString::number(minutes) + QStringLiteral(" мин ");
    text += PadTwoDigits(QString::number(rest)) + QStringLiteral(" сек");
    return text;
}

std::int32_t TimeToSeconds(TDateTime moment) { return moment.MillisecondOfDay() / 1000; }

// The result moves in steps of a twelfth and is not a whole number of years: 400 days are 13 whole
// months, so about 1.083. The absolute difference makes a date in the future count like one
// equally far in the past.
double AgeInYears(TDateTime birthDate)
{
    const double days = std::trunc(std::fabs(Clock().Now().Value - birthDate.Value));
    const double months = std::trunc(days / 30.4375);
    return months / 12.0;
}

// Only an empty text suppresses the separator. An empty item added to a non-empty text still
// brings one: "a" with ";" becomes "a;".
void AppendWithSeparator(QString &text, const QString &item, const QString &separator)
{
    text = text.isEmpty() ? item : text + separator + item;
}

QStringList IndexListWords(const QString &list) { return list.split(QLatin1Char(';'), Qt::SkipEmptyParts); }

std::optional<std::int32_t> IndexWordNumber(QStringView word)
{
    // The usual word, ASCII digits behind an optional sign, without the general parser.
    const qsizetype n = word.size();
    const qsizetype first = (n > 0 && (word[0] == u'+' || word[0] == u'-')) ? 1 : 0;
    // Ten digits are enough for any 32-bit number and cannot overflow the 64-bit sum. Longer
    // words, such as ones with many leading zeros, go to the general parser.
    if (n > first && n - first <= 10) {
        std::int64_t value = 0;
        qsizetype i = first;
        for (; i < n; ++i) {
            const char16_t c = word[i].unicode();
            if (c < u'0' || c > u'9')
                break;
            value = value * 10 + (c - u'0');
        }
        // A break at some other character leaves i below n, so words with blanks around them, like
        // " 7 ", fall through to the general parser instead of being refused here.
        if (i == n) {
            if (word[0] == u'-')
                value = -value;
            // The range is tested after the sign is applied, so -2147483648 is accepted while
            // 2147483648 is not.
            if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
                return std::nullopt;
            return std::int32_t(value);
        }
    }
    bool ok = false;
    const int value = word.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return std::int32_t(value);
}

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // Steps over the LF of a CR LF pair, which would otherwise count as a second break and
            // add an empty line.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // Adds the last line only if characters remain: "a\r\nb\n" gives "a" and "b", and an empty
    // text gives no lines. Two breaks in a row do give an empty line.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// What goes after a line depends on how the next one begins: "ab", "cd", " ef" become "ab cd", a
// CR, then " ef" with its blank kept. An empty line adds nothing itself and starts no paragraph.
QString JoinWrappedLines(const QString &text)
{
    const QStringList lines = SplitLines(text);
    QString result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.isEmpty())
            continue;
        result += line;
        if (i + 1 >= lines.size())
            break;
        // The space is added only when the line does not already end with one, so words stay apart
        // without doubled blanks.
        const QString &next = lines[i + 1];
        if (!next.isEmpty() && next.startsWith(QLatin1Char(' ')))
            result += QLatin1Char('\r');
        else if (!line.endsWith(QLatin1Char(' ')))
            result += QLatin1Char(' ');
    }
    return result;
}

QString JoinLinesWithBar(const QString &text) { return SplitLines(text).join(QLatin1Char('|')); }

bool StringListsEqual(const QStringList &a, const QStringList &b) { return a == b; }

// Values above -1e10 are ordinary scores; the codes must match exactly, so -3e10 gives "C" and
// -2.5e10 gives "". NaN fails every comparison and also gives "".
QString ScoreToText(double score)
{
    if (score > -1e10)
        return FormatNumber(score, 1);
    static const char *letters[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i)
        if (score == -1e10 * (i + 1))
            return QString::fromLatin1(letters[i]);
    return {};
}

QString RecordIdFromDateTime(TDateTime moment) { return RecordIdFromDate(moment); }

// ---------------------------------------------------------------------------------------
// Paths

QString AppPath(const QString &relativePath) { return AppFolder + relativePath; }

// The test uses the name matched to the disk by LocalPath, while the warning shows the name as the
// caller passed it.
bool CheckFolderExists(const QString &folder)
{
    if (QFileInfo(LocalPath(folder)).isDir())
        return true;
    ShowWarning(QStringLiteral("Для использования программы необходимо наличие каталога \r%1").arg(folder));
    return false;
}

// The base is put in front unchanged, so it must end with a separator. A single leading backslash
// does not count as absolute here, unlike in FromBase.
QString MakeAbsolutePath(const QString &path, const QString &baseFolder)
{
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("\\\\")) || path.contains(QLatin1Char(':')))
        return path;
    return baseFolder + path;
}

// A plain text comparison, so the base should end with "/" as TestsFolder() does:
// "/app/data/tests/a.test" less "/app/Data/Tests/" is "a.test". A path outside the base comes back
// unchanged.
QString MakeRelativePath(const QString &path, const QString &baseFolder)
{
    if (!baseFolder.isEmpty() && path.startsWith(baseFolder, Qt::CaseInsensitive))
        return path.mid(baseFolder.size());
    return path;
}

namespace {

bool StartsWithScheme(const QString &name, QLatin1StringView scheme)
{
    return name.startsWith(scheme, Qt::CaseInsensitive);
}

// "C:", "x:" and "http:", "file:" and the like: a letter, then letters, digits, "+", "-"
// or ".", then ":".
bool HasSchemeOrDrive(const QString &name)
{
    // The code limit comes first because isLetter also accepts letters outside ASCII, which cannot
    // begin a scheme or drive.
    if (name.isEmpty() || name[0].unicode() >= 0x80 || !name[0].isLetter())
        return false;
    for (qsizetype i = 1; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == QLatin1Char(':'))
            return true;
        // A separator or other foreign character ends the search, so a colon further along, as in
        // "pics/a:b.png", makes no scheme.
        if (c.unicode() >= 0x80 || !(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return false;
}

// The test for a final "/" matters for the root folder, which would otherwise give "//name".
QString Child(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool IsSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// A stored name made absolute: from the base folder unless it begins with a separator.
QString FromBase(const QString &name, const QString &baseFolder)
{
    if (!name.isEmpty() && IsSeparator(name[0]))
        return name;
    if (baseFolder.isEmpty() || IsSeparator(baseFolder.back()))
        return baseFolder + name;
    return baseFolder + QLatin1Char('/') + name;
}

} // namespace

QString ResolveAttachmentPath(const QString &fileName, const QString &owningFile, const QString &baseFolder)
{
    if (fileName.isEmpty())
        return {};
    // These three have to be recognised before the next test, which refuses every scheme.
    for (const QLatin1StringView scheme : {QLatin1StringView("http:"), QLatin1StringView("https:"), QLatin1StringView("mailto:")})
        if (StartsWithScheme(fileName, scheme))
            return fileName;
    // Drive letters and other schemes name no place here; two separators name a share.
    if (HasSchemeOrDrive(fileName) || (fileName.size() >= 2 && IsSeparator(fileName[0]) && IsSeparator(fileName[1])))
        return {};

    // The owning file's folder (canonical) and its companion folder's name; the owning
    // file itself is the program's choice and is not resolved further.
    QString ownerFolder;
    QString companion;
    if (!owningFile.isEmpty()) {
        const QString owner = LocalPath(FromBase(owningFile, baseFolder));
        const QString folder = FolderPart(owner);
        // An empty folder part has two meanings: an owner beginning with "/" lies in the root, any
        // other lies in the current folder.
        ownerFolder = CanonicalPath(folder.isEmpty() ? (owner.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral("."))
                                                     : folder);
        // An owning file "/t/quiz.test" gives the companion folder "/t/quiz.files".
        companion = Child(ownerFolder, ChangeFileExt(BareName(owner), QStringLiteral(".files")));
    }

    QString placed;
    if (!HasFolderPart(fileName)) {
        if (fileName == QLatin1String(".") || fileName == QLatin1String(".."))
            return {};
        // Without an owning file there is no companion name, so a bare name goes to a folder
        // called just ".files" below the base.
        placed = companion.isEmpty() ? FromBase(QStringLiteral(".files/") + fileName, baseFolder)
                                     : Child(companion, fileName);
    } else {
        placed = FromBase(fileName, baseFolder);
    }
    // The comparison with the roots needs the canonical form: before it, a name with ".." or a
    // link could begin with a permitted folder and still end elsewhere.
    const QString path = CanonicalPath(LocalPath(placed));
    if (path.isEmpty())
        return {};

    // The folders a name may lead into. The companion folder lies inside the owning
    // file's folder and is named for what it is; it is not resolved as a root, so a link
    // standing in its place is resolved with the path, and one leading out leads out.
    QStringList roots;
    // If the owner's folder could not be made canonical, neither root is added; the companion was
    // then built on an empty folder and would point below the disk's root.
    if (!ownerFolder.isEmpty())
        roots << ownerFolder << companion;
    // The tests folder is a root for every call, whichever baseFolder was passed.
    roots << CanonicalPath(LocalPath(TestsFolder()));
    for (const QString &root : roots)
        if (PathIsInside(path, root))
            return path;
    return {};
}

QString TestsFolder() { return AppFolder + QStringLiteral("Data/Tests/"); }
QString TestsFolderPathToAbsolute(const QString &path) { return MakeAbsolutePath(path, TestsFolder()); }
QString TestsFolderPathToRelative(const QString &path) { return MakeRelativePath(path, TestsFolder()); }
QString ResolveTestAttachmentPath(const QString &fileName, const QString &owningFile)
{
    return ResolveAttachmentPath(fileName, owningFile, TestsFolder());
}

QString NewSessionTempFolder()
{
    // mkpath also succeeds for a folder that is already there, so calls that get the same date
    // stamp share one folder.
    const QString folder = AppFolder + QStringLiteral("Temp/") + DateStamp(Clock().Now()) + QLatin1Char('/');
    if (!QDir().mkpath(folder))
        throw EFileAccessError(QStringLiteral("Невозможно создать каталог %1").arg(folder));
    return folder;
}

QString BackupFileName(const QString &fileName, const QString &backupExt) { return ChangeFileExt(fileName, backupExt); }

bool BackupBeforeWrite(const QString &fileName, const QString &backupExt)
{
    const QString path = LocalPath(fileName);
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    const QFileInfo folder(info.absolutePath());
    // The copy is the last condition, so nothing is copied unless the file can be rewritten and
    // its folder can take the backup, which lies beside it: "a.dat" goes to "a.~da".
    if (info.isWritable() && folder.isWritable() && CopyFileReplacing(path, BackupFileName(path, backupExt)))
        return true;
    ShowInformation(QStringLiteral("Доступ к файлу %1 запрещен. Возможно он создан более привилегированным "
                                   "пользователем или в текущий момент используется другим процессом. Сохраните "
                                   "файл под другим именем или согласуйте перемещение имеющегося файла с его "
                                   "владельцем.")
                        .arg(fileName));
    return false;
}

// ---------------------------------------------------------------------------------------
// People and groups

void FormatPersonName(const QString &lastName, const QString &firstName, const QString &middleName,
                      const QString &nickname, TDateTime birthDate, std::uint8_t order, bool withBirthYear,
                      QString &result)
{
    // The settings switch can hide a middle name that is filled in; the name then reads as if it
    // were empty, with no doubled blank.
    const bool middle = AppSettings.UseMiddleNameField && !middleName.isEmpty();
    switch (order) {
    case 0:
        result = lastName + QLatin1Char(' ') + firstName;
        if (middle)
            result += QLatin1Char(' ') + middleName;
        break;
    case 1:
        result = firstName + QLatin1Char(' ') + (middle ? middleName + QLatin1Char(' ') : QString()) + lastName;
        break;
    default:
        result.clear();
        break;
    }
    // The year and nickname are appended for any order, so an unknown order still gives them after
    // an empty name. The year is padded to four digits.
    if (withBirthYear)
        result += QStringLiteral(", ") + QString::number(birthDate.Date().year()).rightJustified(4, QLatin1Char('0'))
                + QStringLiteral(" г.р.");
    if (!nickname.isEmpty())
        result += QStringLiteral(" (") + nickname + QLatin1Char(')');
}

// The first match wins when a key occurs twice, so of two users with the same display name
// UserPIDByName finds the earlier. A values list shorter than keys gives "" for the positions it
// lacks.
QString LookUpParallel(const QStringList &keys, const QStringList &values, const QString &key)
{
    for (qsizetype at = 0; at < keys.size(); ++at)
        if (keys[at].compare(key, Qt::CaseInsensitive) == 0)
            return at < values.size() ? values[at] : QString();
    return {};
}

void RebuildGroupIdList()
{
    QStringList ids;
    ids.reserve(UserGroupList.Count());
    for (int i = 0; i < UserGroupList.Count(); ++i) {
        // The cast gives null both for a missing object and for one of another type; the empty
        // entry added then keeps later positions in step with the names.
        const auto *group = dynamic_cast<const TUserGroupAccount *>(UserGroupList.Object(i));
        ids.append(group ? group->GroupID : QString());
    }
    UserGroupIdList = std::move(ids);
}

QString GroupNameById(const QString &groupId) { return LookUpParallel(UserGroupIdList, UserGroupList.Names, groupId); }
QString UserPIDByName(const QString &displayName) { return LookUpParallel(UserNameCache, UserPIDCache, displayName); }
QString UserNameByPID(const QString &pid) { return LookUpParallel(UserPIDCache, UserNameCache, pid); }

// Sets only DecorTheme; DecorThemeRandom, which makes the settings save write 0 back, is left to
// the caller.
void PickRandomDecorTheme() { AppSettings.DecorTheme = 1 + RandomSource().RandomInt(12); }

// ---------------------------------------------------------------------------------------
// The help

namespace {
// Not owned: the viewer has to outlive its registration or be removed with SetHelpViewer(nullptr).
IHelpViewer *g_helpViewer = nullptr;
QString ProgramHelpFile() { return AppFolder + HelpFolder + QStringLiteral("/QuorvinaAgentRu.chm"); }
} // namespace

IHelpViewer *HelpViewer() { return g_helpViewer; }
void SetHelpViewer(IHelpViewer *viewer) { g_helpViewer = viewer; }

QString MissingHelpFileMessage(const QString &helpFile)
{
    // Each arg call fills only its own literal, so a "%1" inside the help file's path is not
    // replaced by the folder.
    return QStringLiteral("Файл справочной системы %1 не найден.\rТехническая документация не включается в "
                          "дистрибутив ПО, \rВы можете загрузить ее с официального интернет-сайта "
                          "\rкомпании-разработчика")
               .arg(helpFile)
           + QLatin1Char(' ') + kMakerCompanyName + QLatin1Char(' ') + kMakerSiteAddress
           + QStringLiteral(",\rзагруженный файл распакуйте в каталог \r%1.").arg(AppFolder + HelpFolder + QLatin1Char('/'));
}

void ShowHelp(int helpContext, const QString &keyword, const QString &helpFile)
{
    const QString file = helpFile.isEmpty() ? ProgramHelpFile() : helpFile;
    // Checked before the viewer, so a missing file is reported even when no viewer is registered;
    // with the file present and no viewer, nothing happens.
    if (!QFileInfo(file).isFile()) {
        ShowInformation(MissingHelpFileMessage(file));
        return;
    }
    IHelpViewer *viewer = HelpViewer();
    if (!viewer)
        return;
    // A non-zero context wins over a keyword when both are given.
    if (helpContext == 0 && keyword.isEmpty())
        viewer->ShowContents(file);
    else if (helpContext != 0)
        viewer->ShowTopic(file, helpContext);
    else
        viewer->ShowKeyword(file, keyword);
}

} // namespace quorvina
