// Fuzz target: the reader of the seven data files of the local mode. The first input byte
// chooses the file and whether the target wraps the rest in a valid signature, format
// number and section (so the record readers are explored). Every input must end in the
// records or in the readers' own errors, never in a crash, a hang or unbounded memory;
// and whatever was read must write and read back.

#include "foundation/NVErrors.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UiHooks.h"
#include "testmodel/QVDef.h"
#include "testmodel/uFileDataStorage.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

using namespace quorvina;

namespace {

const QString &Folder()
{
    static const QString folder = [] {
        const QString f = quorvina::fuzz::InputPath(QStringLiteral(".app"));
        QDir().mkpath(f + QStringLiteral("/Data"));
        return f + QLatin1Char('/');
    }();
    return folder;
}

void Write(const QString &path, const QByteArray &bytes, const QString &signature, bool wrap)
{
    if (!wrap) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
        return;
    }
    TNVFileStream out(path, TOpenMode::Create);
    out.WriteString(signature, 3);
    out.WriteInteger(1);
    out.BeginSection();
    out.WriteStringBytes(bytes, 4);
    out.EndSection(smXorMaskB);
    out.Commit();
}

int Records(const TFileDataStorage &s)
{
    return s.Users.Count() + s.AccessProfiles.Count() + s.AccessAccounts.Count() + s.TestAccounts.Count()
         + s.SessionAccounts.Count() + s.ActionAccounts.Count() + UserGroupList.Count();
}

bool Save(TFileDataStorage &s, TDataFile file)
{
    switch (file) {
    case TDataFile::UserGroups:
        return s.SaveUserGroups();
    case TDataFile::Users:
        return s.SaveUsers();
    case TDataFile::AccessProfiles:
        return s.SaveAccessProfiles();
    case TDataFile::AccessAccounts:
        return s.SaveAccessAccounts();
    case TDataFile::TestAccounts:
        return s.SaveTestAccounts();
    case TDataFile::SessionAccounts:
        return s.SaveSessionAccounts();
    case TDataFile::ActionAccounts:
        return false; // never written by the agent
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    static TSilentUiHooks hooks;
    SetUiHooks(&hooks);
    AppFolder = Folder();
    StorageMode = 0;
    QDir folder(AppFolder + QStringLiteral("Data"));
    for (const QString &name : folder.entryList(QDir::Files))
        folder.remove(name);
    UserGroupList.Clear();

    const TDataFile file = kDataFilesInLoadOrder[(data[0] & 0x7F) % 7];
    const bool wrap = data[0] & 0x80;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    Write(DataFilePath(file), rest, DataFileInfo(file).Signature, wrap);

    bool loaded = false;
    int records = 0;
    {
        TFileDataStorage storage;
        try {
            storage.LoadAll();
            loaded = true;
            records = Records(storage);
        } catch (const ENVError &) {
            // the readers' own errors are the expected outcome of damaged input
        }
        // What was read writes and reads back whole.
        if (loaded && records > 0 && Save(storage, file)) {
            UserGroupList.Clear();
            TFileDataStorage back;
            try {
                back.LoadAll();
            } catch (const ENVError &) {
                std::abort();
            }
            if (Records(back) != records)
                std::abort();
        }
    }
    UserGroupList.Clear();
    TestTIDCache.clear();
    TestNameCache.clear();
    TestFileCache.clear();
    TestTypeCache.clear();
    return 0;
}
