#pragma once
// The file data storage of the local mode (storage mode 0): users, access profiles and
// accounts, the test catalogue, sessions and the action log, held in memory as collections
// and kept in seven data files in the folder "Data" under the application folder. The
// user groups live in UserGroupList (UCommonDefs.h) and have the seventh file.
//
// Each data file: its signature (no length), the format number 1, then one section of
// mode 101 holding the common header (saved at, installation id, product member id, byte
// 0), the number of records, each record's stream form and a closing byte 0.
//
// Reading: a missing file or a foreign signature is skipped without a message. A file is
// taken whole or not at all: when reading it fails, the records it had given are taken
// out again. A damaged file (the stream's format error) is copied once to a free name
// beside it ("<name>.damaged", "<name>.damaged2", ...), the other files still load, and one
// EDataFilesError reaches the caller at the end. The writer of a damaged file then writes
// the records held in memory (the damaged content stays in its copy); CreateDefaults never
// replaces a damaged file. A file that cannot be read at all, or whose damaged content
// could not be copied aside, is held: its writer refuses to replace it.
//
// Writing: the previous file is kept as "<name>.~da" (a hard link, or a copy), then the
// new one is written to a temporary file and renamed over the old one, so the file's name
// always holds the old or the new complete file.

#include "foundation/UCommonTypes.h"
#include "foundation/NVErrors.h"
#include "foundation/UPeople.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTestAccount.h"

#include <QString>
#include <QStringList>

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quorvina {

class TNVFileStream;

enum class TDataFile { UserGroups, Users, AccessProfiles, AccessAccounts, TestAccounts, SessionAccounts, ActionAccounts };

struct TDataFileInfo {
    QString FileName;  // "UserAccounts.dat", ...
    QString Signature; // "Quorvina User Accounts", ...
};

// The seven files in the order LoadAll reads them.
inline constexpr TDataFile kDataFilesInLoadOrder[] = {TDataFile::UserGroups,     TDataFile::Users,
                                                      TDataFile::AccessProfiles, TDataFile::AccessAccounts,
                                                      TDataFile::TestAccounts,   TDataFile::SessionAccounts,
                                                      TDataFile::ActionAccounts};

const TDataFileInfo &DataFileInfo(TDataFile file);
// AppFolder + "Data/" + the file's name.
QString DataFilePath(TDataFile file);

// What LoadAll and LoadTestAccounts raise after reading every file they could: the
// stream's "Invalid file format", a line break (\r) and the damaged files one per line,
// then the messages of files that could not be read at all.
class EDataFilesError : public ENVError {
public:
    EDataFilesError(const QStringList &damaged, const QStringList &unreadableMessages);
    QStringList DamagedFiles;
    QStringList UnreadableMessages;
};

// The places where a writer can be stopped by a test (DataFileWriteHook).
enum class TDataFileWritePoint {
    AfterBackup, // the previous file is kept as "<name>.~da"
    AfterHalf,   // half of the new file's bytes are in the temporary file
    BeforeRename // the temporary file is complete, the old file still in place
};
// Called by every writer at each point with the file's path; empty in the program.
extern std::function<void(TDataFileWritePoint, const QString &path)> DataFileWriteHook;

// The password of the default access account until a password is supplied: it looks like
// a digest, so it is checked only as one, and it verifies against nothing (typing the text
// itself included).
inline const QString kLockedPassword = QStringLiteral("$argon2id$locked");
// Where the installation supplies the default account's initial password: the
// environment variable, or the first line of the file the option names (never the command
// line itself, which other users of the machine can read).
inline const QString kInitialPasswordVariable = QStringLiteral("QUORVINA_INITIAL_PASSWORD");
inline const QString kInitialPasswordFileOption = QStringLiteral("--initial-password-file");

// Start-up: takes the initial password from "--initial-password-file=PATH" (or
// "--initial-password-file PATH") among the arguments, else from the environment
// variable, which is then removed from this process's environment. False with *error set
// when the named file cannot be read; an empty line or value supplies no password.
bool LoadInitialPassword(const QStringList &arguments, QString *error);
void SetInitialPassword(const QString &password);
bool HasInitialPassword();
void ClearInitialPassword();

class TFileDataStorage {
public:
    TFileDataStorage();
    ~TFileDataStorage();
    TFileDataStorage(const TFileDataStorage &) = delete;
    TFileDataStorage &operator=(const TFileDataStorage &) = delete;

    TNVCollection<TUser> Users;
    TNVCollection<TAccessProfile> AccessProfiles;
    TNVCollection<TAccessAccount> AccessAccounts;
    TNVCollection<TTestAccount> TestAccounts;
    TNVCollection<TSessionAccount> SessionAccounts;
    TNVCollection<TActionAccount> ActionAccounts;

    // Empties the six collections (not the user groups, not the test caches).
    void Clear();
    // Reads the seven files, appending to the collections (the groups and the test caches
    // are replaced), under the hourglass with a progress of 7 and a step after each of the
    // first six. Raises EDataFilesError at the end when a file was damaged or unreadable.
    void LoadAll();
    // Reads "TestAccountsA.dat" alone, replacing TestAccounts and the four test caches
    // (both unchanged when the file is damaged: EDataFilesError), without progress.
    void LoadTestAccounts();

    // Each writes one file from its collection (SaveUserGroups from UserGroupList) with a
    // progress of its record count. False when the previous file could not be kept aside
    // (the access message was shown) or is held; file errors raise EFileAccessError.
    bool SaveUserGroups();
    bool SaveUsers();
    bool SaveAccessProfiles();
    bool SaveAccessAccounts();
    bool SaveTestAccounts();
    bool SaveSessionAccounts();
    // SaveSessionAccounts after a change of the session at index alone (the session flow's
    // write after each answer): the file written is byte for byte the one
    // SaveSessionAccounts would write, but only that record is encoded again when this
    // storage wrote the file last and no record was added to or taken out of the sessions
    // since (the others with the SIDs they had); the other records' bytes are those of
    // that write. Any other change of another record must go through SaveSessionAccounts.
    // Otherwise, and for an index outside the records, the whole file is written. A
    // progress of the record count without steps; the same results and errors as
    // SaveSessionAccounts.
    bool SaveSessionAccountAt(int index);

    // The default access data of a new installation: five profiles, the administrator's
    // account, its group and its person, each group written after it is added. Records
    // whose identifier the storage holds already are not added again; a damaged or held
    // file is left alone with its group. The account's password is the digest of the
    // initial password, else kLockedPassword.
    void CreateDefaults();
    // Start-up, once the files are read: gives every account that still holds
    // kLockedPassword the initial password (when one was supplied) and saves the accounts.
    // True when an account was changed.
    bool ApplyInitialPassword();

    // The data files found damaged or unreadable in this run (paths); a file leaves the
    // list when it is written again.
    const QStringList &DamagedFiles() const { return damaged_; }
    // Files whose writers refuse to replace them (unreadable, or damaged content that
    // could not be copied aside).
    const QStringList &HeldFiles() const { return held_; }

private:
    // How one file's records are taken: Read reads them (into the collection, or aside),
    // Commit puts what was read aside in place once the whole file has been read, Rollback
    // takes out what Read put in when reading failed.
    struct TRecordsReader {
        std::function<void(TNVFileStream &, std::int32_t count)> Read;
        std::function<void()> Commit;
        std::function<void()> Rollback;
    };
    bool ReadDataFile(TDataFile file, const TRecordsReader &reader);
    void ReadAndCollect(TDataFile file, const TRecordsReader &reader, QStringList &damaged, QStringList &unreadable);
    TRecordsReader UserGroupsReader();
    TRecordsReader TestAccountsReader(bool replace);
    template <class T> TRecordsReader AppendingReader(TNVCollection<T> &items);
    bool WriteDataFile(TDataFile file, int count, const std::function<void(TNVFileStream &)> &writeRecords);
    template <class T> bool WriteCollection(TDataFile file, TNVCollection<T> &items);
    bool Protected(TDataFile file) const;

    // The records of the sessions file as this storage last encoded them: their bytes one
    // after another, where each begins (and where the last ends), the SID of each, and the
    // revision of the list they were in. None when unknown: before the first write of the
    // sessions file, after a load, a Clear or a write that failed.
    struct TEncodedSessions {
        QByteArray Bytes;
        std::vector<qint64> Starts;
        QStringList SIDs;
        std::uint64_t Revision = 0;
    };
    bool EncodedSessionsMatch(int index) const;
    std::unique_ptr<TEncodedSessions> encodedSessions_;

    QStringList damaged_;
    QStringList held_;
};

// The one storage of the program.
extern TFileDataStorage FileDataStorage;

// Keeps the previous version of a data file as "<name>.~da" before it is rewritten: true
// when there is no file or the backup is made (a hard link where the system allows, else
// the copy of BackupBeforeWrite); else the access message naming the file, and false.
bool BackupDataFileBeforeWrite(const QString &fileName);

// The information box shown when a file cannot be moved aside.
QString FileAccessDeniedMessage(const QString &fileName);

} // namespace quorvina
