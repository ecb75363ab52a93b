/*
 * Brings a centre's test file to the local disk, moves session records between an account and a
 * database row, and deletes old leftovers. FetchWebTestFile connects the centre, finds the test's
 * row, and lets FetchByFtp or FetchFromDatabase fill a temporary folder when the local copy
 * differs. Sessions pass through a staging file in both directions. The two module queries are
 * shared state: a located row stays open while the helpers read it, and each public function
 * closes its query before it returns or rethrows. The session functions do not connect by
 * themselves, so the centre must be connected before they are called.
 */
#include "shell/UWebTestFetch.h"

#include "foundation/NVClock.h"
#include "foundation/NVErrors.h"
#include "foundation/NVIdentifiers.h"
#include "foundation/NVPath.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UdmArchive.h"
#include "foundation/UdmFTP.h"
#include "foundation/UiHooks.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTypes.h"
#include "testmodel/UdmMySQL.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace quorvina {

namespace {

// The rows of a centre table are read through the module's second query (read-only use)
// and written through the first (editable).
TWebDataSet &ReadQuery() { return dmMySQL.mySQLQuery2; }
TWebDataSet &EditQuery() { return dmMySQL.mySQLQuery1; }

// Renames an existing file to the same name with backupExt, deleting an older copy of
// that name first. Raises EFileAccessError when the rename is refused, so nothing is
// written over the file.
void RotateToBackup(const QString &fileName, const QString &backupExt)
{
    if (!QFileInfo::exists(fileName))
        return;
    const QString backup = ChangeFileExt(fileName, backupExt);
    // QFile::rename does not replace an existing file, so the older backup has to go first.
    if (QFileInfo::exists(backup) && !QFile::remove(backup))
        throw EFileAccessError(QStringLiteral("Невозможно удалить файл %1").arg(backup));
    if (!QFile::rename(fileName, backup))
        throw EFileAccessError(QStringLiteral("Невозможно переименовать файл %1").arg(fileName));
}

// QSaveFile writes to a temporary file that replaces the target only at commit, so a failed open,
// a short write or a failed commit raises the error and leaves the old content in place.
void WriteWholeFile(const QString &fileName, const QByteArray &bytes)
{
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EFileAccessError(QStringLiteral("Невозможно записать файл %1").arg(fileName));
}

QByteArray ReadWholeFile(const QString &fileName)
{
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        throw EFileAccessError(QStringLiteral("Невозможно открыть файл %1").arg(fileName));
    return in.readAll();
}

// The path below folder (which ends with "/") for a relative name already checked by
// SafeRelativeTestName; "" when it would still end up outside the folder.
QString InsideFolder(const QString &folder, const QString &relative)
{
    if (relative.isEmpty())
        return QString();
    const QString path = QDir::cleanPath(folder + relative);
    // The closing slash makes the comparison stop at a folder boundary: with the folder "/t/12/",
    // the path "/t/123/a.test" does not pass as lying inside it.
    const QString base = QDir::cleanPath(folder) + QLatin1Char('/');
    return path.startsWith(base) ? path : QString();
}

// Locates the test's row of testaccounts by its key; false when there is none.
bool LocateTestRow(int testAccountId)
{
    TWebDataSet &q = ReadQuery();
    q.OpenWhere(WebTestsTableName, QStringLiteral("TestAccountID = ?"), {testAccountId});
    q.First();
    return !q.IsEmpty();
}

bool FetchByFtp(const TServerConn &center, const QString &tempFolder, const QString &fullFileName, bool located,
                QString &expected)
{
    const QString link = located ? GetDataSetFieldText(ReadQuery(), QStringLiteral("WWWLink"), center.TextMode) : QString();
    if (link.isEmpty())
        return false;
    // The package keeps the test's sub-folders; the test is expected at its place
    // relative to the tests folder inside the temporary folder.
    const QString relative = SafeRelativeTestName(MakeRelativePath(fullFileName, TestsFolder()));
    const QString target = InsideFolder(tempFolder, relative);
    if (target.isEmpty())
        return false;
    // The package gets the test's bare name with ".zip". The name is appended directly, so
    // tempFolder must end with "/".
    const QString package = tempFolder + ChangeFileExt(BareName(fullFileName), QStringLiteral(".zip"));
    bool fetched = false;
    try {
        fetched = DownloadFileByFTP(link, package, center.FtpHost2, center.FtpAnonymous2, center.FtpUser2,
                                    center.FtpPassword2, center.FtpPort2);
    } catch (const EFTPError &e) {
        // An FTP error is shown and ends here as false; it does not reach the handler in
        // FetchWebTestFile.
        ShowWarning(e.Message());
        return false;
    }
    if (!fetched || !QFileInfo::exists(package))
        return false;
    if (!dmArchive.ExtractArchive(package, tempFolder, QStringLiteral(".test"), nullptr))
        return false;
    // Set only after the extraction. Whether the package really held the test at this place is
    // checked by FetchWebTestFile.
    expected = target;
    return true;
}

bool FetchFromDatabase(const QString &tempFolder, const QString &fullFileName, bool located, QString &expected)
{
    // Only the bare name is used, so "math/a.test" lands as "a.test" directly in the temporary
    // folder, unlike the FTP way, which keeps sub-folders.
    const QString target = InsideFolder(tempFolder, SafeRelativeTestName(BareName(fullFileName)));
    if (target.isEmpty())
        return false;
    RotateToBackup(target, kTestBackupExt);
    const QVariant blob = located ? ReadQuery().Value(QStringLiteral("TestData")) : QVariant();
    WriteWholeFile(target, blob.toByteArray());
    expected = target;
    return true;
}

} // namespace

std::int32_t DosFileAge(const QDateTime &moment)
{
    if (!moment.isValid())
        return -1;
    const QDateTime local = moment.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // The year has seven bits, 0 to 127 counted from 1980, which gives the upper limit of 2107.
    if (d.year() < 1980 || d.year() > 2107)
        return -1;
    // Year 2008, month 3, day 15 packs to 28 << 9 | 3 << 5 | 15 = 0x386F, and 14:30:45 to 14 << 11
    // | 30 << 5 | 22 = 0x73D6, together 0x386F73D6. From 2044 on the top bit is set and the signed
    // result is negative, so stamps should be compared for equality, not by size.
    const std::uint32_t date = std::uint32_t(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
    const std::uint32_t time = std::uint32_t((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    return std::int32_t((date << 16) | time);
}

std::int32_t FileAge(const QString &fileName)
{
    const QFileInfo info(fileName);
    // A folder also answers -1.
    if (!info.exists() || !info.isFile())
        return -1;
    return DosFileAge(info.lastModified());
}

QString SafeRelativeTestName(const QString &stored)
{
    QString name = stored.trimmed();
    // Must come before the checks, so that names written with backslashes meet the same tests:
    // "math\a.test" becomes "math/a.test", while "\a.test" and "..\a.test" are refused.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':')) ||
        name.contains(QChar(0)))
        return QString();
    // Empty parts are dropped, so "math//a.test" comes out as "math/a.test".
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    for (const QString &part : parts)
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return QString();
    return parts.join(QLatin1Char('/'));
}

bool FetchWebTestFile(QString &fullFileName, const TWebFetchRequest &request)
{
    if (fullFileName.isEmpty())
        return false;
    if (request.IsLocalFlow)
        return QFileInfo(fullFileName).isFile();
    const TServerConn *center = request.Center;
    if (!center || !dmMySQL.ConnectWebTesting(center, false))
        return false;
    // Changes only when a fetch helper succeeds. The helpers' answers are not looked at, so after
    // a fetch that returned false, or an unknown transfer kind, an existing local copy is still
    // accepted at the end. An ENVError, in contrast, ends the call with false.
    QString expected = fullFileName;
    try {
        const bool located = LocateTestRow(request.TestAccountID);
        const QFileInfo local(fullFileName);
        if (located && local.isFile()) {
            const QVariant size = ReadQuery().Value(QStringLiteral("FileSize"));
            const QVariant age = ReadQuery().Value(QStringLiteral("FileAge"));
            // A null field would convert to 0, so a row without a size or an age never counts as a
            // match and the test is fetched.
            if (!size.isNull() && !age.isNull() && local.size() == size.toLongLong() && FileAge(fullFileName) == age.toInt()) {
                ReadQuery().Close();
                return true;
            }
        }
        const QString tempFolder = NewSessionTempFolder();
        switch (center->TransferKind) {
        case 0:
            FetchByFtp(*center, tempFolder, fullFileName, located, expected);
            break;
        case 1:
            FetchFromDatabase(tempFolder, fullFileName, located, expected);
            break;
        default:
            break;
        }
    } catch (const ENVError &e) {
        ShowWarning(e.Message());
        ReadQuery().Close();
        return false;
    }
    // Not earlier, since the fetch helpers read the row's link or blob from this query.
    ReadQuery().Close();
    if (!QFileInfo(expected).isFile())
        return false;
    fullFileName = expected;
    return true;
}

QString SessionStagingFileName(TDateTime moment)
{
    // RemoveStaleWebFiles finds these files by a pattern of prefix, twelve digits and extension; a
    // change to the name's form must be made there too.
    return AppFolder + kSessionStagingPrefix + DateStamp(moment) + kSessionStagingExt;
}

void TransferWebSessionData(TSessionAccount &account, int direction, const QString &tid, int completeness,
                            const QString &sid, const QString &pid, TWebDataSet &row, int textMode)
{
    const QString staging = SessionStagingFileName(Clock().Now());
    // Runs before the direction is looked at, so any call moves an existing staging file of that
    // name aside.
    RotateToBackup(staging, kSessionStagingBackupExt);
    if (direction == 1) {
        // The blob goes to disk first because the account loads from a file stream. The
        // completeness and the three ids play no part in this direction.
        WriteWholeFile(staging, row.Value(QStringLiteral("SessionData")).toByteArray());
        TNVFileStream stream(staging, TOpenMode::OpenRead);
        stream.FileName = staging;
        stream.Seek(0);
        account.LoadFromStream(&stream);
        return;
    }
    if (direction != 2)
        return;
    {
        // The inner block ends the stream before the file is read back into the row, and Commit
        // has to come after the account is written.
        TNVFileStream stream(staging, TOpenMode::Create);
        stream.FileName = staging;
        account.SaveToStream(&stream);
        stream.Commit();
    }
    row.SetValue(QStringLiteral("SessionData"), ReadWholeFile(staging));
    SetTableFieldText(row, QStringLiteral("SID"), sid, textMode);
    SetTableFieldText(row, QStringLiteral("TID"), tid, textMode);
    SetTableFieldText(row, QStringLiteral("PID"), pid, textMode);
    row.SetValue(QStringLiteral("SessionStarted"), Clock().Now().ToQDateTime());
    row.SetValue(QStringLiteral("Completeness"), completeness);
}

namespace {

// The keys are encoded in the given text mode before they are bound. The mode must be the one the
// row was stored with, or the row may not be found.
void OpenSessionRow(TWebDataSet &q, const QString &sid, const QString &tid, const QString &pid, int textMode)
{
    q.OpenWhere(WebSessionsTableName, QStringLiteral("SID = ? AND TID = ? AND PID = ?"),
                {EncodeFieldText(sid, textMode), EncodeFieldText(tid, textMode), EncodeFieldText(pid, textMode)});
    q.First();
}

} // namespace

void StoreWebSession(TSessionAccount &account, const QString &tid, const QString &pid, int textMode)
{
    // Uses the edit query, so storing a session does not disturb a row open in the read query.
    TWebDataSet &q = EditQuery();
    OpenSessionRow(q, account.SID, tid, pid, textMode);
    try {
        if (q.IsEmpty())
            q.Append();
        else
            q.Edit();
        TransferWebSessionData(account, 2, tid, account.SessionCompleteness, account.SID, pid, q, textMode);
        q.Post();
    } catch (...) {
        // Drops the pending insert or edit and frees the shared query before the error goes on to
        // the caller.
        q.Cancel();
        q.Close();
        throw;
    }
    q.Close();
}

bool LoadWebSession(TSessionAccount &account, const QString &sid, const QString &tid, const QString &pid, int textMode)
{
    TWebDataSet &q = ReadQuery();
    OpenSessionRow(q, sid, tid, pid, textMode);
    try {
        const bool found = !q.IsEmpty();
        // The 0 stands for the completeness, which a load ignores.
        if (found)
            TransferWebSessionData(account, 1, tid, 0, sid, pid, q, textMode);
        q.Close();
        return found;
    } catch (...) {
        q.Close();
        throw;
    }
}

QString NewestUnfinishedWebSession(const QString &tid, const QString &pid, int textMode)
{
    TWebDataSet &q = ReadQuery();
    // A session at 99 still counts as unfinished, one at 100 does not, and a row whose
    // Completeness is NULL does not match either. The descending order puts the greatest SID
    // first, so one row is enough.
    q.OpenWhere(WebSessionsTableName, QStringLiteral("TID = ? AND PID = ? AND Completeness < 100"),
                {EncodeFieldText(tid, textMode), EncodeFieldText(pid, textMode)}, QStringLiteral("SID DESC"));
    q.First();
    const QString sid = q.IsEmpty() ? QString() : GetDataSetFieldText(q, QStringLiteral("SID"), textMode);
    q.Close();
    return sid;
}

int RemoveStaleWebFiles(const QDateTime &now)
{
    const QDateTime limit = now.addDays(-1);
    int removed = 0;
    auto stale = [&](const QFileInfo &info) {
        const QDateTime changed = info.lastModified();
        // A file without a valid time is not stale and therefore stays. The comparison is strict:
        // a change exactly one day before now is still kept.
        return changed.isValid() && changed < limit;
    };
    static const QRegularExpression staging(QStringLiteral("^SessionData_\\d{12}\\.(sdf|~sdf)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QDir app(AppFolder);
    // Only what was really deleted is counted, so a file that is in use and refuses removal does
    // not raise the result.
    for (const QFileInfo &info : app.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!info.isSymLink() && staging.match(info.fileName()).hasMatch() && stale(info) &&
            QFile::remove(info.absoluteFilePath()))
            ++removed;
    static const QRegularExpression stamp(QStringLiteral("^\\d{12}$"));
    const QDir temp(AppFolder + QStringLiteral("Temp"));
    for (const QFileInfo &info : temp.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.isSymLink() || !stamp.match(info.fileName()).hasMatch() || !stale(info))
            continue;
        // A folder another agent still fills is younger than a day somewhere inside.
        bool young = false;
        // The folder's own time does not tell of changes deeper down, so everything below it is
        // looked at until one young entry is found. The iterator lists links but does not enter
        // them.
        QDirIterator it(info.absoluteFilePath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext() && !young) {
            it.next();
            young = !stale(it.fileInfo());
        }
        // A folder that could be removed only in part is not counted.
        if (!young && QDir(info.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

} // namespace quorvina
