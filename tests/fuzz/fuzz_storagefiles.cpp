// Fuzz target: the readers of the storage descriptor, the centre list and single-centre
// files. The first input byte chooses the file and whether the target wraps the rest in
// a valid signature, format number and section (so the payload readers are explored).
// Every input must end in a value or in the readers' own errors, never in a crash, a
// hang or unbounded memory.

#include "foundation/NVErrors.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UiHooks.h"
#include "foundation/UStorageFiles.h"
#include "testmodel/QVCenterFiles.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVTypes.h"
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
        const QString f = quorvina::fuzz::InputPath(QStringLiteral(".d"));
        QDir().mkpath(f);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    static TSilentUiHooks hooks;
    SetUiHooks(&hooks);
    AppFolder = Folder();
    const int which = data[0] % 3;
    const bool wrap = data[0] & 0x80;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        switch (which) {
        case 0: {
            Write(StorageDescriptorPath(), rest, StorageDescriptorSignature, wrap);
            std::uint8_t mode = 0, kind = 0;
            QString connection;
            ReadStorageDescriptor(mode, kind, connection);
            break;
        }
        case 1:
            Write(WebCentersListPath(), rest, WebCentersListSignature, wrap);
            LoadWebCentersList();
            break;
        default: {
            const QString path = Folder() + QStringLiteral("centre.dtc");
            Write(path, rest, DistantCenterSignature, wrap);
            TServerConn centre;
            ImportDistantCenter(path, &centre);
            break;
        }
        }
    } catch (const ENVError &) {
        // the readers' own errors are the expected outcome of damaged input
    }
    WebCenters.Clear();
    return 0;
}
