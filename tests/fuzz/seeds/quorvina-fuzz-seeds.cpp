// quorvina-fuzz-seeds OUT: writes the seed corpus of every fuzz target into OUT/<target>/,
// each seed in its target's input form (the choice byte, then the bytes), made from the
// golden files (tests/golden) and the demo tests (their descriptions and the test files
// the build made of them). scripts/fuzz.sh --seeds runs it into tests/fuzz/corpus.
//
// The clock is fixed, so the seeds come out the same on every run. Each seed is read once
// by the reader it is meant for; a seed that reader refuses is reported, and the exit
// status is then 1.

#include "foundation/NVClock.h"
#include "foundation/NVCodec.h"
#include "foundation/NVErrors.h"
#include "foundation/NVPath.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UPeople.h"
#include "foundation/UStorageFiles.h"
#include "foundation/UiHooks.h"
#include "testmodel/QVCenterFiles.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTest.h"
#include "testmodel/QVTestAccount.h"
#include "testmodel/QVTestJson.h"
#include "testmodel/QVTypes.h"
#include "testmodel/uFileDataStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace quorvina;

namespace {

class TFixedClock : public IClock {
public:
    TDateTime Now() override { return TDateTime(46000.5); }
    std::int64_t MonotonicMs() override { return 0; }
};

QTemporaryDir *g_scratch = nullptr;
QString g_out;
int g_refused = 0;

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "quorvina-fuzz-seeds: cannot read %s\n", qUtf8Printable(path));
        std::exit(1);
    }
    return f.readAll();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "quorvina-fuzz-seeds: cannot write %s\n", qUtf8Printable(path));
        std::exit(1);
    }
}

QByteArray Golden(const char *name)
{
    QByteArray hex = ReadAll(QStringLiteral(QUORVINA_GOLDEN_DIR "/") + QLatin1String(name) + QStringLiteral(".hex"));
    hex.replace(' ', "").replace('\n', "").replace('\t', "");
    return QByteArray::fromHex(hex);
}

QString Scratch(const QString &name) { return g_scratch->filePath(name); }

// A seed: the choice byte (when the target has one) and the bytes.
void Seed(const char *target, const QString &name, const QByteArray &bytes)
{
    WriteAll(g_out + QLatin1Char('/') + QLatin1String(target) + QLatin1Char('/') + name, bytes);
}
void Seed(const char *target, const QString &name, std::uint8_t choice, const QByteArray &bytes)
{
    Seed(target, name, QByteArray(1, char(choice)) + bytes);
}

// Runs a reader on a seed's file; a refusal is reported.
void Check(const QString &seed, const std::function<bool()> &read)
{
    bool ok = false;
    try {
        ok = read();
    } catch (const ENVError &e) {
        std::fprintf(stderr, "quorvina-fuzz-seeds: %s: %s\n", qUtf8Printable(seed), qUtf8Printable(e.Message()));
    }
    if (!ok) {
        std::fprintf(stderr, "quorvina-fuzz-seeds: the seed %s is refused by its reader\n", qUtf8Printable(seed));
        ++g_refused;
    }
}

// The section of one of the agent's own files: its plain bytes (preamble and payload).
QByteArray SectionOf(const QByteArray &file, int skip, int mode)
{
    const QString path = Scratch(QStringLiteral("section.dat"));
    WriteAll(path, file);
    TNVFileStream s(path, TOpenMode::OpenRead);
    s.Seek(skip);
    s.BeginReadSection(mode);
    return s.SectionBuffer.Data();
}

// One of the agent's own files: signature, format number, a mode-101 section with the
// preamble, then what body writes, then the end byte.
QByteArray OwnFile(const QString &signature, const std::function<void(TNVFileStream &)> &body)
{
    const QString path = Scratch(QStringLiteral("own.dat"));
    {
        TNVFileStream s(path, TOpenMode::Create);
        BeginOwnFile(s, signature);
        body(s);
        s.WriteByte(0);
        s.EndSection(smXorMaskB);
        s.Commit();
    }
    return ReadAll(path);
}

// Where the section of one of the agent's own files begins: after its signature and
// format number.
int OwnFileSkip(const QString &signature) { return int(ToCp1251(signature).size()) + 4; }

} // namespace

// ---- section: kModes {1, 2, 101, 102, 0}; the top bit: the target enciphers the rest.

static void SectionSeeds(const QList<QByteArray> &bodies)
{
    struct TGolden {
        const char *Name;
        int Mode;
        std::uint8_t Index;
    };
    const TGolden goldens[] = {{"section-mode1", smPassPhrase1, 0}, {"section-mode2", smXorMaskA, 1},
                               {"section-mode101", smXorMaskB, 2}, {"section-mode102", smPassPhrase2, 3},
                               {"section-plain", 7, 4}};
    for (const TGolden &g : goldens) {
        const QByteArray bytes = Golden(g.Name);
        // As a file: a four-byte signature, then the section.
        Seed("section", QStringLiteral("%1-file").arg(QLatin1String(g.Name)), g.Index,
             bytes.left(3) + QByteArray("_") + bytes.mid(3));
        // As fields the target enciphers itself.
        Seed("section", QStringLiteral("%1-fields").arg(QLatin1String(g.Name)), std::uint8_t(g.Index | 0x80),
             SectionOf(bytes, 3, g.Mode));
    }
    for (qsizetype i = 0; i < bodies.size(); ++i)
        Seed("section", QStringLiteral("demo%1-body").arg(i), 0x82, bodies[i]);
}

// ---- testfile: bits 0-1 the form (0 the file as it is, 1 plain, 2 level 0, 3 level 1),
// bits 2-3 the version (13, 12, 14, 13 with the size one off).

static QByteArray PlainBody(const QString &testFile)
{
    TTest t;
    if (!t.LoadFromFile(testFile))
        return {};
    const QString plain = Scratch(QStringLiteral("plain.test"));
    t.SaveToFile(plain, kCodingPlain);
    return ReadAll(plain).mid(kTestFilePrefixSize);
}

static QList<QByteArray> TestFileSeeds()
{
    QList<QByteArray> bodies;
    const QDir demo(QStringLiteral(QUORVINA_DEMO_TESTS_DIR));
    QStringList files;
    for (const QString &name : demo.entryList({QStringLiteral("*.test")}, QDir::Files, QDir::Name))
        files.append(demo.filePath(name));
    const QString golden = Scratch(QStringLiteral("golden.test"));
    WriteAll(golden, Golden("test-file-plain"));
    files.append(golden);
    for (const QString &file : files) {
        const QString stem = QFileInfo(file).completeBaseName();
        Check(stem, [&] {
            TTest t;
            return t.LoadFromFile(file);
        });
        Seed("testfile", stem + QStringLiteral("-file"), 0x00, ReadAll(file));
        const QByteArray body = PlainBody(file);
        bodies.append(body);
        Seed("testfile", stem + QStringLiteral("-plain"), 0x01, body);
        Seed("testfile", stem + QStringLiteral("-level0"), 0x02, body);
        Seed("testfile", stem + QStringLiteral("-level1"), 0x03, body);
        Seed("testfile", stem + QStringLiteral("-plain-v12"), 0x05, body);
    }
    return bodies;
}

// ---- storagefiles: 0 the storage descriptor, 1 the centre list, 2 a centre file; the top
// bit: the target wraps the rest in the signature, format number and section.

static void StorageFileSeeds()
{
    AppFolder = g_scratch->path() + QLatin1Char('/');
    const QByteArray descriptor = OwnFile(StorageDescriptorSignature, [](TNVFileStream &s) {
        s.WriteInteger(1);
        s.WriteInteger(2);
        s.WriteString(QStringLiteral("Provider=SQLite;Data Source=/var/lib/quorvina/Quorvina4.sqlite"), 2);
    });
    QByteArray centre = Golden("centre-record-plain");
    centre.chop(4); // the golden form ends with a sentinel integer
    const QByteArray centreFile = OwnFile(DistantCenterSignature, [&](TNVFileStream &s) {
        s.WriteInteger(1);
        s.WriteBuffer(centre.constData(), centre.size());
    });
    const QByteArray list = Golden("webcenters-list");
    const struct {
        const char *Name;
        std::uint8_t Choice;
        QByteArray File;
        QString Signature;
    } files[] = {{"descriptor", 0, descriptor, StorageDescriptorSignature},
                 {"webcenters", 1, list, WebCentersListSignature},
                 {"centre", 2, centreFile, DistantCenterSignature}};
    for (const auto &f : files) {
        Seed("storagefiles", QStringLiteral("%1-file").arg(QLatin1String(f.Name)), f.Choice, f.File);
        Seed("storagefiles", QStringLiteral("%1-section").arg(QLatin1String(f.Name)), std::uint8_t(f.Choice | 0x80),
             SectionOf(f.File, OwnFileSkip(f.Signature), smXorMaskB));
    }
    WriteAll(StorageDescriptorPath(), descriptor);
    Check(QStringLiteral("descriptor"), [] {
        std::uint8_t mode = 0, kind = 0;
        QString connection;
        return ReadStorageDescriptor(mode, kind, connection);
    });
    WriteAll(WebCentersListPath(), list);
    Check(QStringLiteral("webcenters"), [] { return LoadWebCentersList(); });
    WebCenters.Clear();
    const QString dtc = Scratch(QStringLiteral("centre.dtc"));
    WriteAll(dtc, centreFile);
    Check(QStringLiteral("centre"), [&] {
        TServerConn read;
        return ImportDistantCenter(dtc, &read);
    });
}

// ---- datafiles: the low seven bits choose the file (load order), the top bit wraps.

template <class T> static void AddGolden(TNVCollection<T> &items, const char *golden)
{
    const QString path = Scratch(QStringLiteral("record.dat"));
    WriteAll(path, Golden(golden));
    TNVFileStream s(path, TOpenMode::OpenRead);
    items.Add()->LoadFromStream(&s);
}

static void DataFileSeeds()
{
    AppFolder = g_scratch->path() + QStringLiteral("/app/");
    QDir().mkpath(AppFolder + QStringLiteral("Data"));
    StorageMode = 0;
    {
        TFileDataStorage storage;
        storage.CreateDefaults();
        AddGolden(storage.Users, "people-user");
        AddGolden(storage.AccessAccounts, "people-account");
        AddGolden(storage.SessionAccounts, "session-whole");
        TTest demo;
        const QDir tests(QStringLiteral(QUORVINA_DEMO_TESTS_DIR));
        demo.LoadFromFile(tests.filePath(QStringLiteral("geography.test")));
        new TTestAccount(&storage.TestAccounts, &demo, QStringLiteral("geography.test"), tests.path(), true, 0);
        if (!storage.SaveUserGroups() || !storage.SaveUsers() || !storage.SaveAccessProfiles()
            || !storage.SaveAccessAccounts() || !storage.SaveTestAccounts() || !storage.SaveSessionAccounts()) {
            std::fprintf(stderr, "quorvina-fuzz-seeds: the data files could not be written\n");
            std::exit(1);
        }
    }
    // The action file, which the agent reads but never writes, in the same form.
    {
        TNVCollection<TActionAccount> actions;
        TActionAccount *a = actions.Add();
        a->ActionID = 3;
        a->UserLogin = QStringLiteral("ivanov");
        a->TargetName = QStringLiteral("География");
        WriteAll(DataFilePath(TDataFile::ActionAccounts), OwnFile(DataFileInfo(TDataFile::ActionAccounts).Signature, [&](TNVFileStream &s) {
                     s.WriteInteger(actions.Count());
                     actions.Items(0)->SaveToStream(&s);
                 }));
    }
    for (std::uint8_t i = 0; i < 7; ++i) {
        const TDataFile file = kDataFilesInLoadOrder[i];
        const QByteArray bytes = ReadAll(DataFilePath(file));
        const QString stem = QFileInfo(DataFileInfo(file).FileName).completeBaseName();
        Seed("datafiles", stem + QStringLiteral("-file"), i, bytes);
        Seed("datafiles", stem + QStringLiteral("-section"), std::uint8_t(i | 0x80),
             SectionOf(bytes, OwnFileSkip(DataFileInfo(file).Signature), smXorMaskB));
    }
    UserGroupList.Clear();
    Check(QStringLiteral("datafiles"), [] {
        TFileDataStorage back;
        back.LoadAll();
        return back.Users.Count() > 0 && back.SessionAccounts.Count() > 0 && back.TestAccounts.Count() > 0;
    });
    UserGroupList.Clear();
}

// ---- archive: 0 the archive as it is. A test package: the test and its media folder.

static void ArchiveSeeds()
{
    const QDir tests(QStringLiteral(QUORVINA_DEMO_TESTS_DIR));
    for (const QString &name : tests.entryList({QStringLiteral("*.test")}, QDir::Files, QDir::Name)) {
        const QString stem = QFileInfo(name).completeBaseName();
        const QString path = Scratch(stem + QStringLiteral(".zip"));
        int error = 0;
        zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!zip)
            std::exit(1);
        QStringList entries{name};
        QDirIterator media(tests.filePath(stem + QStringLiteral(".files")), QDir::Files);
        while (media.hasNext())
            entries.append(stem + QStringLiteral(".files/") + QFileInfo(media.next()).fileName());
        QList<QByteArray> kept; // libzip reads the buffers when the archive is closed
        for (const QString &entry : entries) {
            kept.append(ReadAll(tests.filePath(entry)));
            zip_source_t *source = zip_source_buffer(zip, kept.last().constData(), zip_uint64_t(kept.last().size()), 0);
            if (!source || zip_file_add(zip, entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0)
                std::exit(1);
        }
        if (zip_close(zip) != 0)
            std::exit(1);
        Seed("archive", stem + QStringLiteral("-package"), 0x00, ReadAll(path));
    }
}

// ---- testjson: the description text as it is.

static void TestJsonSeeds()
{
    const QDir descriptions(QStringLiteral(QUORVINA_DEMO_JSON_DIR));
    for (const QString &name : descriptions.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        Seed("testjson", QFileInfo(name).completeBaseName() + QStringLiteral("-description"),
             ReadAll(descriptions.filePath(name)));
    // Dumps of the demo tests and of the golden test, their media named in "media/" as the
    // fuzz target's folder holds them.
    const QDir tests(QStringLiteral(QUORVINA_DEMO_TESTS_DIR));
    QStringList files;
    for (const QString &name : tests.entryList({QStringLiteral("*.test")}, QDir::Files, QDir::Name))
        files.append(tests.filePath(name));
    files.append(Scratch(QStringLiteral("golden.test")));
    for (const QString &file : files) {
        TTest t;
        if (!t.LoadFromFile(file))
            continue;
        QJsonObject dump = TestToJson(t);
        if (QFileInfo(ChangeFileExt(file, QStringLiteral(".files"))).isDir())
            dump.insert(QStringLiteral("MediaFolder"), QStringLiteral("media"));
        Seed("testjson", QFileInfo(file).completeBaseName() + QStringLiteral("-dump"),
             QJsonDocument(dump).toJson(QJsonDocument::Indented));
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvina-fuzz-seeds OUT\n");
        return 2;
    }
    TFixedClock clock;
    SetClock(&clock);
    static TSilentUiHooks hooks;
    SetUiHooks(&hooks);
    QTemporaryDir scratch;
    g_scratch = &scratch;
    g_out = QString::fromLocal8Bit(argv[1]);
    for (const char *target : {"section", "testfile", "storagefiles", "datafiles", "archive", "testjson"})
        QDir(g_out + QLatin1Char('/') + QLatin1String(target)).removeRecursively();

    const QList<QByteArray> bodies = TestFileSeeds();
    SectionSeeds(bodies);
    StorageFileSeeds();
    DataFileSeeds();
    ArchiveSeeds();
    TestJsonSeeds();
    SetUiHooks(nullptr);
    SetClock(nullptr);
    return g_refused == 0 ? 0 : 1;
}
