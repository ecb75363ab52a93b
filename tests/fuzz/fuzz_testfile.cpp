// Fuzz target: the test file reader (TTest::LoadFromFile).
//
// The first input byte chooses how the rest becomes a file:
//   low two bits 0: the rest is the whole file as it is (prefix checks and short files);
//   1: the target writes a valid prefix with the matching size and the rest as a plain body;
//   2: the same with the rest enciphered as the pass-phrase section of coding level 0;
//   3: the same with the XOR section of coding level 1.
// Bits 2 and 3 choose the stored version (13, 12, 14, 13 with the size field one off).
// So the body parser behind each cipher is explored, not only the prefix. Every input
// must end in a result or in the reader's own error (ENVError), never in a crash, a hang
// or unbounded memory.

#include "foundation/NVErrors.h"
#include "foundation/NVStream.h"
#include "foundation/UiHooks.h"
#include "testmodel/QVTest.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

using namespace quorvina;

namespace {

QString InputPath()
{
    static const QString path = quorvina::fuzz::InputPath(QStringLiteral(".test"));
    return path;
}

void WriteRaw(const QByteArray &bytes)
{
    QFile f(InputPath());
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort();
}

void WriteWrapped(const QByteArray &body, int level, std::int32_t version, bool sizeOff)
{
    TNVFileStream out(InputPath(), TOpenMode::Create);
    out.WriteBuffer("Norvane Test", 12);
    out.WriteInt64(0);
    out.WriteInteger(version);
    out.WriteInteger(level);
    if (level == 0 || level == 1) {
        out.BeginSection();
        out.WriteStringBytes(body, 4);
        out.EndSection(level == 0 ? smPassPhrase1 : smXorMaskA);
    } else {
        out.WriteBuffer(body.constData(), body.size());
    }
    const qint64 size = out.Position();
    out.Seek(12);
    out.WriteInt64(size + (sizeOff ? 1 : 0));
    out.Seek(size);
    out.Commit();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static TSilentUiHooks hooks;
    SetUiHooks(&hooks);
    if (size < 1)
        return 0;
    const int form = data[0] & 3;
    const int versionChoice = (data[0] >> 2) & 3;
    const std::int32_t versions[] = {13, 12, 14, 13};
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    try {
        if (form == 0)
            WriteRaw(rest);
        else
            WriteWrapped(rest, form == 1 ? 2 : form - 2, versions[versionChoice], versionChoice == 3);
        TTest test;
        test.LoadFromFile(InputPath());
    } catch (const ENVError &) {
        // the reader's own errors are the expected outcome of damaged input
    }
    return 0;
}
