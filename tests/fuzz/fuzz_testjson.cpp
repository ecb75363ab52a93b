// Fuzz target: the test-file tool's JSON description reader (TestFromJson) and what the
// tool does with a description it accepts.
//
// The input is the description text. The description's folder is a scratch folder holding
// "media/" with the demo tests' media, so descriptions may name real media files. Every
// input must end in the reader's own refusal (ETestJsonError) or in a test; for a test:
// the fit check runs, the test writes a file that its reader reads back (a test the tool
// accepts is always a readable test file), and the JSON form of what was read is itself a
// description the reader accepts (a dump rebuilds). Anything else (a crash, a hang,
// unbounded memory, another exception, a written test that does not read back) is a finding.

#include "foundation/NVErrors.h"
#include "foundation/UiHooks.h"
#include "testmodel/QVTest.h"
#include "testmodel/QVTestJson.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quorvina;

namespace {

// The description's folder: media/ with the demo media, out/ for the written test.
const QString &Folder()
{
    static const QString folder = [] {
        const QString f = quorvina::fuzz::InputPath(QStringLiteral(".json"));
        QDir(f).removeRecursively();
        QDir().mkpath(f + QStringLiteral("/media"));
        QDir().mkpath(f + QStringLiteral("/out"));
        const QDir media(QStringLiteral(QUORVINA_DEMO_MEDIA_DIR));
        for (const QString &name : media.entryList(QDir::Files))
            if (!QFile::copy(media.filePath(name), f + QStringLiteral("/media/") + name))
                std::abort();
        return f;
    }();
    return folder;
}

[[noreturn]] void Finding(const char *what, const QString &detail)
{
    std::fprintf(stderr, "fuzz_testjson: %s: %s\n", what, qUtf8Printable(detail));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static TSilentUiHooks hooks;
    SetUiHooks(&hooks);
    const QString base = Folder();
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        return 0;

    TTest test;
    QStringList warnings;
    try {
        TestFromJson(doc.object(), test, base, warnings);
    } catch (const ETestJsonError &) {
        return 0; // the reader's own refusal, in its words
    }
    CheckTestFits(test, warnings);
    (void)TestToJson(test);

    // Written and read back: what the tool accepts is a readable test file.
    const QString written = base + QStringLiteral("/out/fuzz.test");
    QDir(base + QStringLiteral("/out/fuzz.files")).removeRecursively();
    QFile::remove(written);
    TTest stored;
    try {
        test.SaveToFile(written, kCodingPlain);
        if (!stored.LoadFromFile(written) && !stored.IsBlocked)
            Finding("the written test is not a test", written);
    } catch (const ENVError &e) {
        Finding("the written test does not read back", e.Message());
    }

    // Its JSON form, with the media where the writer put them, is a description again.
    QJsonObject dump = TestToJson(stored);
    if (QFileInfo(base + QStringLiteral("/out/fuzz.files")).isDir())
        dump.insert(QStringLiteral("MediaFolder"), QStringLiteral("out/fuzz.files"));
    TTest rebuilt;
    QStringList again;
    try {
        TestFromJson(dump, rebuilt, base, again);
    } catch (const ETestJsonError &e) {
        Finding("the dump of an accepted description is refused", e.Message());
    }
    return 0;
}
