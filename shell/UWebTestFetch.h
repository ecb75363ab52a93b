#pragma once
// The web mode's test files and sessions: the local copy of a centre's test kept current
// (FetchWebTestFile), the session record moved to and from the SessionData blob of the
// centre's testsessions table (TransferWebSessionData) through a staging file, the
// session's row written by its own keys (SID, TID, PID), and the clean-up of what earlier
// runs left in the application folder.
//
// Everything the centre sends is outside input: the test's file name must stay inside the
// tests folder and every entry of a fetched package inside the temporary folder made for
// it (the archive module refuses a package with an entry that leaves it).

#include "foundation/NVDateTime.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace quorvina {

class TServerConn;
class TSessionAccount;
class TWebDataSet;

// The staging file of a session transfer: "SessionData_" + DateStamp + ".sdf" in the
// application folder, and the extension its previous content is kept under.
inline const QString kSessionStagingPrefix = QStringLiteral("SessionData_");
inline const QString kSessionStagingExt = QStringLiteral(".sdf");

// A file's last-write time as a packed DOS date (high word) and time (low word): local
// time, seconds floored to even, years 1980 to 2107. -1 for an invalid or out-of-range
// moment (no stored stamp equals it).
std::int32_t DosFileAge(const QDateTime &moment);
// DosFileAge of the file's last write; -1 when the file does not exist.
std::int32_t FileAge(const QString &fileName);

// A file name a centre or a catalogue gives for a test, relative to the tests folder:
// "\" becomes "/", and the name is refused ("") when it is empty, absolute, carries a
// drive letter or a scheme, or has a "." or ".." component.
QString SafeRelativeTestName(const QString &stored);

// What the fetch needs of the launch: the flow, the centre, and the selected test's row
// of testaccounts (its TestAccountID, the grid row's binding).
struct TWebFetchRequest {
    bool IsLocalFlow = true;
    const TServerConn *Center = nullptr;
    int TestAccountID = -1;
};

// True when fullFileName names an existing file afterwards. The local flow only checks
// that the file exists. The web flow connects the centre (second profile), reads the
// test's row by its TestAccountID and keeps the file when its size and DOS age equal the
// row's FileSize and FileAge; otherwise it fetches the test into a new temporary folder
// (AppFolder + "Temp/" + stamp): transfer kind 0 by FTP as a zip package from the row's
// WWWLink, extracted whole with its sub-folders, the file then expected at the temporary
// folder + the name relative to the tests folder; kind 1 the row's TestData blob written
// to the temporary folder + the file's bare name (an existing copy renamed to ".~test"
// first). When the expected file exists, fullFileName becomes it. Shows no message of
// its own for a missing file (the launcher does); a refused connection, package or
// download shows the module's own warning.
bool FetchWebTestFile(QString &fullFileName, const TWebFetchRequest &request);

// The staging file's name for a moment.
QString SessionStagingFileName(TDateTime moment);

// Direction 1 (load): the SessionData blob of the data set's current row becomes the
// account (through the staging file). Direction 2 (store): the account, written to the
// staging file, becomes the SessionData blob of the data set's current row, which the
// caller has put in insert or edit state and posts afterwards; SID, TID and PID are set
// as texts in the centre's text mode, SessionStarted to the time of this write,
// Completeness to the given value. The staging file's previous content (a transfer in
// the same second) is first renamed to ".~sdf", an older ".~sdf" of that name deleted;
// the new content is written through a safe save. Raises ENVError (EFileAccessError,
// EFileFormatError for a damaged blob, EDatabaseError).
void TransferWebSessionData(TSessionAccount &account, int direction, const QString &tid, int completeness,
                            const QString &sid, const QString &pid, TWebDataSet &row, int textMode);

// The session's row of testsessions on the connected centre, found by its SID, TID and PID:
// changed when it exists, else appended, filled by the store transfer (with the record's
// completeness) and posted. Raises ENVError; on a failure the row is left as it was.
void StoreWebSession(TSessionAccount &account, const QString &tid, const QString &pid, int textMode);
// The record of the row with that SID, TID and PID; false when there is none.
bool LoadWebSession(TSessionAccount &account, const QString &sid, const QString &tid, const QString &pid, int textMode);

// The SID of the person's newest unfinished session of the test at the centre (TID and PID
// equal, Completeness below 100): the greatest SID, whose date stamp orders the sessions
// by their start. "" when there is none.
QString NewestUnfinishedWebSession(const QString &tid, const QString &pid, int textMode);

// Removes what earlier runs left and no run can still use: staging files
// ("SessionData_*.sdf" and their ".~sdf") in the application folder and the temporary test
// folders (twelve-digit stamps under AppFolder + "Temp/") whose last change is more than
// one day before now. Younger ones stay: another agent may share the folder. Links are
// never followed. Returns how many files and folders were removed.
int RemoveStaleWebFiles(const QDateTime &now);

} // namespace quorvina
