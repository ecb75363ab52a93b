// Tests of the registry store (NVRegistry): typed values on a tree of keys, names without
// regard to letter case, read-only opens that create nothing, damaged files left as they
// are, and writers in several processes at once.
//
// The writer processes are this test binary run again with QUORVINA_REGISTRY_CHILD set
// and a filter on RegistryChildProcess.WritesValues; run normally that test is skipped.

#include "platform/NVRegistry.h"
#include "tests/platform/StoreFolderFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <variant>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Drives TRegistry over a single JSON file in a temporary folder, checking results through the
// object's own calls, through a second object and through the file's raw bytes. That file is the
// only link between objects, threads and processes, so the tests expect each read to see what was
// last written and each write to keep what others wrote. For the process tests StartWriter runs
// this binary again with a job in an environment variable; the child prints a line after each
// finished write, and WrittenCount turns those lines into the number of values that must be on
// disk. Refused operations are compared byte for byte with the file as it was before.
const QString kKey = QStringLiteral("\\SOFTWARE\\Norvane\\QuorvinaAgent2008\\Options");
// The same path as CurrentPath gives it, without the leading backslash.
const QString kKeySpelled = QStringLiteral("SOFTWARE\\Norvane\\QuorvinaAgent2008\\Options");
// Its value is a name prefix and a count with a blank between them, such as "A 50".
constexpr char kChildVariable[] = "QUORVINA_REGISTRY_CHILD";

// The Message() of the ERegistryException that f raises; nullopt when it raises nothing.
template <class F> std::optional<QString> RegistryErrorOf(F &&f)
{
    // Only ERegistryException is turned into a result; anything else passes through and fails the
    // calling test.
    try {
        f();
    } catch (const ERegistryException &e) {
        return e.Message();
    }
    return std::nullopt;
}

// Doubles are compared by their bits because NaN is unequal to itself and -0.0 equals 0.0, so ==
// would reject a correct NaN and accept a lost sign.
std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

class RegistryStore : public TStoreFolderTest {};

// ---- Reading, writing and names -------------------------------------------------------

TEST_F(RegistryStore, EmptyStoreOpensNothingAndCreatesNoFile)
{
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKeyReadOnly(kKey));
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    EXPECT_FALSE(reg.KeyExists(kKey));
    EXPECT_FALSE(reg.DeleteKey(kKey));
    // No open succeeded, so the object has no current key. Queries then answer with false or an
    // empty list, while a typed read raises.
    EXPECT_EQ(reg.CurrentPath(), QString());
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("FontName")));
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
    EXPECT_TRUE(RegistryErrorOf([&] { reg.ReadString(QStringLiteral("FontName")); }));

    // The root always exists, and holds nothing.
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\")));
    EXPECT_TRUE(reg.GetKeyNames().isEmpty());
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("FontName")));
    // Asking for the type of a missing value gives Unknown and does not raise, unlike the typed
    // read that follows.
    EXPECT_EQ(reg.GetDataType(QStringLiteral("FontName")), TRegDataType::Unknown);
    const auto missing = RegistryErrorOf([&] { reg.ReadInteger(QStringLiteral("FontName")); });
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->contains(QStringLiteral("FontName"))) << missing->toStdString();

    EXPECT_FALSE(QFileInfo::exists(Folder())) << "a read made the store folder";
}

// Uses no fixture, since each case sets all the variables that decide the folder.
TEST(RegistryStoreFolder, FollowsTheEnvironment)
{
    struct TCase {
        const char *Label;
        std::optional<QString> Own, Xdg;
        QString Expected;
    };
    const QString home = QStringLiteral("/home/tester");
    // nullopt removes a variable and an empty QString sets it to nothing; for the own folder both
    // mean the next rule applies. The own folder is taken as it stands, while the other two get
    // "Norvane" added.
    const std::vector<TCase> cases = {
        {"own folder wins", QStringLiteral("/srv/reg"), QStringLiteral("/x/config"), QStringLiteral("/srv/reg")},
        {"empty own folder is unset", QString(), QStringLiteral("/x/config"), QStringLiteral("/x/config/Norvane")},
        {"XDG config home", std::nullopt, QStringLiteral("/x/config"), QStringLiteral("/x/config/Norvane")},
        {"relative XDG ignored", std::nullopt, QStringLiteral("rel/config"), home + QStringLiteral("/.config/Norvane")},
        {"home", std::nullopt, std::nullopt, home + QStringLiteral("/.config/Norvane")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        // The three guards end with each pass of the loop, so no case sees the variables of the
        // one before, and the real environment is back afterwards.
        TScopedEnv homeEnv("HOME", home);
        TScopedEnv own("QUORVINA_REGISTRY_DIR", c.Own);
        TScopedEnv xdg("XDG_CONFIG_HOME", c.Xdg);
        EXPECT_EQ(RegistryStoreFolder(), c.Expected);
    }
}

TEST_F(RegistryStore, ValuesOfEachTypeReadBackInANewObject)
{
    using TData = std::variant<QString, std::int32_t, QByteArray>;
    // The blob gives its length because it starts with a zero byte: read as a C string it would be
    // empty. The integers include both ends of the 32-bit range.
    const std::vector<std::pair<QString, TData>> values = {
        {QStringLiteral("Caption"), QStringLiteral("Тестирование знаний\t«Кворвина» €")},
        {QStringLiteral("Empty"), QString()},
        {QStringLiteral("Zero"), std::int32_t(0)},
        {QStringLiteral("Lowest"), std::numeric_limits<std::int32_t>::min()},
        {QStringLiteral("Highest"), std::numeric_limits<std::int32_t>::max()},
        {QStringLiteral("Blob"), QByteArray("\x00\x01\xfe\xff\x00", 5)},
        {QStringLiteral("EmptyBlob"), QByteArray()},
    };
    // Values that a detour through decimal text or JSON numbers could change or not hold at all:
    // negative zero, the smallest denormal, infinity and NaN.
    const std::vector<double> reals = {0.0,
                                       -0.0,
                                       1.0,
                                       -2.5,
                                       3.141592653589793,
                                       1e300,
                                       std::numeric_limits<double>::denorm_min(),
                                       std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN()};
    {
        // The writer is gone before the reader opens, so what is read must come from the file.
        TRegistry writer;
        ASSERT_TRUE(writer.OpenKey(kKey, true));
        for (const auto &[name, data] : values) {
            if (const auto *s = std::get_if<QString>(&data))
                writer.WriteString(name, *s);
            else if (const auto *i = std::get_if<std::int32_t>(&data))
                writer.WriteInteger(name, *i);
            else
                writer.WriteBinaryData(name, std::get<QByteArray>(data));
        }
        writer.WriteBool(QStringLiteral("On"), true);
        writer.WriteBool(QStringLiteral("Off"), false);
        // Names follow the index, so Real2 is 1.0, whose bytes are checked further down.
        for (size_t i = 0; i < reals.size(); ++i)
            writer.WriteFloat(QStringLiteral("Real%1").arg(i), reals[i]);
    }
    EXPECT_EQ(ModeOf(Folder()), 0700);

    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey));
    for (const auto &[name, data] : values) {
        SCOPED_TRACE(name.toStdString());
        if (const auto *s = std::get_if<QString>(&data)) {
            EXPECT_EQ(reader.GetDataType(name), TRegDataType::String);
            EXPECT_EQ(reader.ReadString(name), *s);
        } else if (const auto *i = std::get_if<std::int32_t>(&data)) {
            EXPECT_EQ(reader.GetDataType(name), TRegDataType::Integer);
            EXPECT_EQ(reader.ReadInteger(name), *i);
        } else {
            EXPECT_EQ(reader.GetDataType(name), TRegDataType::Binary);
            EXPECT_EQ(reader.ReadBinaryData(name), std::get<QByteArray>(data));
        }
    }
    // A Boolean is the integer 0 or 1.
    EXPECT_EQ(reader.GetDataType(QStringLiteral("On")), TRegDataType::Integer);
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("On")), 1);
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("Off")), 0);
    EXPECT_TRUE(reader.ReadBool(QStringLiteral("On")));
    EXPECT_FALSE(reader.ReadBool(QStringLiteral("Off")));
    EXPECT_TRUE(reader.ReadBool(QStringLiteral("Lowest"))) << "any non-zero integer reads as true";
    EXPECT_FALSE(reader.ReadBool(QStringLiteral("Zero")));
    // A real is the 8-byte little-endian IEEE double, every bit kept.
    for (size_t i = 0; i < reals.size(); ++i) {
        const QString name = QStringLiteral("Real%1").arg(i);
        EXPECT_EQ(reader.GetDataType(name), TRegDataType::Binary);
        EXPECT_EQ(Bits(reader.ReadFloat(name)), Bits(reals[i])) << "real " << reals[i];
    }
    // 1.0 has the bit pattern 3FF0000000000000; with the lowest byte first that is six zero bytes,
    // then f0 and 3f.
    EXPECT_EQ(reader.ReadBinaryData(QStringLiteral("Real2")), FromHex("00 00 00 00 00 00 f0 3f"));
    // Seven values, two Booleans and nine reals make 18 names, so no write added a helper entry or
    // fell onto another's name.
    EXPECT_EQ(reader.GetValueNames().size(), qsizetype(values.size() + 2 + reals.size()));
}

TEST_F(RegistryStore, NamesDifferingOnlyInCaseAreOneName)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Norvane"), true));
    reg.WriteString(QStringLiteral("FontName"), QStringLiteral("Tahoma"));
    reg.WriteString(QStringLiteral("FONTNAME"), QStringLiteral("Arial"));
    reg.WriteInteger(QStringLiteral("Шрифт"), 1);
    reg.WriteInteger(QStringLiteral("шРИФТ"), 2);
    // The second write of each pair changed the data but kept the spelling of the first. The
    // Cyrillic pair shows that case is ignored beyond ASCII as well.
    EXPECT_EQ(reg.GetValueNames(), QStringList({QStringLiteral("FontName"), QStringLiteral("Шрифт")}));

    TRegistry other;
    // Leading, trailing and doubled backslashes are all ignored, so these three name the same key.
    for (const QString &spelling : {QStringLiteral("\\SOFTWARE\\NORVANE"), QStringLiteral("software\\norvane\\"),
                                    QStringLiteral("\\\\Software\\\\\\Norvane")}) {
        SCOPED_TRACE(spelling.toStdString());
        EXPECT_TRUE(other.KeyExists(spelling));
        ASSERT_TRUE(other.OpenKeyReadOnly(spelling));
        // The path comes back as the key was first spelled, not as the caller wrote it.
        EXPECT_EQ(other.CurrentPath(), QStringLiteral("Software\\Norvane"));
        EXPECT_EQ(other.ReadString(QStringLiteral("fontname")), QStringLiteral("Arial"));
        EXPECT_EQ(other.ReadInteger(QStringLiteral("ШРИФТ")), 2);
    }

    ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\NORVANE\\Sub"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Norvane\\Sub"));
    // An empty path opens the root, like a single backslash. One name there shows that "SOFTWARE"
    // above went into the existing "Software" and did not make a second key.
    ASSERT_TRUE(reg.OpenKeyReadOnly(QString()));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Software")});
}

TEST_F(RegistryStore, KeysAreMadeOnlyWhenAskedAndReadOnlyKeysRefuseWrites)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    EXPECT_EQ(reg.CurrentPath(), kKeySpelled);
    // Creating the deepest key made each key on the way to it.
    for (const char *path : {"\\SOFTWARE", "\\SOFTWARE\\Norvane", "\\SOFTWARE\\Norvane\\QuorvinaAgent2008"})
        EXPECT_TRUE(reg.KeyExists(QString::fromLatin1(path))) << path;
    reg.WriteInteger(QStringLiteral("Kept"), 5);

    reg.CloseKey();
    EXPECT_EQ(reg.CurrentPath(), QString());
    EXPECT_TRUE(RegistryErrorOf([&] { reg.WriteInteger(QStringLiteral("Kept"), 6); })) << "a write with no key open";

    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    // Taken after the last permitted write, so any byte a refused call changes will show.
    const QByteArray before = ReadFileBytes(StoreFile());
    // Some calls aim at a value that exists and others at a new one, so the refusal cannot depend
    // on whether the name is there.
    const std::vector<std::pair<const char *, std::function<void()>>> writes = {
        {"WriteString", [&] { reg.WriteString(QStringLiteral("Kept"), QStringLiteral("x")); }},
        {"WriteInteger", [&] { reg.WriteInteger(QStringLiteral("Kept"), 6); }},
        {"WriteBool", [&] { reg.WriteBool(QStringLiteral("New"), true); }},
        {"WriteFloat", [&] { reg.WriteFloat(QStringLiteral("New"), 1.5); }},
        {"WriteBinaryData", [&] { reg.WriteBinaryData(QStringLiteral("New"), "ab"); }},
        {"DeleteValue", [&] { reg.DeleteValue(QStringLiteral("Kept")); }},
    };
    for (const auto &[label, write] : writes) {
        const auto error = RegistryErrorOf(write);
        ASSERT_TRUE(error) << label << " on a read-only key";
        // The Russian words mean "read-only"; they tell this refusal from the error for having no
        // key open.
        EXPECT_TRUE(error->contains(QStringLiteral("только для чтения"))) << error->toStdString();
    }
    EXPECT_EQ(ReadFileBytes(StoreFile()), before);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Kept")), 5);

    // An existing key opened without creation is writable.
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    reg.WriteInteger(QStringLiteral("Kept"), 6);
    // The first call removes the value and says so; the second finds nothing and returns false
    // without raising.
    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("Kept")));
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("Kept")));

    // A failed open creates nothing and leaves the current key as it was. The write near the end
    // of this test relies on that, since it still goes to kKey.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Other"), false));
    EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Other")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\SOFTWARE\\Other")));

    // Deleting a key takes its sub-keys with it; the root is never deleted.
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("software\\norvane")));
    EXPECT_FALSE(reg.KeyExists(kKey));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\SOFTWARE\\Norvane")));
    // Deletion takes the named key and all below it, but not the key above.
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\SOFTWARE")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\SOFTWARE\\Norvane")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\")));
    // The object still has the deleted key open: a write there makes it again.
    reg.WriteInteger(QStringLiteral("Again"), 1);
    // The write brought back not just the last key but the whole path to it, since the deletion
    // had removed "Norvane" with everything below.
    EXPECT_TRUE(reg.KeyExists(kKey));
}

TEST_F(RegistryStore, TypedReadOfAnotherTypeRaisesAndKeepsTheValue)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString(QStringLiteral("Text"), QStringLiteral("12"));
    reg.WriteInteger(QStringLiteral("Number"), 12);
    // 12.0 is 4028000000000000 in bits, stored lowest byte first. Being exactly eight bytes long,
    // it can be read as a real as well as raw bytes.
    reg.WriteBinaryData(QStringLiteral("Bytes8"), FromHex("00 00 00 00 00 00 28 40")); // 12.0
    reg.WriteBinaryData(QStringLiteral("Bytes3"), FromHex("01 02 03"));
    const QByteArray before = ReadFileBytes(StoreFile());

    // Run by name against the table below, so a new reader has to be added to both.
    const std::vector<std::pair<const char *, std::function<void(const QString &)>>> readers = {
        {"ReadString", [&](const QString &n) { reg.ReadString(n); }},
        {"ReadInteger", [&](const QString &n) { reg.ReadInteger(n); }},
        {"ReadBool", [&](const QString &n) { reg.ReadBool(n); }},
        {"ReadFloat", [&](const QString &n) { reg.ReadFloat(n); }},
        {"ReadBinaryData", [&](const QString &n) { reg.ReadBinaryData(n); }},
    };
    // Which readers each value accepts; every other one raises.
    const std::vector<std::pair<QString, QStringList>> accepted = {
        {QStringLiteral("Text"), {QStringLiteral("ReadString")}},
        {QStringLiteral("Number"), {QStringLiteral("ReadInteger"), QStringLiteral("ReadBool")}},
        {QStringLiteral("Bytes8"), {QStringLiteral("ReadFloat"), QStringLiteral("ReadBinaryData")}},
        {QStringLiteral("Bytes3"), {QStringLiteral("ReadBinaryData")}},
        {QStringLiteral("Missing"), {}},
    };
    // Five values by five readers give 25 pairs, of which six succeed and 19 must raise. "12"
    // stored as text is not converted to a number, and a three-byte value is not taken for a real.
    for (const auto &[name, ok] : accepted) {
        for (const auto &[reader, read] : readers) {
            SCOPED_TRACE(name.toStdString() + " by " + reader);
            const auto error = RegistryErrorOf([&] { read(name); });
            if (ok.contains(QString::fromLatin1(reader))) {
                EXPECT_FALSE(error) << error->toStdString();
            } else {
                ASSERT_TRUE(error);
                // The message has to name both the value and the store file, for a missing value
                // as much as for one of the wrong type.
                EXPECT_TRUE(error->contains(name)) << error->toStdString();
                EXPECT_TRUE(error->contains(StoreFile())) << error->toStdString();
            }
        }
    }
    EXPECT_EQ(ReadFileBytes(StoreFile()), before);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Text")), QStringLiteral("12"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Number")), 12);
    EXPECT_EQ(reg.ReadFloat(QStringLiteral("Bytes8")), 12.0);

    // A write replaces a value whatever its old type.
    reg.WriteInteger(QStringLiteral("Text"), 7);
    reg.WriteString(QStringLiteral("BYTES3"), QStringLiteral("now text"));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Text")), TRegDataType::Integer);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Text")), 7);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Bytes3")), QStringLiteral("now text"));
    // Still the four names from the start: "BYTES3" replaced Bytes3 and did not add a fifth.
    EXPECT_EQ(reg.GetValueNames().size(), 4);
}

// ---- The file ------------------------------------------------------------------------

TEST_F(RegistryStore, FileHasTheDocumentedLayout)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Norvane"), true));
        reg.WriteString(QStringLiteral("Name"), QStringLiteral("Кворвина"));
        reg.WriteInteger(QStringLiteral("Size"), -3);
        reg.WriteFloat(QStringLiteral("Ratio"), 1.0);
    }
    // Parsed with Qt's own JSON classes and not through TRegistry, so a mistake made alike in
    // writing and reading cannot hide.
    const QJsonObject top = QJsonDocument::fromJson(ReadFileBytes(StoreFile())).object();
    EXPECT_EQ(top.value(QStringLiteral("format")).toInt(), 1);
    // A missing step in this chain gives an undefined value and in the end an empty object, so a
    // wrong layout fails the comparisons below instead of crashing.
    const QJsonObject values = top[QStringLiteral("keys")][QStringLiteral("SOFTWARE")][QStringLiteral("keys")]
                                  [QStringLiteral("Norvane")][QStringLiteral("values")]
                                      .toObject();
    auto value = [&](const char *name) { return values.value(QString::fromLatin1(name)).toObject(); };
    EXPECT_EQ(value("Name"), QJsonObject({{"type", "string"}, {"data", QStringLiteral("Кворвина")}}));
    EXPECT_EQ(value("Size"), QJsonObject({{"type", "integer"}, {"data", -3}}));
    // The bytes of 1.0 in Base64: the six zero bytes give "AAAAAAAA", and f0 3f gives "8D8=".
    EXPECT_EQ(value("Ratio"), QJsonObject({{"type", "binary"}, {"data", "AAAAAAAA8D8="}}));

    // A file written by hand in that layout reads back, root values included.
    WriteFileBytes(StoreFile(), R"({"format": 1,
        "values": {"AtRoot": {"type": "string", "data": "root"}},
        "keys": {"Software": {"keys": {"Norvane": {"values": {
            "Flag": {"type": "integer", "data": 1},
            "Raw": {"type": "binary", "data": "AQID"}}}}}}})");
    // In the file above some keys have no "values" or no "keys" member, so both may be left out.
    // "AQID" is Base64 for the bytes 01 02 03.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QString()));
    EXPECT_EQ(reg.ReadString(QStringLiteral("AtRoot")), QStringLiteral("root"));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("software\\norvane")));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Flag")));
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Raw")), FromHex("01 02 03"));

    // An empty file is an empty store, and writable.
    WriteFileBytes(StoreFile(), QByteArray());
    // The object has already read the earlier content, so it must notice that the file is now
    // empty.
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Software")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software"), true));
    reg.WriteInteger(QStringLiteral("Flag"), 0);
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("Flag")));
}

TEST_F(RegistryStore, ReadsSeeChangesMadeElsewhere)
{
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey(kKey, true));
    writer.WriteInteger(QStringLiteral("Counter"), 1);
    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly(kKey));
    // This first read matters: from here on the reader may hold the content in memory, and the
    // later reads show whether it notices changes.
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("Counter")), 1);

    writer.WriteInteger(QStringLiteral("Counter"), 2);
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("Counter")), 2);

    // Rewritten in place by another program (same inode).
    WriteFileBytes(StoreFile(), R"({"format":1,"keys":{"SOFTWARE":{"keys":{"Norvane":{"keys":{"QuorvinaAgent2008":)"
                                R"({"keys":{"Options":{"values":{"Counter":{"type":"integer","data":3}}}}}}}}}}})");
    // A rewrite in place keeps the inode, so the inode alone cannot tell the reader that the
    // content is new.
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("Counter")), 3);
    // The writer last knew Counter as 2. Its write has to start from the file as it is now, or it
    // would put the 2 back over the 3.
    writer.WriteInteger(QStringLiteral("Other"), 4);
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("Counter")), 3) << "a write lost a value written by another program";

    ASSERT_TRUE(QFile::remove(StoreFile()));
    // A removed file reads as an empty store, even for an object whose key was open; the query
    // answers false and does not raise.
    EXPECT_FALSE(reader.ValueExists(QStringLiteral("Counter")));
    EXPECT_FALSE(writer.KeyExists(kKey));
}

TEST_F(RegistryStore, DamagedFileReadsAsEmptyAndIsNeverReplaced)
{
    // Every entry mentions a key "A", so a reader that took the sound part of a damaged file would
    // be caught by the checks for "\A". 2147483648 is one more than the largest 32-bit integer.
    const std::vector<std::pair<const char *, QByteArray>> files = {
        {"not JSON", R"({"format":1,"keys":{"A":{})"},
        {"an array", R"([{"format":1,"keys":{"A":{}}}])"},
        {"foreign JSON", R"({"theme":"dark","keys":{"A":{}}})"},
        {"newer format", R"({"format":2,"keys":{"A":{}}})"},
        {"unknown member", R"({"format":1,"keys":{"A":{"values":{},"owner":"x"}}})"},
        {"key not an object", R"({"format":1,"keys":{"A":{},"B":7}})"},
        {"names differing in case", R"({"format":1,"keys":{"A":{},"a":{}}})"},
        {"integer as text", R"({"format":1,"keys":{"A":{"values":{"V":{"type":"integer","data":"12"}}}}})"},
        {"integer too big", R"({"format":1,"keys":{"A":{"values":{"V":{"type":"integer","data":2147483648}}}}})"},
        {"fraction", R"({"format":1,"keys":{"A":{"values":{"V":{"type":"integer","data":1.5}}}}})"},
        {"bad Base64", R"({"format":1,"keys":{"A":{"values":{"V":{"type":"binary","data":"@@@@"}}}}})"},
        {"unknown type", R"({"format":1,"keys":{"A":{"values":{"V":{"type":"qword","data":1}}}}})"},
        {"value without data", R"({"format":1,"keys":{"A":{"values":{"V":{"type":"string"}}}}})"},
    };
    for (const auto &[label, bytes] : files) {
        SCOPED_TRACE(label);
        WriteFileBytes(StoreFile(), bytes);
        TRegistry reg;
        EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\A")));
        EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("\\A")));
        // Asking for creation does not help either: the open reports false and writes nothing.
        EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\New"), true));
        EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\A")));
        // The root can be opened even now. It gives the write below a current key, so its refusal
        // must come from the damaged file and not from having no key open.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\"), false));
        EXPECT_TRUE(reg.GetKeyNames().isEmpty());
        const auto error = RegistryErrorOf([&] { reg.WriteString(QStringLiteral("V"), QStringLiteral("x")); });
        ASSERT_TRUE(error) << "a write replaced a damaged file";
        // The Russian word means "damaged". The path must be in the message too, so the user can
        // find the file.
        EXPECT_TRUE(error->contains(QStringLiteral("повреждён"))) << error->toStdString();
        EXPECT_TRUE(error->contains(StoreFile())) << error->toStdString();
        // The user's bytes stay exactly as they were, so the file can still be mended by hand.
        EXPECT_EQ(ReadFileBytes(StoreFile()), bytes);
    }
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList{QStringLiteral("registry.json")})
        << "a refused write left files behind";
}

// ---- Several processes ---------------------------------------------------------------

// The writer process: writes prefix0, prefix1, ... (integers equal to their number) into
// kKey and prints "written N" after each write has returned.
TEST(RegistryChildProcess, WritesValues)
{
    // Has no fixture on purpose: the fixture would point the store at a new folder, while this
    // process must use the one inherited from its parent.
    const QString job = qEnvironmentVariable(kChildVariable);
    if (job.isEmpty())
        GTEST_SKIP() << "runs only as the writer process of the RegistryStore tests";
    const QStringList words = job.split(QLatin1Char(' '));
    // Anything but a prefix and a count stops here, before the words are indexed. A prefix must
    // therefore hold no blank.
    ASSERT_EQ(words.size(), 2) << job.toStdString();
    const QString prefix = words[0];
    const int count = words[1].toInt(); // 0: until killed
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    // With a count of 0 the loop has no end of its own; the parent kills the process.
    for (int i = 0; count == 0 || i < count; ++i) {
        reg.WriteInteger(prefix + QString::number(i), i);
        std::printf("written %d\n", i);
        // Output to a pipe is buffered, so without the flush the parent would not see a line in
        // time, and a kill would lose it. Since the line comes after the write has returned, each
        // line seen stands for a finished write.
        std::fflush(stdout);
    }
}

std::unique_ptr<QProcess> StartWriter(const QString &prefix, int count)
{
    // Destroying a QProcess kills a process that is still running, so a test that stops early
    // leaves no endless writer behind.
    auto process = std::make_unique<QProcess>();
    // Starts from the current environment because it carries the store folder that the fixture has
    // set; the child would otherwise write elsewhere.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), prefix + QLatin1Char(' ') + QString::number(count));
    process->setProcessEnvironment(env);
    // On Linux this link leads to the running executable, so the child is the same binary wherever
    // it was built.
    process->start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                   {QStringLiteral("--gtest_filter=RegistryChildProcess.WritesValues")});
    return process;
}

// How many "written N" lines the output holds (complete lines only).
int WrittenCount(const QByteArray &output)
{
    // The output also holds googletest's own lines, which start differently and are passed over.
    int n = 0;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("written "))
            ++n;
    // A last line without its newline was counted above and is taken off again: "written
    // 0\nwritten 1" gives 1. With no newline at all lastIndexOf returns -1, so the whole output is
    // examined.
    if (!output.endsWith('\n') && output.mid(output.lastIndexOf('\n') + 1).startsWith("written "))
        --n;
    return n;
}

TEST_F(RegistryStore, WritersInSeveralProcessesKeepEveryValue)
{
    constexpr int kPerChild = 50;
    TRegistry parent;
    // Creates the key before any thread starts, because the threads open it without creation.
    ASSERT_TRUE(parent.OpenKey(kKey, true));
    parent.WriteString(QStringLiteral("Before"), QStringLiteral("kept"));

    auto a = StartWriter(QStringLiteral("A"), kPerChild);
    auto b = StartWriter(QStringLiteral("B"), kPerChild);
    ASSERT_TRUE(a->waitForStarted(30000) && b->waitForStarted(30000));

    // Two threads of this process write as well, until both children are done.
    std::atomic<bool> childrenDone{false};
    // One slot for each thread, read only after the joins, so these need no lock. The shared flag
    // is atomic because it is read while the threads run.
    int written[2] = {0, 0};
    QString failures[2];
    auto writeUntilDone = [&](int slot, QString prefix) {
        // Caught here because an exception leaving the thread would end the test program.
        try {
            TRegistry reg;
            if (!reg.OpenKey(kKey, false))
                throw ERegistryException(QStringLiteral("the key is missing"));
            // Each thread writes at least 50 values and then goes on until the children are done,
            // so all four writers compete for the whole time.
            for (int i = 0; i < kPerChild || !childrenDone; ++i) {
                reg.WriteInteger(prefix + QString::number(i), i);
                // Set only after the write has returned, so a write that raised is not expected on
                // disk.
                written[slot] = i + 1;
            }
        } catch (const ENVError &e) {
            failures[slot] = e.Message();
        }
    };
    std::thread p(writeUntilDone, 0, QStringLiteral("P"));
    std::thread q(writeUntilDone, 1, QStringLiteral("Q"));
    const bool aDone = a->waitForFinished(120000);
    const bool bDone = b->waitForFinished(120000);
    // The flag and both joins must come before the assertion: returning while a thread is still
    // joinable would end the program, and without the flag the joins would never return.
    childrenDone = true;
    p.join();
    q.join();
    ASSERT_TRUE(aDone && bDone);
    EXPECT_TRUE(failures[0].isEmpty()) << failures[0].toStdString();
    EXPECT_TRUE(failures[1].isEmpty()) << failures[1].toStdString();
    for (QProcess *child : {a.get(), b.get()}) {
        const QByteArray output = child->readAllStandardOutput();
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0) << output.toStdString() << child->readAllStandardError().toStdString();
        // Also shows that the child really ran its writer test; a skipped test exits with 0 as
        // well but prints no such lines.
        EXPECT_EQ(WrittenCount(output), kPerChild);
    }

    TRegistry check;
    ASSERT_TRUE(check.OpenKeyReadOnly(kKey));
    EXPECT_EQ(check.ReadString(QStringLiteral("Before")), QStringLiteral("kept"));
    int missing = 0;
    const std::vector<std::pair<QString, int>> writers = {
        {QStringLiteral("A"), kPerChild}, {QStringLiteral("B"), kPerChild},
        {QStringLiteral("P"), written[0]}, {QStringLiteral("Q"), written[1]}};
    for (const auto &[prefix, count] : writers)
        for (int i = 0; i < count; ++i) {
            const QString name = prefix + QString::number(i);
            // Existence is asked first because reading a missing value raises and would end the
            // count at the first loss.
            if (!check.ValueExists(name) || check.ReadInteger(name) != i)
                ++missing;
        }
    EXPECT_EQ(missing, 0);
    // One for "Before", 100 from the children and the threads' own counts: with 60 and 70 that
    // makes 231. A surplus would mean a stray name, which the loop above cannot see.
    EXPECT_EQ(check.GetValueNames().size(), 1 + 2 * kPerChild + written[0] + written[1]);
}

TEST_F(RegistryStore, KilledWriterLeavesEveryCommittedValue)
{
    TRegistry parent;
    ASSERT_TRUE(parent.OpenKey(kKey, true));
    parent.WriteString(QStringLiteral("Before"), QStringLiteral("kept"));
    // A store of some size, so that a write takes long enough to be cut in the middle.
    for (int i = 0; i < 200; ++i)
        parent.WriteString(QStringLiteral("Filler%1").arg(i), QString(40, QLatin1Char('x')));

    // Seeded differently on each run, so over many runs the kill falls at many points of a write.
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // A new prefix each round, so values left by earlier rounds cannot stand in for lost ones.
        const QString prefix = QStringLiteral("K%1_").arg(round);
        auto child = StartWriter(prefix, 0);
        ASSERT_TRUE(child->waitForStarted(30000));
        QByteArray output;
        // Waits for three finished writes so that the kill falls in the middle of steady writing
        // and not during start-up. The wait gives up when the child ends or stays silent for 30
        // seconds, and the next check reports it.
        while (WrittenCount(output) < 3 && child->waitForReadyRead(30000))
            output += child->readAllStandardOutput();
        ASSERT_GE(WrittenCount(output), 3) << child->readAllStandardError().toStdString();
        // Up to 20 milliseconds more, so the kill does not always follow just after a reported
        // write.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        child->kill();
        ASSERT_TRUE(child->waitForFinished(30000));
        // Lines may still lie in the pipe after the kill. They count as promises too, so they are
        // collected before the total is taken.
        output += child->readAllStandardOutput();
        const int committed = WrittenCount(output);

        // Parsed directly because TRegistry shows a damaged file as an empty store, which would
        // hide the real cause.
        const QJsonDocument onDisk = QJsonDocument::fromJson(ReadFileBytes(StoreFile()));
        ASSERT_TRUE(onDisk.isObject()) << "the store file no longer parses";
        TRegistry check;
        ASSERT_TRUE(check.OpenKeyReadOnly(kKey));
        EXPECT_EQ(check.ReadString(QStringLiteral("Before")), QStringLiteral("kept"));
        EXPECT_EQ(check.ReadString(QStringLiteral("Filler199")), QString(40, QLatin1Char('x')));
        // Checks only the values whose line arrived. The write cut off by the kill may or may not
        // be there, and either is accepted.
        for (int i = 0; i < committed; ++i)
            ASSERT_TRUE(check.ValueExists(prefix + QString::number(i))) << "lost committed value " << i << " of " << committed;

        // The lock of the killed writer, even one it had no time to fill, does not hold up
        // the next writer for the stale-lock time.
        const auto start = std::chrono::steady_clock::now();
        // The parent has been open since before the killed child wrote, so this write must both
        // get past the leftover lock and keep the child's values.
        parent.WriteInteger(QStringLiteral("AfterRound%1").arg(round), round);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        // The checking object was opened before this write and must still see it.
        EXPECT_EQ(check.ReadInteger(QStringLiteral("AfterRound%1").arg(round)), round);
    }
}

} // namespace
