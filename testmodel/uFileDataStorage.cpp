/*
 * Moves the program's records between memory collections and seven signed files, one file at a
 * time. Loading goes from LoadAll through ReadAndCollect and ReadDataFile to a reader that parses
 * one file's records and either commits them or takes them out again. Saving goes through
 * WriteDataFile, which calls back for the records and then masks and commits the section. The
 * damaged_ and held_ lists connect the two directions: loading fills them, and writers and
 * CreateDefaults consult them. LoadAll has to run before CreateDefaults, ApplyInitialPassword and
 * the writers, since a save writes just what memory holds.
 */
#include "testmodel/uFileDataStorage.h"

#include "foundation/NVCipher.h"
#include "foundation/NVClock.h"
#include "foundation/NVPasswordDigest.h"
#include "foundation/NVPath.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UStorageFiles.h"
#include "foundation/UiHooks.h"
#include "testmodel/QVDef.h"
#include "testmodel/ULogon.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <stdio.h>
#include <unistd.h>

namespace quorvina {

// The constructor runs during static initialisation, before the constants defined further down are
// set up, so it must not use them.
TFileDataStorage FileDataStorage;
std::function<void(TDataFileWritePoint, const QString &)> DataFileWriteHook;

namespace {

// How often a long load lets pending window messages run.
constexpr std::int64_t kMessageIntervalMs = 50;

const QString kSaveCaption = QStringLiteral("Сохранение данных приложения...");
const QString kLoadCaption = QStringLiteral("Загрузка данных приложения...");

// The default access data of a new installation.
const QString kDefaultPersonPID = QStringLiteral("0-040521110812-Z9999Z999999");
const QString kDefaultGroupID = QStringLiteral("1-040907100000-Z9999Z999999");
// Must stay equal to the last ProfileID in kDefaultProfiles, because the administrator's account
// finds its profile by this identifier.
const QString kHeadManagerProfileID = QStringLiteral("1-040907100005-Z9999Z999999");
const QString kDefaultLogin = QStringLiteral("Wren");

struct TDefaultProfile {
    const char *Name;
    const char *ProfileID;
    unsigned Rights;
};
// CreateDefaults tells by ProfileID whether a row is present, so a profile that was renamed is not
// added a second time.
constexpr TDefaultProfile kDefaultProfiles[] = {
    {"Tested Person", "1-040907100001-Z9999Z999999", 8},
    {"Developer", "1-040907100002-Z9999Z999999", 9},
    {"Supervisor", "1-040907100003-Z9999Z999999", 56},
    {"Administrator", "1-040907100004-Z9999Z999999", 174},
    {"Head Manager", "1-040907100005-Z9999Z999999", 1023},
};

// Holds the password as plain text from SetInitialPassword until CreateDefaults or
// ApplyInitialPassword has turned it into an account's password and cleared it.
QString gInitialPassword;

// Calling an empty std::function throws std::bad_function_call, so the writers go through this
// test instead of calling the hook directly.
void Hook(TDataFileWritePoint point, const QString &path)
{
    if (DataFileWriteHook)
        DataFileWriteHook(point, path);
}

// Lets pending window messages run now and then while records are read.
class TMessagePump {
public:
    // Called once before each record. The first call runs the messages, later ones only when 50 ms
    // have passed: ticks at 0, 20, 49 and 50 ms run them at 0 and 50. A single long record is not
    // interrupted.
    void Tick()
    {
        const std::int64_t now = Clock().MonotonicMs();
        if (first_ || now - last_ >= kMessageIntervalMs) {
            UiHooks().ProcessMessages();
            last_ = now;
            first_ = false;
        }
    }

private:
    bool first_ = true;
    std::int64_t last_ = 0;
};

// Compares the sizes first, so files of different length are told apart without reading them.
// After that equal files reach their end in the same round, and a pair of empty chunks means that
// everything matched. A file that cannot be opened counts as different.
bool SameBytes(const QString &a, const QString &b)
{
    if (QFileInfo(a).size() != QFileInfo(b).size())
        return false;
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    for (;;) {
        const QByteArray x = fa.read(kChunk);
        const QByteArray y = fb.read(kChunk);
        if (x != y)
            return false;
        if (x.isEmpty())
            return true;
    }
}

// Keeps a damaged file's bytes beside it, once: an earlier copy with the same bytes is
// kept as it is. False when no copy could be made.
bool KeepDamagedCopy(const QString &path)
{
    // The names tried are ".damaged", ".damaged2" and so on up to ".damaged999". A name in use
    // with other content is passed over, and the first free one decides the result, whether or not
    // the copy succeeds.
    for (int n = 1; n < 1000; ++n) {
        const QString copy = path + QStringLiteral(".damaged") + (n == 1 ? QString() : QString::number(n));
        // exists() follows symbolic links and is false for one whose target is gone, so
        // isSymLink() is asked too; otherwise such a name would be taken for a free one.
        if (QFileInfo::exists(copy) || QFileInfo(copy).isSymLink()) {
            if (SameBytes(path, copy))
                return true;
            continue;
        }
        return CopyFileReplacing(path, copy);
    }
    return false;
}

// Separates bad content from a file that could not be read. ReadAndCollect copies the first kind
// aside and leaves it writable, while the second kind is held.
bool IsDamage(const ENVError &error)
{
    return dynamic_cast<const EFileFormatError *>(&error) || dynamic_cast<const EBase64Error *>(&error);
}

TDateTime Today() { return TDateTime(std::floor(Clock().Now().Value)); }

} // namespace

// ---------------------------------------------------------------------------------------
// Files

const TDataFileInfo &DataFileInfo(TDataFile file)
{
    // The rows are indexed by the enumerator's value, so they must keep the order of TDataFile:
    // TestAccounts is 4 and picks the fifth row. The array is static because callers get a
    // reference into it.
    static const TDataFileInfo infos[] = {
        {QStringLiteral("UserGroupAccounts.dat"), QStringLiteral("Quorvina User Group Accounts")},
        {QStringLiteral("UserAccounts.dat"), QStringLiteral("Quorvina User Accounts")},
        {QStringLiteral("AccessProfiles.dat"), QStringLiteral("Quorvina Access Profiles")},
        {QStringLiteral("AccessAccounts.dat"), QStringLiteral("Quorvina Access Accounts")},
        {QStringLiteral("TestAccountsA.dat"), QStringLiteral("Quorvina Test Accounts")},
        {QStringLiteral("SessionAccountsA.dat"), QStringLiteral("Quorvina Session Accounts")},
        {QStringLiteral("ActionAccounts.dat"), QStringLiteral("Quorvina Action Accounts")},
    };
    return infos[static_cast<int>(file)];
}

// The resulting string is also the key in damaged_ and held_, so those entries match only as long
// as AppFolder and DataFolder keep their values.
QString DataFilePath(TDataFile file) { return AppFolder + DataFolder + QLatin1Char('/') + DataFileInfo(file).FileName; }

QString FileAccessDeniedMessage(const QString &fileName)
{
    return QStringLiteral("Доступ к файлу %1 запрещен. Возможно он создан более привилегированным пользователем или в "
                          "текущий момент используется другим процессом. Сохраните файл под другим именем или "
                          "согласуйте перемещение имеющегося файла с его владельцем.")
        .arg(fileName);
}

// The text is built before the members exist, so the lambda works from the parameters. With no
// damaged files the format line is left out and the text begins with the first unreadable file's
// message.
EDataFilesError::EDataFilesError(const QStringList &damaged, const QStringList &unreadableMessages)
    : ENVError([&] {
          QStringList lines;
          if (!damaged.isEmpty())
              lines << QString::fromLatin1(kInvalidFileFormat) << damaged;
          lines << unreadableMessages;
          return lines.join(QLatin1Char('\r'));
      }()),
      DamagedFiles(damaged), UnreadableMessages(unreadableMessages)
{
}

bool BackupDataFileBeforeWrite(const QString &fileName)
{
    const QString path = LocalPath(fileName);
    const QFileInfo info(path);
    // A symbolic link without a target fails exists() but still occupies the name, so it does not
    // count as "no file" here.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A hard link keeps the old file under the backup name at no cost: the writer puts
    // the new file in place by a rename, so the link goes on naming the old bytes.
    if (info.isFile() && !info.isSymLink() && info.isWritable() && QFileInfo(info.absolutePath()).isWritable()) {
        const QByteArray from = QFile::encodeName(path);
        const QByteArray backup = QFile::encodeName(BackupFileName(path));
        // link() fails when its target name exists, so the link is made under a temporary name,
        // cleared beforehand, and then renamed over the backup. The rename replaces the older
        // backup in one step, which leaves that backup in place if linking fails.
        const QByteArray link = backup + ".link~";
        ::unlink(link.constData());
        if (::link(from.constData(), link.constData()) == 0) {
            if (::rename(link.constData(), backup.constData()) == 0)
                return true;
            ::unlink(link.constData());
        }
    }
    return BackupBeforeWrite(fileName); // the copy, and its message when that fails too
}

// ---------------------------------------------------------------------------------------
// Initial password

bool LoadInitialPassword(const QStringList &arguments, QString *error)
{
    QString file;
    bool named = false;
    // The equals sign belongs to the prefix, so a longer option that merely begins with the same
    // name is not matched.
    const QString prefix = kInitialPasswordFileOption + QLatin1Char('=');
    // When the option is given more than once, the last one wins. As the last argument without a
    // value it is ignored, and the environment variable is used.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(prefix)) {
            file = arguments[i].mid(prefix.size());
            named = true;
        } else if (arguments[i] == kInitialPasswordFileOption && i + 1 < arguments.size()) {
            file = arguments[++i];
            named = true;
        }
    }
    const QByteArray variable = kInitialPasswordVariable.toLatin1();
    const QString fromEnvironment = qEnvironmentVariable(variable.constData());
    // Removed even when a file is named. In that case the variable's value is dropped, and it does
    // not stand in for a file that fails to open.
    qunsetenv(variable.constData()); // programs this one starts do not inherit it

    if (!named) {
        SetInitialPassword(fromEnvironment);
        return true;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Невозможно открыть файл \"%1\"\r%2").arg(file, in.errorString());
        return false;
    }
    // At most 4096 bytes are taken. Only line ends are stripped, so "abc \r\n" gives "abc " with
    // its blank, and blanks count as part of the password.
    QByteArray line = in.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    SetInitialPassword(QString::fromUtf8(line));
    return true;
}

void SetInitialPassword(const QString &password) { gInitialPassword = password; }
bool HasInitialPassword() { return !gInitialPassword.isEmpty(); }
void ClearInitialPassword()
{
    // clear() alone would let go of the buffer with the characters still in it, so they are
    // overwritten first. fill() without a length keeps the present one.
    gInitialPassword.fill(QLatin1Char(' '));
    gInitialPassword.clear();
}

// ---------------------------------------------------------------------------------------
// The storage

TFileDataStorage::TFileDataStorage()
{
    // Access accounts read from the files get their rights from this storage's profiles.
    InstallAccountResolvers();
}

TFileDataStorage::~TFileDataStorage() = default;

// damaged_ and held_ are left as they are, so what an earlier load found out about the files still
// restrains the writers and CreateDefaults afterwards.
void TFileDataStorage::Clear()
{
    encodedSessions_.reset();
    Users.Clear();
    AccessProfiles.Clear();
    AccessAccounts.Clear();
    TestAccounts.Clear();
    SessionAccounts.Clear();
    ActionAccounts.Clear();
}

// Returns false without calling Commit or Rollback when OpenOwnFile gives no stream, so whatever
// was in memory stays.
bool TFileDataStorage::ReadDataFile(TDataFile file, const TRecordsReader &reader)
{
    const QString path = DataFilePath(file);
    try {
        const std::unique_ptr<TNVFileStream> stream = OpenOwnFile(path, DataFileInfo(file).Signature);
        if (!stream)
            return false;
        // A count of 1000 with 200 bytes left is refused here, before a single record is created.
        // A negative count is read as zero records.
        const std::int32_t count = stream->ReadInteger();
        if (count > stream->BytesLeft()) // every record takes at least one byte
            throw EFileFormatError();
        reader.Read(*stream, std::max<std::int32_t>(count, 0));
        stream->ReadByte(); // end of the records
        stream->EndReadSection();
    } catch (...) {
        // Runs for every kind of exception, not just ENVError, so records of a half-read file do
        // not stay in a collection whatever stopped the reading.
        if (reader.Rollback)
            reader.Rollback();
        throw;
    }
    // Commit is outside the try block and runs only after the end byte and the section's end were
    // read, so data read aside replaces the old only when the whole file was good.
    if (reader.Commit)
        reader.Commit();
    return true;
}

// Turns an ENVError from one file into list entries so that the caller can go on with the next.
// Exceptions of other types pass through and end the load.
void TFileDataStorage::ReadAndCollect(TDataFile file, const TRecordsReader &reader, QStringList &damaged, QStringList &unreadable)
{
    const QString path = DataFilePath(file);
    try {
        ReadDataFile(file, reader);
    } catch (const ENVError &error) {
        // Both kinds of failure are entered here, which is what keeps CreateDefaults off the file.
        // The contains() tests keep one entry per path when the same file is read again, as
        // LoadTestAccounts may do.
        if (!damaged_.contains(path))
            damaged_.append(path);
        if (IsDamage(error)) {
            damaged.append(path);
            // With a copy made, the path is in damaged_ alone and a save may replace the file.
            // Without one it is held too, and nothing takes a path out of held_ again, so it stays
            // held as long as the storage lives.
            if (!KeepDamagedCopy(path) && !held_.contains(path))
                held_.append(path);
        } else {
            unreadable.append(error.Message());
            if (!held_.contains(path))
                held_.append(path);
        }
    }
}

TFileDataStorage::TRecordsReader TFileDataStorage::UserGroupsReader()
{
    // std::function needs a copyable callable, which a lambda owning a vector of unique_ptr is
    // not. The shared_ptr solves that and lets Read and Commit work on the same vector. No
    // Rollback is needed, since UserGroupList is untouched until Commit.
    auto groups = std::make_shared<std::vector<std::unique_ptr<TUserGroupAccount>>>();
    TRecordsReader reader;
    reader.Read = [groups](TNVFileStream &stream, std::int32_t count) {
        TMessagePump pump;
        for (std::int32_t i = 0; i < count; ++i) {
            pump.Tick();
            auto group = std::make_unique<TUserGroupAccount>();
            group->LoadFromStream(&stream);
            groups->push_back(std::move(group));
        }
    };
    reader.Commit = [groups] {
        UserGroupList.Clear();
        for (auto &group : *groups) {
            // Copied before the call because the order in which arguments are evaluated is not
            // fixed, and group may already be moved from when its name is read.
            const QString name = group->Name;
            UserGroupList.Add(name, std::move(group));
        }
        RebuildGroupIdList();
    };
    return reader;
}

// With replace false the records are added to those already held; with true they take their place.
// The caches are replaced either way, so after appending to a non-empty collection, cache index i
// means record i of the file, not item i of TestAccounts.
TFileDataStorage::TRecordsReader TFileDataStorage::TestAccountsReader(bool replace)
{
    struct TRead {
        TNVCollection<TTestAccount> Entries;
        QStringList TIDs, Names, Files, Types;
    };
    auto read = std::make_shared<TRead>();
    TRecordsReader reader;
    reader.Read = [read](TNVFileStream &stream, std::int32_t count) {
        TMessagePump pump;
        for (std::int32_t i = 0; i < count; ++i) {
            pump.Tick();
            TTestAccount *entry = read->Entries.Add();
            entry->LoadFromStream(&stream);
            // The four lists grow together, one element for each record, so the same index in each
            // belongs to the same test.
            read->TIDs.append(entry->TID);
            read->Names.append(entry->TestName);
            read->Files.append(entry->FileName);
            read->Types.append(QString::number(entry->TestType));
        }
    };
    reader.Commit = [this, read, replace] {
        if (replace)
            TestAccounts.Clear();
        for (int i = 0; i < read->Entries.Count(); ++i)
            TestAccounts.Add()->Assign(read->Entries.Items(i));
        // The lists are moved out, not copied, so a reader's Commit is good for one call.
        TestTIDCache = std::move(read->TIDs);
        TestNameCache = std::move(read->Names);
        TestFileCache = std::move(read->Files);
        TestTypeCache = std::move(read->Types);
    };
    return reader;
}

template <class T> TFileDataStorage::TRecordsReader TFileDataStorage::AppendingReader(TNVCollection<T> &items)
{
    // Appended straight to the collection (no copy of a large file's records); taken out
    // again when the file turns out damaged.
    const int before = items.Count();
    TRecordsReader reader;
    // Holds the collection by reference, so it must outlive the reader.
    reader.Read = [&items](TNVFileStream &stream, std::int32_t count) {
        TMessagePump pump;
        for (std::int32_t i = 0; i < count; ++i) {
            pump.Tick();
            items.Add()->LoadFromStream(&stream);
        }
    };
    // Deletes from the end, which keeps the earlier indexes valid. With 40 records before and a
    // failure in the file's 13th, Count is 53, because Add comes before loading, and items 52 down
    // to 40 go, the half-read one included.
    reader.Rollback = [&items, before] {
        while (items.Count() > before)
            items.Delete(items.Count() - 1);
    };
    return reader;
}

void TFileDataStorage::LoadAll()
{
    TWaitCursor wait;
    TProgressScope progress(kLoadCaption, 7);
    QStringList damaged, unreadable;
    int step = 0;
    for (const TDataFile file : kDataFilesInLoadOrder) {
        // Each reader is made just before its file is read: the appending ones note where
        // their collection ends at that moment.
        switch (file) {
        case TDataFile::UserGroups:
            ReadAndCollect(file, UserGroupsReader(), damaged, unreadable);
            break;
        case TDataFile::Users:
            ReadAndCollect(file, AppendingReader(Users), damaged, unreadable);
            break;
        // Profiles are read before the access accounts because the accounts take their rights from
        // them while they are being read.
        case TDataFile::AccessProfiles:
            ReadAndCollect(file, AppendingReader(AccessProfiles), damaged, unreadable);
            break;
        case TDataFile::AccessAccounts:
            ReadAndCollect(file, AppendingReader(AccessAccounts), damaged, unreadable);
            break;
        case TDataFile::TestAccounts:
            // Cleared before reading, so a missing or damaged file leaves the caches empty here.
            // LoadTestAccounts does not clear them, and there they keep their old content in that
            // case.
            TestTIDCache.clear();
            TestNameCache.clear();
            TestFileCache.clear();
            TestTypeCache.clear();
            ReadAndCollect(file, TestAccountsReader(false), damaged, unreadable);
            break;
        case TDataFile::SessionAccounts:
            // The kept bytes describe the last write, not the list this load is about to extend,
            // so they go even if the file turns out to be missing.
            encodedSessions_.reset();
            ReadAndCollect(file, AppendingReader(SessionAccounts), damaged, unreadable);
            break;
        case TDataFile::ActionAccounts:
            ReadAndCollect(file, AppendingReader(ActionAccounts), damaged, unreadable);
            break;
        }
        if (++step < 7)
            UiHooks().ProgressStep();
    }
    if (!damaged.isEmpty() || !unreadable.isEmpty())
        throw EDataFilesError(damaged, unreadable);
}

// When the file is missing nothing is raised, and the old records and caches stay.
void TFileDataStorage::LoadTestAccounts()
{
    TWaitCursor wait;
    QStringList damaged, unreadable;
    ReadAndCollect(TDataFile::TestAccounts, TestAccountsReader(true), damaged, unreadable);
    if (!damaged.isEmpty() || !unreadable.isEmpty())
        throw EDataFilesError(damaged, unreadable);
}

// Stricter than the test in WriteDataFile, which looks at held_ alone: a damaged file that was
// copied aside may be rewritten by a save, but CreateDefaults still leaves it alone.
bool TFileDataStorage::Protected(TDataFile file) const
{
    const QString path = DataFilePath(file);
    return damaged_.contains(path) || held_.contains(path);
}

// The count goes into the file ahead of the records, so writeRecords must write exactly that many;
// ReadDataFile relies on it to find the end byte. An exception or a false result before Commit
// leaves the old file under its name.
bool TFileDataStorage::WriteDataFile(TDataFile file, int count, const std::function<void(TNVFileStream &)> &writeRecords)
{
    TWaitCursor wait;
    TProgressScope progress(kSaveCaption, count);
    const QString path = DataFilePath(file);
    if (held_.contains(path)) {
        ShowInformation(FileAccessDeniedMessage(path));
        return false;
    }
    if (!BackupDataFileBeforeWrite(path))
        return false;
    Hook(TDataFileWritePoint::AfterBackup, path);

    TNVFileStream stream(path, TOpenMode::Create);
    stream.FileName = path;
    BeginOwnFile(stream, DataFileInfo(file).Signature);
    stream.WriteInteger(count);
    writeRecords(stream);
    stream.WriteByte(0);

    // The section's end, as EndSection(smXorMaskB) writes it (the mode-101 cipher, the
    // length, the bytes), in two halves so a test can stop the writer between them.
    stream.InSection = false;
    QByteArray text = std::move(stream.SectionBuffer.Data());
    stream.SectionBuffer.Clear();
    // The length is stored as a 32-bit integer, so a section over 2147483647 bytes is refused
    // before the cast could change its value.
    if (text.size() > std::numeric_limits<std::int32_t>::max())
        throw EFileAccessError(QStringLiteral("Раздел файла \"%1\" слишком велик").arg(path));
    XorTextWithMaskInPlace(text, 2);
    stream.WriteInteger(std::int32_t(text.size()));
    // The second write takes the remainder, so an odd length loses nothing: 7 bytes are written as
    // 3 and 4.
    const qint64 half = text.size() / 2;
    stream.WriteBuffer(text.constData(), half);
    Hook(TDataFileWritePoint::AfterHalf, path);
    stream.WriteBuffer(text.constData() + half, text.size() - half);
    Hook(TDataFileWritePoint::BeforeRename, path);
    stream.Commit();
    // Done only after Commit, so a write that failed leaves the file protected from
    // CreateDefaults.
    damaged_.removeAll(path);
    return true;
}

template <class T> bool TFileDataStorage::WriteCollection(TDataFile file, TNVCollection<T> &items)
{
    return WriteDataFile(file, items.Count(), [&items](TNVFileStream &stream) {
        for (int i = 0; i < items.Count(); ++i) {
            items.Items(i)->SaveToStream(&stream);
            UiHooks().ProgressStep();
        }
    });
}

bool TFileDataStorage::SaveUserGroups()
{
    // The groups are kept in a list of named objects and not in a TNVCollection, so
    // WriteCollection cannot serve them.
    return WriteDataFile(TDataFile::UserGroups, UserGroupList.Count(), [](TNVFileStream &stream) {
        for (int i = 0; i < UserGroupList.Count(); ++i) {
            if (TNorvaneCollectionItem *group = UserGroupList.Object(i))
                group->SaveToStream(&stream);
            else // every entry holds its object; an empty one still keeps the count true
                TUserGroupAccount().SaveToStream(&stream);
            UiHooks().ProgressStep();
        }
    });
}

bool TFileDataStorage::SaveUsers() { return WriteCollection(TDataFile::Users, Users); }
bool TFileDataStorage::SaveAccessProfiles() { return WriteCollection(TDataFile::AccessProfiles, AccessProfiles); }
bool TFileDataStorage::SaveAccessAccounts() { return WriteCollection(TDataFile::AccessAccounts, AccessAccounts); }
bool TFileDataStorage::SaveTestAccounts() { return WriteCollection(TDataFile::TestAccounts, TestAccounts); }
bool TFileDataStorage::SaveSessionAccounts()
{
    // The records' bytes are kept as they are encoded, for the writes after each answer
    // that change one record only.
    encodedSessions_.reset();
    // Built aside and stored only after a successful write. If the write is refused or throws,
    // encodedSessions_ stays empty and the next save encodes everything.
    auto encoded = std::make_unique<TEncodedSessions>();
    const int count = SessionAccounts.Count();
    const bool written = WriteDataFile(TDataFile::SessionAccounts, count, [&](TNVFileStream &stream) {
        TMemoryStream &buffer = stream.SectionBuffer;
        // The section's buffer already holds the header and the count, so offsets are counted from
        // here. Records of 120, 80 and 95 bytes give Starts 0, 120, 200 and 295, the last marking
        // the end, so record k spans Starts[k] to Starts[k + 1].
        const qint64 first = buffer.Position();
        encoded->Starts.reserve(std::size_t(count) + 1);
        encoded->SIDs.reserve(count);
        for (int i = 0; i < count; ++i) {
            TSessionAccount *session = SessionAccounts.Items(i);
            encoded->Starts.push_back(buffer.Position() - first);
            session->SaveToStream(&stream);
            encoded->SIDs.append(session->SID);
            UiHooks().ProgressStep();
        }
        encoded->Starts.push_back(buffer.Position() - first);
        // Copied while the buffer is still unmasked. WriteDataFile masks the whole section later,
        // which is why these bytes can be put into another section as they are.
        encoded->Bytes = buffer.Data().mid(first, buffer.Position() - first);
        encoded->Revision = SessionAccounts.Revision();
    });
    if (written)
        encodedSessions_ = std::move(encoded);
    return written;
}

bool TFileDataStorage::EncodedSessionsMatch(int index) const
{
    const TEncodedSessions *encoded = encodedSessions_.get();
    const int count = SessionAccounts.Count();
    if (!encoded || index < 0 || index >= count || encoded->Revision != SessionAccounts.Revision()
        || encoded->SIDs.size() != count)
        return false;
    // The record at index is skipped because it is the one allowed to differ, even in its SID. For
    // the others only the SIDs are compared, so a change in another field of theirs goes unnoticed
    // here and would not reach the file.
    for (int i = 0; i < count; ++i)
        if (i != index && encoded->SIDs[i] != SessionAccounts.Items(i)->SID)
            return false;
    return true;
}

bool TFileDataStorage::SaveSessionAccountAt(int index)
{
    if (!EncodedSessionsMatch(index))
        return SaveSessionAccounts();
    // Taken out while it is changed: a write that fails leaves no bytes behind to be
    // trusted, and the next write encodes every record again.
    std::unique_ptr<TEncodedSessions> encoded = std::move(encodedSessions_);
    const int count = SessionAccounts.Count();
    const bool written = WriteDataFile(TDataFile::SessionAccounts, count, [&](TNVFileStream &stream) {
        TMemoryStream &buffer = stream.SectionBuffer;
        // The record is encoded at the end of the buffer just to obtain its bytes, then cut off
        // again and the position set back, so that the full run of records can be written from the
        // same place.
        const qint64 at = buffer.Position();
        TSessionAccount *session = SessionAccounts.Items(index);
        session->SaveToStream(&stream);
        const QByteArray record = buffer.Data().mid(at);
        buffer.Data().truncate(at);
        buffer.SetPosition(at);

        const std::size_t k = std::size_t(index);
        const qint64 start = encoded->Starts[k];
        const qint64 oldLength = encoded->Starts[k + 1] - start;
        encoded->Bytes.replace(start, oldLength, record);
        // With Starts 0, 120, 200, 295 and record 1 growing from 80 to 90 bytes, shift is 10 and
        // Starts becomes 0, 120, 210, 305. The record's own start does not move; the end mark
        // does.
        const qint64 shift = record.size() - oldLength;
        if (shift != 0)
            for (std::size_t j = k + 1; j < encoded->Starts.size(); ++j)
                encoded->Starts[j] += shift;
        encoded->SIDs[index] = session->SID;
        buffer.Data().reserve(at + encoded->Bytes.size() + 1); // the end byte follows
        buffer.Write(encoded->Bytes.constData(), encoded->Bytes.size());
        UiHooks().ProgressSetPosition(count);
    });
    if (written)
        encodedSessions_ = std::move(encoded);
    return written;
}

// Needs the files to have been read first: with empty collections every default looks absent, and
// each save would replace a file with the defaults alone. The four parts are independent, so a
// protected file holds up only its own part.
void TFileDataStorage::CreateDefaults()
{
    // 1. The five access profiles.
    if (!Protected(TDataFile::AccessProfiles)) {
        bool added = false;
        for (const TDefaultProfile &d : kDefaultProfiles) {
            const QString id = QString::fromLatin1(d.ProfileID);
            bool present = false;
            for (int i = 0; i < AccessProfiles.Count() && !present; ++i)
                present = AccessProfiles.Items(i)->ProfileID == id;
            if (present)
                continue;
            TAccessProfile *profile = AccessProfiles.Add();
            profile->Name = QString::fromLatin1(d.Name);
            profile->ProfileID = id;
            profile->Rights = TAccessRights(d.Rights);
            added = true;
        }
        if (added)
            SaveAccessProfiles();
    }

    // 2. The administrator's access account.
    if (!Protected(TDataFile::AccessAccounts)) {
        bool present = false;
        // Both PID and login must match, so an account of the same person under another login does
        // not count as the default one.
        for (int i = 0; i < AccessAccounts.Count() && !present; ++i)
            present = AccessAccounts.Items(i)->PID == kDefaultPersonPID && AccessAccounts.Items(i)->Login == kDefaultLogin;
        if (!present) {
            TAccessAccount *account = AccessAccounts.Add();
            account->IsUsing = true;
            account->PID = kDefaultPersonPID;
            account->ProfileID = kHeadManagerProfileID;
            account->Login = kDefaultLogin;
            account->Registered = Clock().Now();
            account->Rights = TAccessRights(1023);
            if (HasInitialPassword()) {
                account->SetPassword(gInitialPassword);
                ClearInitialPassword();
            } else {
                // The account stays locked until ApplyInitialPassword finds this marker at a later
                // start with a password supplied.
                account->UserPassword = kLockedPassword;
            }
            SaveAccessAccounts();
        }
    }

    // 3. Its group.
    if (!Protected(TDataFile::UserGroups) && !UserGroupIdList.contains(kDefaultGroupID)) {
        auto group = std::make_unique<TUserGroupAccount>();
        group->GroupID = kDefaultGroupID;
        group->Name = QStringLiteral("Administration");
        group->DisplayName = group->Name;
        group->Demo = false;
        // Copied first for the same reason as in UserGroupsReader: the call below moves from
        // group.
        const QString name = group->Name;
        UserGroupList.Add(name, std::move(group));
        RebuildGroupIdList();
        SaveUserGroups();
    }

    // 4. Its person.
    if (!Protected(TDataFile::Users)) {
        bool present = false;
        for (int i = 0; i < Users.Count() && !present; ++i)
            present = Users.Items(i)->PID == kDefaultPersonPID;
        if (!present) {
            TUser *user = Users.Add();
            user->PID = kDefaultPersonPID;
            user->IsUsing = true;
            user->LastName = QStringLiteral("Администратор");
            user->FirstName = QStringLiteral("Главный");
            user->MiddleName.clear();
            user->GroupID = kDefaultGroupID;
            user->SexID = 1;
            user->Birthday = TDateTime::FromDate(Today().Date().addYears(-30));
            user->Nickname = kDefaultLogin;
            user->EMail = QStringLiteral("wren@example.invalid");
            user->Photo->Exists = false;
            user->Registered = Clock().Now();
            user->Demo = false;
            // Composed last, when the three name parts are set.
            user->FullName = user->GetFullName();
            SaveUsers();
        }
    }
}

bool TFileDataStorage::ApplyInitialPassword()
{
    if (!HasInitialPassword())
        return false;
    bool changed = false;
    for (int i = 0; i < AccessAccounts.Count(); ++i) {
        TAccessAccount *account = AccessAccounts.Items(i);
        if (account->UserPassword == kLockedPassword) {
            account->SetPassword(gInitialPassword);
            changed = true;
        }
    }
    // The password is dropped only once the accounts are in the file. A refused save still gives
    // true, because the accounts in memory have changed.
    if (changed && SaveAccessAccounts())
        ClearInitialPassword();
    return changed;
}

} // namespace quorvina
