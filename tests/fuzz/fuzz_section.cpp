// Fuzz target: the reader of a structured file and its section.
//
// The first input byte chooses the section mode and whether the target enciphers the
// rest itself (so the parser behind the cipher is explored, not only the cipher). The
// section's own bytes then drive which fields are read. Every input must end in a value
// or in the stream's own error, never in a crash, a hang or unbounded memory.

#include "foundation/NVErrors.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonTypes.h"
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

class TFuzzRecord : public TNorvaneCollectionItem {
public:
    using TNorvaneCollectionItem::TNorvaneCollectionItem;
    QString Name;
    TMemoryStream Blob;
    void LoadFromStream(TNVFileStream *s) override
    {
        s->ReadShortString(Name);
        if (s->ReadByte() != 0) { // a newer block
            s->ReadStream(&Blob);
            s->ReadByte();
        }
    }
};

const int kModes[] = {smPassPhrase1, smXorMaskA, smXorMaskB, smPassPhrase2, 0};

QString InputPath()
{
    static const QString path = quorvina::fuzz::InputPath(QStringLiteral(".dat"));
    return path;
}

void ReadFields(TNVFileStream &s)
{
    TNVCollection<TFuzzRecord> records;
    TMemoryStream blob;
    for (int guard = 0; guard < 4096 && s.BytesLeft() > 0; ++guard) {
        switch (s.ReadByte() % 12) {
        case 0: s.ReadByte(); break;
        case 1: s.ReadInteger(); break;
        case 2: s.ReadInt64(); break;
        case 3: s.ReadFloat(); break;
        case 4: s.ReadDateTime().ToQDateTime(); break;
        case 5: s.ReadShortString(); break;
        case 6: s.ReadLongString(); break;
        case 7: { QString f; s.ReadFixedString(s.ReadByte(), f); break; }
        case 8: s.ReadStream(&blob); break;
        case 9: s.ReadCollection(&records); break;
        case 10: s.ReadStrings(1); break;
        case 11: s.ReadStrings(2); break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int mode = kModes[(data[0] & 0x7f) % 5];
    const bool encipherHere = data[0] & 0x80;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    try {
        if (encipherHere) {
            TNVFileStream out(InputPath(), TOpenMode::Create);
            out.BeginSection();
            out.WriteStringBytes(rest, 4);
            out.EndSection(mode);
            out.Commit();
        } else {
            QFile f(InputPath());
            if (!f.open(QIODevice::WriteOnly) || f.write(rest) != rest.size())
                std::abort();
        }
        TNVFileStream s(InputPath(), TOpenMode::OpenRead);
        QString signature;
        if (!encipherHere)
            s.ReadFixedString(4, signature);
        s.BeginReadSection(mode);
        ReadFields(s);
        s.EndReadSection();
    } catch (const ENVError &) {
        // the stream's own errors are the expected outcome of damaged input
    }
    return 0;
}
