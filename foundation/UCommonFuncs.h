#pragma once
// Small stateless helpers every part calls: text and time formatting, numbers for
// people, path rules of the application folder and of companion ".files" folders, person
// names and cache look-ups, the backup kept before a file is rewritten.
//
// The four standard message boxes and the wait cursor are in UiHooks.h.

#include "foundation/NVDateTime.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace quorvina {

// ---- numbers and texts

// Without leading and trailing blanks: every character up to the space, control
// characters included (what the stored texts call blanks).
QString TrimBlanks(const QString &text);

// A number for people: decimal point ".", at most maxDecimals decimals (trailing zeros
// dropped down to minDecimals), rounded half away from zero on the number's shortest
// decimal form (so 0.15 with one decimal gives 0.2). "0.#" is FormatNumber(v, 1).
QString FormatNumber(double value, int maxDecimals, int minDecimals = 0);

// "1 ч 2 мин 05 сек": hours only when at least one, minutes only when not 0, seconds
// always with two digits.
QString SecondsToText(std::int32_t seconds);
// Seconds of the time of day (milliseconds dropped).
std::int32_t TimeToSeconds(TDateTime moment);
// Whole months between the date and today (whole days / 30.4375, fraction dropped) / 12.
double AgeInYears(TDateTime birthDate);
void AppendWithSeparator(QString &text, const QString &item, const QString &separator);
// The words of an index list ("3;10;;12"): the maximal runs of characters other than ";"
// (an empty run is no word), in order.
QStringList IndexListWords(const QString &list);
// The number a word of an index list stands for: a decimal integer of 32 bits, blanks
// around it allowed ("12", "+3", "-1", " 7 "); nullopt for any other word ("x", "3.0",
// "1e3", a number beyond 32 bits). Each caller decides what a word that is no number means.
std::optional<std::int32_t> IndexWordNumber(QStringView word);
// The number of words of an index list, counted in place (a word begins wherever a
// character other than ";" follows the start or a ";").
inline qsizetype IndexWordCount(QStringView list)
{
    const qsizetype n = list.size();
    if (n == 0)
        return 0;
    const char16_t *c = list.utf16();
    qsizetype count = c[0] != u';';
    for (qsizetype i = 1; i < n; ++i)
        count += qsizetype(c[i] != u';') & qsizetype(c[i - 1] == u';');
    return count;
}
// Calls f(word) for every word of an index list, in order, reading the list in place.
template <class F> void ForEachIndexWord(QStringView list, F &&f)
{
    const qsizetype n = list.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && list[i] == u';')
            ++i;
        const qsizetype start = i;
        while (i < n && list[i] != u';')
            ++i;
        if (i > start)
            f(list.sliced(start, i - start));
    }
}
// The lines of a text as a string list splits them: at CR, LF or CR LF; a final line
// break does not make an empty last line.
QStringList SplitLines(const QString &text);
// Soft-wrapped lines back into paragraphs (a line beginning with a blank starts one).
QString JoinWrappedLines(const QString &text);
QString JoinLinesWithBar(const QString &text);
bool StringListsEqual(const QStringList &a, const QStringList &b);
// At most one decimal; the codes -1e10 .. -5e10 give "A" .. "E"; other values at or
// below -1e10 give "".
QString ScoreToText(double score);
QString RecordIdFromDateTime(TDateTime moment);

// ---- paths (the application folder ends with "/")

QString AppPath(const QString &relativePath);
// True when the folder exists; else the warning naming it, and false.
bool CheckFolderExists(const QString &folder);
// Absolute when the path starts with "/" or with two backslashes, or contains ":"
// (drive letters, http:, mailto:); else base + path.
QString MakeAbsolutePath(const QString &path, const QString &baseFolder);
// The rest after the base folder when the path begins with it (letter case ignored).
QString MakeRelativePath(const QString &path, const QString &baseFolder);

// Names taken from a test or a data file (pictures, sounds, videos, documents, tips,
// feedback, supplementary material) reach the disk only through these two resolvers;
// every viewer, player and opener calls one of them and opens nothing it gives empty.
//
// The name as the file carries it ("\" or "/" separating folders, letter case as
// written on another system) is placed first:
//   - a bare name (no folder part) is a file of the owning file's companion folder:
//     folder of the owning file + "/" + its name with ".files" + "/" + name; "." and ".."
//     alone name no such file and give "";
//   - a name with a folder part is taken from the base folder, unless it begins with "/"
//     or "\" (then it is absolute);
//   - an owning file named relative to the base folder is taken from there too.
// Then the letter case is matched against the disk (LocalPath) and the path made
// canonical (CanonicalPath: "." and ".." and every symbolic link resolved).
//
// The result is that canonical local path when it lies inside the owning file's folder,
// its ".files" folder or the tests folder (TestsFolder(), the base of tips and feedback);
// the file need not exist. Names beginning with "http:", "https:" or "mailto:" (any
// letter case) are given back unchanged, for the shell to open. Every other name gives "":
// ".." that leads out, absolute names elsewhere, drive-letter names ("C:\...", "c:x"),
// UNC names ("\\server\share", "//server/share"), other schemes ("file:", ...), and
// names that a symbolic link carries out of those folders (where the canonical path ends
// decides; a link that stays inside them is followed). The base folder itself confers
// nothing. The resolvers show no message; the caller says what it could not open.
QString ResolveAttachmentPath(const QString &fileName, const QString &owningFile, const QString &baseFolder);
QString TestsFolder(); // AppFolder + "Data/Tests/"
QString TestsFolderPathToAbsolute(const QString &path);
QString TestsFolderPathToRelative(const QString &path);
// ResolveAttachmentPath with the tests folder as the base.
QString ResolveTestAttachmentPath(const QString &fileName, const QString &owningFile);
// AppFolder + "Temp/" + DateStamp(now) + "/", created when missing.
QString NewSessionTempFolder();
// The backup extensions of the files the agent rewrites: its data files, test files,
// session data files and session staging files.
inline const QString kDataBackupExt = QStringLiteral(".~da");
inline const QString kTestBackupExt = QStringLiteral(".~test");
inline const QString kSessionDataBackupExt = QStringLiteral(".~ts");
inline const QString kSessionStagingBackupExt = QStringLiteral(".~sdf");
// Copies the file to its backup name (the extension replaced by backupExt, replacing an
// older copy) before the caller rewrites it through a safe save, so the file keeps its
// name throughout. True when there is no file or the copy is made; else the access
// message and false (the caller then does not write).
bool BackupBeforeWrite(const QString &fileName, const QString &backupExt = kDataBackupExt);
QString BackupFileName(const QString &fileName, const QString &backupExt = kDataBackupExt);

// ---- people and groups

// Order 0: last first [middle]; order 1: first [middle] last; any other: "". Then
// ", yyyy г.р." with the birth year, and " (nickname)".
void FormatPersonName(const QString &lastName, const QString &firstName, const QString &middleName,
                      const QString &nickname, TDateTime birthDate, std::uint8_t order, bool withBirthYear,
                      QString &result);
// UserGroupIdList := the GroupID of each group object of UserGroupList, in order (an
// entry without a group object gives an empty identifier, so the two lists stay parallel).
void RebuildGroupIdList();
QString GroupNameById(const QString &groupId);
QString UserPIDByName(const QString &displayName);
QString UserNameByPID(const QString &pid);
// The entry of values at the position of key in keys (letter case ignored); "" when absent.
QString LookUpParallel(const QStringList &keys, const QStringList &values, const QString &key);

// Sets the decoration theme to a whole number from 1 to 12 from the injected random source.
void PickRandomDecorTheme();

// ---- the maker and the help

// Who makes the program: named by the missing-help message, the about box and the
// Help menu's site action.
inline const QString kMakerCompanyName = QStringLiteral("Norvane");
inline const QString kMakerSiteAddress = QStringLiteral("https://www.norvane.example/");
inline const QString kSupportMailAddress = QStringLiteral("support@norvane.example");

// What shows the help file (the help viewer registers itself at start-up). The file
// exists when it is called.
class IHelpViewer {
public:
    virtual ~IHelpViewer() = default;
    virtual void ShowContents(const QString &helpFile) = 0;
    virtual void ShowTopic(const QString &helpFile, int helpContext) = 0;
    virtual void ShowKeyword(const QString &helpFile, const QString &keyword) = 0;
};

// The viewer in force, or nullptr before one registered.
IHelpViewer *HelpViewer();
// Registers a viewer (not owned); nullptr removes it.
void SetHelpViewer(IHelpViewer *viewer);

// The information text of a missing help file: the file's path, where to get the
// documentation and the folder to unpack it into.
QString MissingHelpFileMessage(const QString &helpFile);
// Shows the help: an empty helpFile means the program's, AppFolder + HelpFolder +
// "/QuorvinaAgentRu.chm" (the test model's HelpFilePath once set). A missing file
// gives the information box of MissingHelpFileMessage; otherwise context 0 without a
// keyword shows the contents, a non-zero context its topic, else the keyword's topic.
void ShowHelp(int helpContext, const QString &keyword = QString(), const QString &helpFile = QString());

} // namespace quorvina
