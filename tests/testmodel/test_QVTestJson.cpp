// The JSON form of a test and the two jobs of quorvina-testfile: every demo description
// builds and dumps back to itself, a dumped file rebuilds to the same bytes, the writers'
// normalisations are reported field by field, and bad descriptions are refused by name.

#include "testmodel/QVTestJson.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Finds the demo descriptions from the golden folder that the build passes in as a string macro.
// Two steps up lead to the source root, so moving the golden folder to another depth under the
// root breaks this path.
QString DemoFolder()
{
    QDir root(QStringLiteral(QUORVINA_GOLDEN_DIR));
    root.cdUp(); // tests
    root.cdUp(); // the source root
    return root.filePath(QStringLiteral("resources/demo-tests"));
}

// Lists the descriptions with their full paths, sorted by name, so the parameterised tests keep
// the same order from run to run. It is called while the tests are being registered, before any
// fixture exists. A missing folder gives an empty list, which TestJsonDemoSet turns into a failure
// by asking for at least three files.
QStringList DemoDescriptions()
{
    QStringList files;
    const QDir dir(DemoFolder());
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    return files;
}

// Bad JSON is recorded as a failure without ending the test, and the caller then gets an empty
// object. The same empty object comes back when the text holds an array at the top.
QJsonObject ParseObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

// The description as a dump gives it back: media names bare, pictures by their bytes.
QJsonValue AsStored(const QJsonValue &v, const QString &folder)
{
    // Arrays are rebuilt item by item in the same order, so that media named deep inside, such as
    // in the data units of a question, are reached too.
    if (v.isArray()) {
        QJsonArray a;
        for (const QJsonValue &item : v.toArray())
            a.append(AsStored(item, folder));
        return a;
    }
    if (!v.isObject())
        return v;
    QJsonObject o;
    const QJsonObject in = v.toObject();
    // Two keys are rewritten at any depth, whatever object holds them. An ItemName of
    // "media/pic.png" becomes "pic.png", since the stored test keeps the bare name. File is
    // replaced by Bytes with the file's content in Base64, since a dump carries the picture
    // itself; the path is resolved against the given folder. Other values go through the recursion
    // unchanged.
    for (auto it = in.begin(); it != in.end(); ++it) {
        if (it.key() == QLatin1String("ItemName"))
            o.insert(it.key(), QFileInfo(it.value().toString()).fileName());
        else if (it.key() == QLatin1String("File"))
            o.insert(QStringLiteral("Bytes"), QString::fromLatin1(ReadFileBytes(QDir(folder).filePath(it.value().toString())).toBase64()));
        else
            o.insert(it.key(), AsStored(it.value(), folder));
    }
    return o;
}

// The paths at which two JSON values differ ("" when they are equal).
QStringList Differences(const QJsonValue &a, const QJsonValue &b, const QString &path = QStringLiteral("$"))
{
    QStringList out;
    if (a.isObject() && b.isObject()) {
        const QJsonObject x = a.toObject(), y = b.toObject();
        // Collects the keys of both objects, so a field that only one side has is visited as well.
        // Looking it up on the other side gives an undefined value, which equals no real value,
        // not even null, and is therefore reported.
        QStringList keys = x.keys();
        for (const QString &k : y.keys())
            if (!x.contains(k))
                keys.append(k);
        for (const QString &k : keys)
            out += Differences(x.value(k), y.value(k), path + QLatin1Char('.') + k);
    } else if (a.isArray() && b.isArray() && a.toArray().size() == b.toArray().size()) {
        // Only arrays of equal length are compared item by item, with paths such as
        // $.Questions[1].Key. Arrays of different length fall to the last branch and are reported
        // whole under one path, as there is no telling which items belong together.
        for (qsizetype i = 0; i < a.toArray().size(); ++i)
            out += Differences(a.toArray().at(i), b.toArray().at(i), path + QStringLiteral("[%1]").arg(i));
    } else if (a != b) {
        // A JSON document can hold only an object or an array at the top, so the value is wrapped
        // in an array to print it; the number 5 appears as [5].
        const auto shown = [](const QJsonValue &v) { return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)); };
        out.append(path + QStringLiteral(": ") + shown(a) + QStringLiteral(" / ") + shown(b));
    }
    return out;
}

// The kinds of all questions of a description.
QList<int> QuestionKinds(const QJsonObject &description)
{
    // A question without a Kind counts as kind 0, so the list has one entry for each question.
    QList<int> kinds;
    for (const QJsonValue &q : description.value(QStringLiteral("Questions")).toArray())
        kinds.append(q.toObject().value(QStringLiteral("Kind")).toInt(0));
    return kinds;
}

// Runs its tests once for each demo description. Every test gets its own temporary folder, so
// builds that use the same file name never meet.
class TestJsonDemo : public ::testing::TestWithParam<QString> {
protected:
    QTemporaryDir dir;
};

// Building and then dumping must give the description back. The dump is compared with AsStored's
// form of the source and not with the source itself, because paths and picture files do not
// survive as such. A warning would mean that the writer had changed a value, so none may appear.
TEST_P(TestJsonDemo, BuildsWithoutWarningsAndDumpsBackToTheDescription)
{
    const QString description = GetParam();
    const QString out = dir.filePath(QStringLiteral("demo.test"));
    const TTestJsonJob build = BuildTestFile(description, out);
    ASSERT_TRUE(build.Ok) << build.Error.toStdString();
    EXPECT_TRUE(build.Warnings.isEmpty()) << build.Warnings.join(QLatin1Char('\n')).toStdString();

    const TTestJsonJob dump = DumpTestFile(out);
    ASSERT_TRUE(dump.Ok) << dump.Error.toStdString();
    QJsonObject dumped = ParseObject(dump.Output);
    // The dump adds MediaFolder, named after the test file: demo.test gives demo.files. It is
    // checked and taken out here because it tells where the output lies and would otherwise show
    // up as a difference.
    EXPECT_EQ(dumped.take(QStringLiteral("MediaFolder")).toString(), QStringLiteral("demo.files"));

    const QJsonObject given = AsStored(ParseObject(ReadFileBytes(description)), DemoFolder()).toObject();
    // Comparing the list of differences with an empty one makes a failure print the paths that
    // differ, where comparing the two objects would print the whole documents.
    EXPECT_EQ(Differences(dumped, given), QStringList());
}

// Builds, dumps and builds again. Comparing the two files byte by byte is stricter than comparing
// JSON, because it also covers what a dump leaves out. The files have different names, so the
// equality shows as well that the test's own name does not enter its bytes.
TEST_P(TestJsonDemo, DumpedFileRebuildsToTheSameBytesAndMedia)
{
    const QString first = dir.filePath(QStringLiteral("first.test"));
    ASSERT_TRUE(BuildTestFile(GetParam(), first).Ok);
    const TTestJsonJob dump = DumpTestFile(first);
    ASSERT_TRUE(dump.Ok);
    // The dump is kept beside the test: its media are found through MediaFolder, the
    // test's ".files" folder; the rebuild goes elsewhere.
    const QString dumpFile = dir.filePath(QStringLiteral("dump.json"));
    WriteFileBytes(dumpFile, dump.Output);

    // The target folder is made before the rebuild. Being separate, it keeps second.files apart
    // from the media the rebuild is reading.
    QDir(dir.path()).mkpath(QStringLiteral("elsewhere"));
    const QString second = dir.filePath(QStringLiteral("elsewhere/second.test"));
    const TTestJsonJob rebuild = BuildTestFile(dumpFile, second);
    ASSERT_TRUE(rebuild.Ok) << rebuild.Error.toStdString();
    EXPECT_TRUE(rebuild.Warnings.isEmpty()) << rebuild.Warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ReadFileBytes(first), ReadFileBytes(second));

    const QDir firstMedia(dir.filePath(QStringLiteral("first.files")));
    const QDir secondMedia(dir.filePath(QStringLiteral("elsewhere/second.files")));
    // The name lists are compared first, so going through the first folder alone covers both. A
    // description without media gives two empty lists and the loop does nothing.
    EXPECT_EQ(firstMedia.entryList(QDir::Files), secondMedia.entryList(QDir::Files));
    for (const QString &name : firstMedia.entryList(QDir::Files))
        EXPECT_EQ(ReadFileBytes(firstMedia.filePath(name)), ReadFileBytes(secondMedia.filePath(name))) << name.toStdString();
}

// Loads the built file the way a program would use it. The recorder is created after the build, so
// the count at the end covers the loader's warnings only.
TEST_P(TestJsonDemo, LoadsAsAUsableTestWithQuestionsToAsk)
{
    const QString out = dir.filePath(QStringLiteral("demo.test"));
    ASSERT_TRUE(BuildTestFile(GetParam(), out).Ok);
    TUiHooksRecorder hooks;
    TTest test;
    ASSERT_TRUE(test.LoadFromFile(out));
    EXPECT_TRUE(test.IsValid);
    EXPECT_GT(test.TestQuestionCount, 0);
    EXPECT_GT(test.Questions->Count(), 0);
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);
}

// The file's base name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there and wants each name once, so a new demo description must be named accordingly.
INSTANTIATE_TEST_SUITE_P(Demo, TestJsonDemo, ::testing::ValuesIn(DemoDescriptions()),
                         [](const ::testing::TestParamInfo<QString> &info) {
                             return QFileInfo(info.param).baseName().toStdString();
                         });

// Looks at the demo descriptions together and not one by one: a kind or feature counts when any of
// them has it. Removing or changing a demo can therefore fail here although the remaining demos
// build without trouble.
TEST(TestJsonDemoSet, CoversEveryQuestionKindAndTheRequiredFeatures)
{
    ASSERT_GE(DemoDescriptions().size(), 3);
    // Question kinds are gathered separately for test kinds 1 to 4 and for the rest. Kinds 0 to 11
    // must occur in the first group; kinds 12 to 17 must occur in the second and never in the
    // first.
    QSet<int> evaluatedKinds, otherKinds;
    bool drawnSection = false, timeLimit = false, scoreSystem = false, outcomes = false, picture = false, sound = false;
    for (const QString &file : DemoDescriptions()) {
        const QJsonObject d = ParseObject(ReadFileBytes(file));
        const int testKind = d.value(QStringLiteral("TestKind")).toInt();
        const bool evaluated = testKind >= 1 && testKind <= 4;
        for (int kind : QuestionKinds(d))
            (evaluated ? evaluatedKinds : otherKinds).insert(kind);
        // Compared with an explicit false because toBool() would also give false for a section
        // that has no UseAll at all, and such a section does not count as a drawn one.
        for (const QJsonValue &s : d.value(QStringLiteral("Sections")).toArray())
            drawnSection |= s.toObject().value(QStringLiteral("UseAll")) == QJsonValue(false);
        timeLimit |= d.value(QStringLiteral("HasTimeLimit")).toBool();
        scoreSystem |= d.contains(QStringLiteral("ScoreSystem"));
        outcomes |= d.contains(QStringLiteral("SectionSchemes")) || d.contains(QStringLiteral("Scheme"));
        const QByteArray text = ReadFileBytes(file);
        // These two search the raw text instead of walking the JSON. The quotes are part of the
        // pattern: the first matches the whole key, the second a string that ends in .wav.
        picture |= text.contains("\"Pictures\"");
        sound |= text.contains(".wav\"");
    }
    for (int kind = 0; kind <= 11; ++kind)
        EXPECT_TRUE(evaluatedKinds.contains(kind)) << "kind " << kind;
    for (int kind = 12; kind <= 17; ++kind) {
        EXPECT_TRUE(otherKinds.contains(kind)) << "kind " << kind;
        EXPECT_FALSE(evaluatedKinds.contains(kind)) << "kind " << kind;
    }
    EXPECT_TRUE(drawnSection && timeLimit && scoreSystem && outcomes && picture && sound);
}

// ---- normalisations

struct TNormalisation {
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores
    // only and must be unique within the table.
    const char *Name;
    const char *Json;    // a description (a minimal test plus the case)
    const char *Warning; // a part of the one expected warning
};

class TestJsonNormalisation : public ::testing::TestWithParam<TNormalisation> {};

// Builds each case and expects success with exactly one warning. A case must therefore be normal
// in everything except the one field it is about; a second oddity in its JSON would fail the
// count.
TEST_P(TestJsonNormalisation, IsReportedOnceNamingTheField)
{
    QTemporaryDir dir;
    // Two files share the name pic.png in different folders and differ in content, which the
    // AttachmentRenamed case needs. The bytes need not form a real picture, since the build is
    // expected to succeed with them.
    WriteFileBytes(dir.filePath(QStringLiteral("pic.png")), QByteArray("not really a picture"));
    QDir(dir.path()).mkpath(QStringLiteral("other"));
    WriteFileBytes(dir.filePath(QStringLiteral("other/pic.png")), QByteArray("another picture"));
    const TTestJsonJob job = BuildTestFileFromJson(GetParam().Json, dir.path(), dir.filePath(QStringLiteral("t.test")));
    ASSERT_TRUE(job.Ok) << job.Error.toStdString();
    ASSERT_EQ(job.Warnings.size(), 1) << job.Warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(job.Warnings.first().contains(QString::fromUtf8(GetParam().Warning))) << job.Warnings.first().toStdString();
}

// Most rows hold a value the file form cannot keep as given, often one that depends on a flag: a
// TimeLimit of 30 is dropped while HasTimeLimit is false. In the first row a line break inside a
// text turns into one blank. In the last row the second pic.png comes from another folder, so it
// is stored as pic2.png and the warning names the new name. Escapes such as \r\n stay as typed in
// a raw string and are decoded by the JSON parser.
const TNormalisation kNormalisations[] = {
    {"WrappedLinesJoined", R"({"Purpose": {"Text": "первая\r\nвторая"}})", "«Purpose.Text» записано как \"первая вторая\""},
    {"BarInsideTypeOneLine", R"({"Purpose": {"TextType": 1, "Text": "a|b"}})", "каждый «|» читается как перевод строки"},
    {"SectionDescriptionJoined", R"({"Sections": [{"Description": "a\nb"}]})", "«Sections[0].Description»"},
    {"EmptyItemNameMakesTypeZero", R"({"Splash": {"ItemType": 1, "Caption": "x"}})", "пустое ItemName"},
    {"KeyIndexBelowMinusOne", R"({"Questions": [{"Key": {"KeyKind": 1, "AnswerIndex": -5}}]})", "«Questions[0].Key"},
    {"FlagsOfMaskMatchNotStored",
     R"({"Questions": [{"Kind": 8, "Key": {"KeyKind": 5, "Limit": {"Text": "x", "MatchMode": 1, "CaseSensitive": true}}}]})",
     "«Questions[0].Key.Limit.CaseSensitive» не записывается в файл, пока MatchMode не 0"},
    {"TimeLimitWithoutFlag", R"({"Questions": [{"TimeLimit": 30}]})", "«Questions[0].TimeLimit» не записывается в файл, пока HasTimeLimit ложно"},
    {"TestTimeLimitWithoutFlag", R"({"TimeLimit": "00:10:00"})", "«TimeLimit» не записывается"},
    {"OutcomeEstimationOfAttest", R"({"TestKind": 1, "Scheme": {"SchemeKind": 2, "AnalyseItems": [{"PresCoeff": 0, "IsAttest": true, "ResultEstimation": 4}]}})",
     "«Scheme.AnalyseItems[0].ResultEstimation» не записывается в файл, пока IsAttest истинно"},
    {"SchemeOfAnotherTestKind", R"({"TestKind": 3, "Scheme": {"SchemeKind": 1}})", "«Scheme» не записывается в файл, при TestKind 3"},
    {"UseGlobalFeedbackSettingsTrue", R"({"UseGlobalFeedbackSettings": true})", "«UseGlobalFeedbackSettings» записывается как false"},
    {"TextOutsideWindows1251", R"({"TestName": "日本"})", "вне кодировки Windows-1251"},
    {"AttachmentRenamed",
     R"({"Questions": [{"DataUnits": [{"ItemType": 1, "ItemName": "pic.png"}, {"ItemType": 1, "ItemName": "other/pic.png"}]}]})",
     "«Questions[0].DataUnits[1].ItemName»: файл сохранен под именем «pic2.png»"},
};

INSTANTIATE_TEST_SUITE_P(Writer, TestJsonNormalisation, ::testing::ValuesIn(kNormalisations),
                         [](const ::testing::TestParamInfo<TNormalisation> &info) { return std::string(info.param.Name); });

// ---- refused descriptions

struct TRefusal {
    const char *Name;
    const char *Json;
    const char *Message; // a part of the error
};

class TestJsonRefusal : public ::testing::TestWithParam<TRefusal> {};

// A refused description must give a message that names the problem and must leave no test file
// behind. The description's folder is empty apart from what the build might write, so a named
// medium cannot be found by accident.
TEST_P(TestJsonRefusal, IsRefusedWithAMessageNamingTheProblem)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("t.test"));
    const TTestJsonJob job = BuildTestFileFromJson(GetParam().Json, dir.path(), out);
    EXPECT_FALSE(job.Ok);
    EXPECT_TRUE(job.Error.contains(QString::fromUtf8(GetParam().Message))) << job.Error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

// Messages give the path of the field with indexes from zero: a mistyped key in the second
// question is reported as Questions[1].Key.KeyKnd. Types are not converted, so "10" is no integer,
// 1 is no boolean and 2.5 is no count. Ranges are checked too: a Kind of 256 lies one above the
// limit of 255, February 30 is no date, and KeptIntegers must have exactly 10 items. AnalysisKind
// is refused like a misspelt name.
const TRefusal kRefusals[] = {
    {"NotJson", R"({"TestName": )", "не является правильным JSON"},
    {"NotAnObject", R"([1, 2])", "должно быть объектом JSON"},
    {"UnknownTopField", R"({"TestNmae": "x"})", "поле «TestNmae»: неизвестное поле"},
    {"UnknownNestedField", R"({"Questions": [{}, {"Key": {"KeyKnd": 1}}]})", "поле «Questions[1].Key.KeyKnd»: неизвестное поле"},
    {"DerivedAnalysisKind", R"({"AnalysisKind": 1})", "поле «AnalysisKind»: неизвестное поле"},
    {"StringForInteger", R"({"TestQuestionCount": "10"})", "поле «TestQuestionCount»: ожидается целое число"},
    {"FractionForInteger", R"({"Sections": [{"DrawCount": 2.5}]})", "поле «Sections[0].DrawCount»: ожидается целое число"},
    {"ByteOutOfRange", R"({"Questions": [{"Kind": 256}]})", "поле «Questions[0].Kind»: ожидается целое число от 0 до 255"},
    {"NumberForBoolean", R"({"IsValid": 1})", "поле «IsValid»: ожидается true или false"},
    {"NumberForString", R"({"TestName": 5})", "поле «TestName»: ожидается строка"},
    {"ObjectForArray", R"({"Answers": {}})", "поле «Answers»: ожидается массив"},
    {"BadDate", R"({"Created": "2024-02-30"})", "поле «Created»: ожидается дата"},
    {"WrongKeptArrayLength", R"({"KeptIntegers": [1, 2]})", "поле «KeptIntegers»: ожидается массив из 10 элементов"},
    {"UnsupportedVersion", R"({"Version": 14})", "поле «Version»"},
    {"MissingMedia", R"({"Splash": {"ItemType": 1, "ItemName": "nowhere.png"}})", "поле «Splash.ItemName»: файл"},
    {"MediaOutsideTheFolder", R"({"Splash": {"ItemType": 1, "ItemName": "../x.png"}})", "поле «Splash.ItemName»: имя файла"},
    {"BadBase64", R"({"Instruction": {"TextType": 2, "Data": "@@@"}})", "поле «Instruction.Data»: неправильная строка Base64"},
    {"PictureWithoutBytes", R"({"IntroText": {"Data": {"Html": "", "Pictures": [{"Name": "a"}]}}})", "поле «IntroText.Data.Pictures[0]»"},
};

// The label of each generated test is the row's Name, which keeps a failing refusal easy to find
// in the list.
INSTANTIATE_TEST_SUITE_P(Description, TestJsonRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<TRefusal> &info) { return std::string(info.param.Name); });

// ---- values the form must carry exactly

TEST(TestJsonValues, DatesNumbersAndForeignDocumentsSurviveBuildAndDump)
{
    QTemporaryDir dir;
    // The values are written in exactly the form a dump uses, since the comparison is literal; a
    // field left out here must also be absent from the dump. JSON has no number for NaN, so it is
    // given as a string. The dates cover a moment with milliseconds, a plain number, a date before
    // day zero, which is 1899-12-30, a time without a date and a negative fraction. The Data
    // string stands for the four bytes 0, 1, 2 and 3.
    const QByteArray description = R"({
        "Created": "2024-03-05T07:08:09.123", "Modified": 45000.123456789,
        "KeptFloats": [0.1, -2.5, "NaN", 1e300, 0],
        "KeptDateTimes": ["1899-12-29", "00:00:01", "00:00:00", "00:00:00", -0.25],
        "Instruction": {"TextType": 2, "Text": "свой текст", "Data": "AAECAw=="},
        "Questions": [{"Kind": 8, "Key": {"KeyKind": 5, "Limit": {"Kind": 3, "Condition": 1, "LowValue": 1.5, "HighValue": 2.25}}}]
    })";
    const QString out = dir.filePath(QStringLiteral("v.test"));
    const TTestJsonJob build = BuildTestFileFromJson(description, dir.path(), out);
    ASSERT_TRUE(build.Ok) << build.Error.toStdString();
    EXPECT_TRUE(build.Warnings.isEmpty()) << build.Warnings.join(QLatin1Char('\n')).toStdString();
    QJsonObject dumped = ParseObject(DumpTestFile(out).Output);
    // The dump's own addition, which the description does not have; it would be reported as a
    // difference.
    dumped.remove(QStringLiteral("MediaFolder"));
    EXPECT_EQ(Differences(dumped, ParseObject(description)), QStringList());
}

// ---- the output and the media stay in their folders

// Everything under root, links not followed: path, kind and content (or link target).
QStringList Snapshot(const QString &root)
{
    QStringList out;
    // Hidden and system entries are included so that a leftover work folder or a link whose target
    // does not exist is seen as well. Without the flag for following links the iterator lists a
    // linked folder but does not go into it.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString path = QDir(root).relativeFilePath(info.filePath());
        // The link check has to come first. isDir() looks at the target, so a link to a folder
        // would otherwise be listed as a plain folder, and replacing one by the other would go
        // unnoticed.
        if (info.isSymLink())
            out.append(path + QStringLiteral(" -> ") + info.symLinkTarget());
        else if (info.isDir())
            out.append(path + QStringLiteral("/"));
        else
            out.append(path + QStringLiteral(": ") + QString::fromLatin1(ReadFileBytes(info.filePath()).toHex()));
    }
    // The iterator promises no order, so the lines are sorted to make two snapshots comparable.
    out.sort();
    return out;
}

// Takes the name without its extension, so "geography" gives the path of geography.json in the
// demo folder.
QString DemoDescription(const QString &name) { return QDir(DemoFolder()).filePath(name + QStringLiteral(".json")); }

// The place where the media of geo.test would go is taken by a link to another folder. Clearing
// that place before writing could delete the linked folder's files, so the build must stop before
// it changes anything.
TEST(TestJsonOutput, LinkedMediaFolderOfTheTargetIsLeftWhole)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("victim/sub"));
    QDir(dir.path()).mkpath(QStringLiteral("out"));
    WriteFileBytes(dir.filePath(QStringLiteral("victim/keep.txt")), QByteArray("precious"));
    WriteFileBytes(dir.filePath(QStringLiteral("victim/sub/deep.txt")), QByteArray("also precious"));
    // An assertion, because without the link the build would simply succeed and the test would say
    // nothing about links.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("victim")), dir.filePath(QStringLiteral("out/geo.files"))));
    // Taken from the common parent, so one comparison covers both the linked folder and the output
    // folder.
    const QStringList before = Snapshot(dir.path());

    const TTestJsonJob job = BuildTestFile(DemoDescription(QStringLiteral("geography")), dir.filePath(QStringLiteral("out/geo.test")));
    EXPECT_FALSE(job.Ok);
    EXPECT_TRUE(job.Error.contains(QStringLiteral("символическая ссылка"))) << job.Error.toStdString();
    EXPECT_TRUE(job.Error.contains(QStringLiteral("ничего не изменено"))) << job.Error.toStdString();
    EXPECT_EQ(Snapshot(dir.path()), before); // the linked folder whole, no test, no work folder
}

struct TTargetCase {
    const char *Name;
    std::function<void(const QDir &out, const QString &victim)> Prepare; // out holds geo.test's place
    const char *Message;
};
// GoogleTest calls this to show the parameter; without it the struct would be printed as raw
// bytes. It is found through the namespace of the type, so it has to stay beside the struct.
void PrintTo(const TTargetCase &c, std::ostream *os) { *os << c.Name; }

class TestJsonTarget : public ::testing::TestWithParam<TTargetCase> {};

// Prepares an obstacle at the target and expects the build to stop with two texts in its message:
// the row's own reason and the statement that nothing was changed. The snapshots then prove that
// statement.
TEST_P(TestJsonTarget, StopsTheBuildAndTouchesNothing)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("victim"));
    QDir(dir.path()).mkpath(QStringLiteral("out"));
    WriteFileBytes(dir.filePath(QStringLiteral("victim/keep.txt")), QByteArray("precious"));
    const QDir out(dir.filePath(QStringLiteral("out")));
    GetParam().Prepare(out, dir.filePath(QStringLiteral("victim")));
    // Taken after Prepare, so that the obstacle and any build made by Prepare belong to the
    // expected state.
    const QStringList before = Snapshot(dir.path());

    const TTestJsonJob job = BuildTestFile(DemoDescription(QStringLiteral("geography")), out.filePath(QStringLiteral("geo.test")));
    EXPECT_FALSE(job.Ok);
    EXPECT_TRUE(job.Error.contains(QString::fromUtf8(GetParam().Message))) << job.Error.toStdString();
    EXPECT_TRUE(job.Error.contains(QStringLiteral("сборка остановлена, ничего не изменено"))) << job.Error.toStdString();
    EXPECT_EQ(Snapshot(dir.path()), before);
}

// Makes a media folder that the builder recognises as its own, as the starting point for the rows
// that then disturb it. GoogleTest's assertions need a function returning void, and a failure here
// ends only this helper, not the row that called it.
void BuildGeographyInto(const QDir &out)
{
    const TTestJsonJob job = BuildTestFile(DemoDescription(QStringLiteral("geography")), out.filePath(QStringLiteral("geo.test")));
    ASSERT_TRUE(job.Ok) << job.Error.toStdString();
}

// The rows go from places that were never the builder's to its own folder with something altered
// in it. A link stops the build whether or not its target exists: DanglingLink points to a name
// that is not there. A folder made by someone else stops it even when empty. In the builder's own
// folder one foreign file, folder or link is enough, and the message names it. The last row puts a
// folder where the test file itself should go.
const TTargetCase kTargets[] = {
    {"LinkToAFolder", [](const QDir &out, const QString &victim) { QFile::link(victim, out.filePath(QStringLiteral("geo.files"))); },
     "символическая ссылка"},
    {"DanglingLink", [](const QDir &out, const QString &victim) { QFile::link(victim + QStringLiteral("/none"), out.filePath(QStringLiteral("geo.files"))); },
     "символическая ссылка"},
    {"FileInPlaceOfTheFolder", [](const QDir &out, const QString &) { WriteFileBytes(out.filePath(QStringLiteral("geo.files")), "notes"); },
     "не каталог"},
    {"FolderNotMadeByTheBuilder",
     [](const QDir &out, const QString &) {
         // The file is called globe.png, the name of one of the geography demo's own media, so the
         // row shows that a familiar file name does not make the folder the builder's own.
         out.mkpath(QStringLiteral("geo.files"));
         WriteFileBytes(out.filePath(QStringLiteral("geo.files/globe.png")), "my own picture");
     },
     "создан не этой программой"},
    {"EmptyFolderNotMadeByTheBuilder", [](const QDir &out, const QString &) { out.mkpath(QStringLiteral("geo.files")); },
     "создан не этой программой"},
    {"OwnFolderWithAFileAdded",
     [](const QDir &out, const QString &) {
         // A real build comes first, so the folder is accepted as the builder's and the added
         // notes.txt is the only reason to stop.
         BuildGeographyInto(out);
         WriteFileBytes(out.filePath(QStringLiteral("geo.files/notes.txt")), "mine");
     },
     "«notes.txt», которого эта программа туда не записывала"},
    {"OwnFolderWithAFolderAdded",
     [](const QDir &out, const QString &) {
         // The same start, but with an empty folder added: a subfolder counts as foreign content
         // even when it holds nothing.
         BuildGeographyInto(out);
         out.mkpath(QStringLiteral("geo.files/drafts"));
     },
     "«drafts», которого эта программа туда не записывала"},
    {"OwnFolderWithALinkInside",
     [](const QDir &out, const QString &victim) {
         // The link inside leads to the victim folder. Removing the media folder with the link
         // followed would empty that folder, so the snapshot has to find keep.txt unchanged.
         BuildGeographyInto(out);
         QFile::link(victim, out.filePath(QStringLiteral("geo.files/more")));
     },
     "символическая ссылка «more»"},
    {"OwnMediaReplacedByALink",
     [](const QDir &out, const QString &victim) {
         BuildGeographyInto(out);
         // The medium is removed first because QFile::link does not replace an existing file. The
         // name stays a known one while the entry behind it is now a link.
         QFile::remove(out.filePath(QStringLiteral("geo.files/globe.png")));
         QFile::link(victim + QStringLiteral("/keep.txt"), out.filePath(QStringLiteral("geo.files/globe.png")));
     },
     "символическая ссылка «globe.png»"},
    {"FolderInPlaceOfTheTest", [](const QDir &out, const QString &) { out.mkpath(QStringLiteral("geo.test")); },
     "на месте файла теста"},
};

INSTANTIATE_TEST_SUITE_P(Builder, TestJsonTarget, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<TTargetCase> &info) { return std::string(info.param.Name); });

// Rebuilds the same test with other media and finally with none. The media folder must match the
// latest description each time, so a.png has to go when b.png comes, while the source pictures and
// beside.txt in the parent folder stay.
TEST(TestJsonOutput, RebuildReplacesOnlyItsOwnMediaFolder)
{
    QTemporaryDir dir;
    WriteFileBytes(dir.filePath(QStringLiteral("a.png")), "picture a");
    WriteFileBytes(dir.filePath(QStringLiteral("b.png")), "picture b");
    WriteFileBytes(dir.filePath(QStringLiteral("beside.txt")), "left alone");
    const QString out = dir.filePath(QStringLiteral("t.test"));
    const QByteArray withA = R"({"Splash": {"ItemType": 1, "ItemName": "a.png"}})";
    const QByteArray withB = R"({"Splash": {"ItemType": 1, "ItemName": "b.png"}})";

    ASSERT_TRUE(BuildTestFileFromJson(withA, dir.path(), out).Ok);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("t.files"))).entryList(QDir::Files), QStringList{QStringLiteral("a.png")});
    const TTestJsonJob second = BuildTestFileFromJson(withB, dir.path(), out);
    ASSERT_TRUE(second.Ok) << second.Error.toStdString();
    // The exact list shows both that b.png was added and that a.png did not remain from the first
    // build.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("t.files"))).entryList(QDir::Files), QStringList{QStringLiteral("b.png")});
    EXPECT_EQ(ReadFileBytes(dir.filePath(QStringLiteral("t.files/b.png"))), QByteArray("picture b"));
    // A test named like the builder's own work names rebuilds the same way.
    const QString previous = dir.filePath(QStringLiteral("previous.test"));
    ASSERT_TRUE(BuildTestFileFromJson(withA, dir.path(), previous).Ok);
    ASSERT_TRUE(BuildTestFileFromJson(withB, dir.path(), previous).Ok);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("previous.files"))).entryList(QDir::Files), QStringList{QStringLiteral("b.png")});
    // An empty description has no media, so the rebuild must remove the folder altogether and not
    // leave it empty.
    ASSERT_TRUE(BuildTestFileFromJson("{}", dir.path(), previous).Ok);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("previous.files"))));
    // Removed by hand, so that the full listing at the end holds only the sources and t.test.
    QFile::remove(previous);
    // Without media the old folder goes; nothing else in the folder is touched.
    ASSERT_TRUE(BuildTestFileFromJson("{}", dir.path(), out).Ok);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("t.files"))));
    // Hidden entries are listed too, so a work folder left behind by one of the builds above would
    // fail the comparison.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("beside.txt"), QStringLiteral("t.test")}));
}

struct TMediaCase {
    const char *Name;
    const char *Json;
    const char *Message; // empty: the build succeeds
};
// Shows the case by its name in failure output instead of as raw bytes.
void PrintTo(const TMediaCase &c, std::ostream *os) { *os << c.Name; }

class TestJsonMedia : public ::testing::TestWithParam<TMediaCase> {};

// desc/ is the description's folder; outside/ lies beside it.
TEST_P(TestJsonMedia, ComeOnlyFromInsideTheDescriptionsFolder)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    // The description may use what lies in desc. Each row finds the same tree, so a row differs
    // from the others only in the path its JSON takes.
    root.mkpath(QStringLiteral("desc/media"));
    root.mkpath(QStringLiteral("outside/page.files"));
    WriteFileBytes(root.filePath(QStringLiteral("outside/secret.png")), "secret");
    WriteFileBytes(root.filePath(QStringLiteral("outside/page.files/private.txt")), "private");
    WriteFileBytes(root.filePath(QStringLiteral("desc/media/pic.png")), "picture");
    WriteFileBytes(root.filePath(QStringLiteral("desc/media/page.html")), "<p>page</p>");
    // The first of four links. Three lead out of desc: a folder, a single file, and page.files,
    // the folder that goes with page.html. The fourth, inner.png, points to a file inside desc and
    // must stay usable.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("outside")), root.filePath(QStringLiteral("desc/out-link"))));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("outside/secret.png")), root.filePath(QStringLiteral("desc/media/leak.png"))));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("outside/page.files")), root.filePath(QStringLiteral("desc/media/page.files"))));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("desc/media/pic.png")), root.filePath(QStringLiteral("desc/inner.png"))));
    // The output goes outside desc into a folder of its own, so the check for leftovers can ask
    // for an entirely empty folder.
    root.mkpath(QStringLiteral("built"));
    const QString out = root.filePath(QStringLiteral("built/t.test"));

    const TTestJsonJob job = BuildTestFileFromJson(GetParam().Json, root.filePath(QStringLiteral("desc")), out);
    const QString expected = QString::fromUtf8(GetParam().Message);
    // Rows without a message are the permitted ones; they end here, since the checks below apply
    // to a refusal.
    if (expected.isEmpty()) {
        ASSERT_TRUE(job.Ok) << job.Error.toStdString();
        return;
    }
    EXPECT_FALSE(job.Ok);
    EXPECT_TRUE(job.Error.contains(expected)) << job.Error.toStdString();
    // A refusal must leave neither a test, nor media, nor a hidden work folder.
    EXPECT_EQ(QDir(root.filePath(QStringLiteral("built"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// What counts is where a path finally leads and not how it is written. Steps upwards, an absolute
// folder and a link to a folder are reported on MediaFolder; a linked file is reported on the
// field that names it. For page.html the field itself is inside, but its companion folder leads
// out, and that alone refuses the build. The last two rows must succeed: a plain subfolder, and a
// link whose target stays inside.
const TMediaCase kMedia[] = {
    {"UpTwoFolders", R"({"MediaFolder": "../..", "Splash": {"ItemType": 1, "ItemName": "secret.png"}})",
     "поле «MediaFolder»: каталог «../..» лежит вне каталога описания"},
    {"SystemFolder", R"({"MediaFolder": "/etc", "Splash": {"ItemType": 1, "ItemName": "passwd"}})",
     "поле «MediaFolder»: каталог «/etc» лежит вне каталога описания"},
    {"UpIntoTheNeighbour", R"({"MediaFolder": "../outside", "Splash": {"ItemType": 1, "ItemName": "secret.png"}})",
     "поле «MediaFolder»"},
    {"LinkedFolderLeadingOut", R"({"MediaFolder": "out-link", "Splash": {"ItemType": 1, "ItemName": "secret.png"}})",
     "поле «MediaFolder»: каталог «out-link» лежит вне каталога описания"},
    {"LinkedFileLeadingOut", R"({"MediaFolder": "media", "Splash": {"ItemType": 1, "ItemName": "leak.png"}})",
     "поле «Splash.ItemName»: «"},
    {"LinkedPictureLeadingOut", R"({"IntroText": {"Data": {"Html": "", "Pictures": [{"File": "media/leak.png"}]}}})",
     "поле «IntroText.Data.Pictures[0].File»: «"},
    {"CompanionFolderLeadingOut", R"({"Questions": [{"DataUnits": [{"ItemType": 7, "ItemName": "media/page.html"}]}]})",
     "page.files» ведет за пределы каталога описания"},
    {"InsideFolder", R"({"MediaFolder": "media", "Splash": {"ItemType": 1, "ItemName": "pic.png"}})", ""},
    {"LinkStayingInside", R"({"Splash": {"ItemType": 1, "ItemName": "inner.png"}})", ""},
};

INSTANTIATE_TEST_SUITE_P(Builder, TestJsonMedia, ::testing::ValuesIn(kMedia),
                         [](const ::testing::TestParamInfo<TMediaCase> &info) { return std::string(info.param.Name); });

// ---- a test that does not fit together: one warning naming the field

enum class TBase { Knowledge, Sectioned, Survey };

// One misfit laid over a base that fits together by itself, so the single expected warning can
// come only from the fields in Json.
struct TFitCase {
    const char *Name;
    TBase Base;
    const char *Json;    // fields put over the base description
    const char *Warning; // a part of the one expected warning
};
void PrintTo(const TFitCase &c, std::ostream *os) { *os << c.Name; }

// A knowledge test with three answers (the case gives the questions); a sectioned
// psychological test whose two sections each score one two-option question; a survey.
QJsonObject BaseDescription(TBase base)
{
    const char *text = nullptr;
    switch (base) {
    case TBase::Knowledge:
        // Three answers give the indexes 0 to 2, which is the range quoted in the warnings about
        // AnswerList. There are no questions here, as each case brings its own.
        text = R"({"TestKind": 3, "Answers": [{"Text": "а"}, {"Text": "б"}, {"Text": "в"}]})";
        break;
    case TBase::Sectioned:
        // Each section asks one question and each scheme gives 0 or 1 point, which the outcome
        // with IntervalMax 1 covers completely. QuestionIndex is a position within the section:
        // the second section holds question 1, but its scheme refers to it as 0. Over both
        // sections the sum runs from 0 to 2, the range quoted in the case of the hidden final
        // analysis.
        text = R"({"TestKind": 2, "Answers": [{"Text": "да"}, {"Text": "нет"}],
                   "Questions": [{"Kind": 1, "AnswerList": "0;1"}, {"Kind": 1, "AnswerList": "0;1"}],
                   "Sections": [{"QuestionList": "0"}, {"QuestionList": "1"}],
                   "SectionSchemes": [
                       {"SchemeKind": 1, "SubItems": [{"QuestionIndex": 0, "AnswerIndex": 0, "Weight": 1}], "AnalyseItems": [{"IntervalMax": 1}]},
                       {"SchemeKind": 1, "SubItems": [{"QuestionIndex": 0, "AnswerIndex": 0, "Weight": 1}], "AnalyseItems": [{"IntervalMax": 1}]}]})";
        break;
    case TBase::Survey:
        text = R"({"TestKind": 5, "Questions": [{"Kind": 13}, {"Kind": 11}]})";
        break;
    }
    return QJsonDocument::fromJson(text).object();
}

class TestJsonFit : public ::testing::TestWithParam<TFitCase> {};

// Lays the case over its base, builds the result and expects success with exactly one warning. A
// misfit is no reason to refuse a description, so the file is still built.
TEST_P(TestJsonFit, IsWarnedOnceNamingTheField)
{
    QJsonObject description = BaseDescription(GetParam().Base);
    const QJsonObject over = QJsonDocument::fromJson(GetParam().Json).object();
    // A typing error in a row's JSON would give an empty object and leave the plain base; stopping
    // here names the row's text instead of reporting a missing warning.
    ASSERT_FALSE(over.isEmpty()) << GetParam().Json;
    // Replaces whole fields at the top level without merging: a case that gives one section drops
    // both sections of the base, and one that gives SectionSchemes must write out each scheme it
    // still wants.
    for (auto it = over.begin(); it != over.end(); ++it)
        description.insert(it.key(), it.value());
    QTemporaryDir dir;
    const TTestJsonJob job = BuildTestFileFromJson(QJsonDocument(description).toJson(), dir.path(), dir.filePath(QStringLiteral("t.test")));
    ASSERT_TRUE(job.Ok) << job.Error.toStdString();
    ASSERT_EQ(job.Warnings.size(), 1) << job.Warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(job.Warnings.first().contains(QString::fromUtf8(GetParam().Warning))) << job.Warnings.first().toStdString();
}

// Guards the assumption behind the table below: a warning from a base alone would add itself to
// each case built on it. The two steps are called directly, without writing a file, and share one
// list, so remarks from reading the JSON and from the check are both caught.
TEST(TestJsonFitBases, FitTogether)
{
    for (TBase base : {TBase::Knowledge, TBase::Sectioned, TBase::Survey}) {
        QStringList warnings;
        TTest test;
        TestFromJson(BaseDescription(base), test, QDir::tempPath(), warnings);
        CheckTestFits(test, warnings);
        // The number of the base is printed on failure: 0 for Knowledge, 1 for Sectioned, 2 for
        // Survey.
        EXPECT_EQ(warnings, QStringList()) << int(base);
    }
}

TEST(TestJsonFitBases, ADrawCountsTheQuestionsAlreadyAsked)
{
    // Question 0 is asked by the first section, so the draw of two from 0;1;2 adds one.
    QJsonObject description = BaseDescription(TBase::Knowledge);
    // The first section asks question 0. The second wants two out of three, already has question 0
    // and takes one more, so the session asks 1 + 1 = 2, as TestQuestionCount says. Adding up the
    // sections without regard to the overlap would give 3 and a false warning.
    const QJsonObject over = QJsonDocument::fromJson(R"({"TestQuestionCount": 2,
        "Questions": [{"Kind": 11}, {"Kind": 11}, {"Kind": 11}],
        "Sections": [{"QuestionList": "0"}, {"QuestionList": "0;1;2", "UseAll": false, "DrawCount": 2}]})").object();
    for (auto it = over.begin(); it != over.end(); ++it)
        description.insert(it.key(), it.value());
    QStringList warnings;
    TTest test;
    TestFromJson(description, test, QDir::tempPath(), warnings);
    // Has to follow TestFromJson, which fills the test that is checked here, and adds to the same
    // list.
    CheckTestFits(test, warnings);
    EXPECT_EQ(warnings, QStringList());
}

// Option, key and place numbers count from zero within the question: with AnswerList "0;1" a key
// of 2 is outside. Score ranges are worked out in full: weights 2 and 1 can give 0, 1, 2 or 3
// points, and outcomes for 0 to 1 and for 3 leave 2 uncovered. Ratings are tried from the first
// on, so an outcome with PresCoeff 0 hides those after it, and a lowest PresCoeff of 0.5 leaves
// results under 50 % without one. The first analysis covering 0 to 5 hides the second.
const TFitCase kFits[] = {
    // options and keys
    {"OptionOutOfRange", TBase::Knowledge, R"({"Questions": [{"Kind": 1, "AnswerList": "0;5", "Key": {"KeyKind": 1, "AnswerIndex": 0}}]})",
     "поле «Questions[0].AnswerList»: «5» — не номера ответов теста (номера ответов: от 0 до 2)"},
    {"OptionNotANumber", TBase::Knowledge, R"({"Questions": [{"Kind": 1, "AnswerList": "0;x", "Key": {"KeyKind": 1, "AnswerIndex": 0}}]})",
     "поле «Questions[0].AnswerList»: «x» — не номера ответов теста"},
    {"LeftItemOutOfRange", TBase::Knowledge,
     R"({"Questions": [{"Kind": 7, "LeftItems": "0;3", "AnswerList": "1", "Key": {"KeyKind": 4, "Pairs": [{"Value1": 0, "Value2": 0}]}}]})",
     "поле «Questions[0].LeftItems»: «3» — не номера ответов теста"},
    {"KeyOptionOutOfRange", TBase::Knowledge, R"({"Questions": [{"Kind": 1, "AnswerList": "0;1", "Key": {"KeyKind": 1, "AnswerIndex": 2}}]})",
     "поле «Questions[0].Key.AnswerIndex»: вариант 2 вне вариантов вопроса (от 0 до 1)"},
    {"KeyOfNoOption", TBase::Knowledge, R"({"Questions": [{"Kind": 1, "AnswerList": "0;1", "Key": {"KeyKind": 1, "AnswerIndex": -1}}]})",
     "поле «Questions[0].Key.AnswerIndex»: вариант -1 вне вариантов вопроса"},
    {"SeveralChoicesKeyOutOfRange", TBase::Knowledge,
     R"({"Questions": [{"Kind": 5, "AnswerList": "0;1;2", "Key": {"KeyKind": 2, "Pairs": [{"Value1": 0}, {"Value1": 3}]}}]})",
     "поле «Questions[0].Key.Pairs[1].Value1»: вариант 3 вне вариантов вопроса (от 0 до 2)"},
    {"OrderKeyIncomplete", TBase::Knowledge,
     R"({"Questions": [{"Kind": 6, "AnswerList": "0;1;2", "Key": {"KeyKind": 3, "Pairs": [{"Value1": 0, "Value2": 1}, {"Value1": 1, "Value2": 0}]}}]})",
     "поле «Questions[0].Key.Pairs»: ключ порядка должен задать каждому из 3 вариантов свое место"},
    {"OrderKeyPlaceOutOfRange", TBase::Knowledge,
     R"({"Questions": [{"Kind": 6, "AnswerList": "0;1", "Key": {"KeyKind": 3, "Pairs": [{"Value1": 0, "Value2": 0}, {"Value1": 1, "Value2": 2}]}}]})",
     "поле «Questions[0].Key.Pairs[1].Value2»: место 2 вне мест вариантов (от 0 до 1)"},
    {"MatchingKeyLeftOutOfRange", TBase::Knowledge,
     R"({"Questions": [{"Kind": 7, "LeftItems": "0", "AnswerList": "1;2", "Key": {"KeyKind": 4, "Pairs": [{"Value1": 1, "Value2": 0}]}}]})",
     "поле «Questions[0].Key.Pairs[0].Value1»: элемент 1 вне левого столбца (0)"},
    {"MatchingWithoutLeftItems", TBase::Knowledge,
     R"({"Questions": [{"Kind": 7, "AnswerList": "1;2", "Key": {"KeyKind": 4}}]})",
     "поле «Questions[0].LeftItems»: у вопроса на соответствие нет левого столбца"},
    // key kind against question kind
    {"PairsKeyOnSingleChoice", TBase::Knowledge, R"({"Questions": [{"Kind": 1, "AnswerList": "0;1", "Key": {"KeyKind": 2, "Pairs": [{"Value1": 0}]}}]})",
     "поле «Questions[0].Key.KeyKind»: ключ вида 2 не подходит к вопросу вида 1: нужен KeyKind 1"},
    {"OneCriterionKeyOnTypedWords", TBase::Knowledge, R"({"Questions": [{"Kind": 9, "Key": {"KeyKind": 5, "Limit": {"Text": "Волга"}}}]})",
     "поле «Questions[0].Key.KeyKind»: ключ вида 5 не подходит к вопросу вида 9: нужен KeyKind от 12 до 18"},
    {"NoKeyInAKnowledgeTest", TBase::Knowledge, R"({"Questions": [{"Kind": 4, "AnswerList": "0;1"}]})",
     "поле «Questions[0].Key.KeyKind»: у вопроса вида 4 нет ключа"},
    {"KeyOnAnEssay", TBase::Knowledge, R"({"Questions": [{"Kind": 11, "Key": {"KeyKind": 1, "AnswerIndex": 0}}]})",
     "поле «Questions[0].Key.KeyKind»: у вопроса вида 11 ключ не используется"},
    {"CriterionWithoutText", TBase::Knowledge, R"({"Questions": [{"Kind": 8, "Key": {"KeyKind": 5, "Limit": {"Text": ""}}}]})",
     "поле «Questions[0].Key.Limit»: критерий без текста"},
    {"NoCriteria", TBase::Knowledge, R"({"Questions": [{"Kind": 10, "Key": {"KeyKind": 12}}]})",
     "поле «Questions[0].Key.Limits»: нет ни одного критерия"},
    {"UnscoredChoiceInAKnowledgeTest", TBase::Knowledge, R"({"Questions": [{"AnswerList": "0;1", "Key": {"KeyKind": 1, "AnswerIndex": 0}}]})",
     "поле «Questions[0].Kind»: у вопроса вида 0 нет правила оценки"},
    {"UnscoredPageInTheMaximum", TBase::Knowledge, R"({"Questions": [{"Kind": 13}]})",
     "поле «Questions[0].Kind»: вопрос вида 13 не оценивается, но при ss_ScoreSystemType 1 входит в максимум баллов"},
    // sections and selection
    {"SectionListsNoQuestion", TBase::Knowledge,
     R"({"Questions": [{"Kind": 11}], "Sections": [{"QuestionList": "0;3;-1"}]})",
     "поле «Sections[0].QuestionList»: «3», «-1» — не номера вопросов (номера вопросов: 0)"},
    {"QuestionInNoSection", TBase::Knowledge,
     R"({"TestQuestionCount": 1, "Questions": [{"Kind": 11}, {"Kind": 11}, {"Kind": 11}], "Sections": [{"QuestionList": "0;1", "UseAll": false, "DrawCount": 1}]})",
     "поле «Questions[2]»: вопрос не входит ни в один раздел и поэтому не задается"},
    {"QuestionCountOfAnotherSession", TBase::Knowledge,
     R"({"TestQuestionCount": 2, "Questions": [{"Kind": 11}, {"Kind": 11}], "Sections": [{"QuestionList": "0;1", "UseAll": false, "DrawCount": 1}]})",
     "поле «TestQuestionCount»: указано 2, а сеанс задает вопросов: 1"},
    {"NoQuestionCountWithADraw", TBase::Knowledge,
     R"({"Questions": [{"Kind": 11}, {"Kind": 11}], "Sections": [{"QuestionList": "0;1", "UseAll": false, "DrawCount": 1}]})",
     "поле «TestQuestionCount»: при 0 вопросы по разделам не выбираются"},
    // schemes against sections, outcomes
    {"FewerSchemesThanSections", TBase::Sectioned,
     R"({"SectionSchemes": [{"SchemeKind": 1, "SubItems": [{"QuestionIndex": 0, "AnswerIndex": 0, "Weight": 1}], "AnalyseItems": [{"IntervalMax": 1}]}]})",
     "поле «SectionSchemes»: схем 1, а разделов 2: каждому разделу нужна своя схема"},
    {"MoreSchemesThanSections", TBase::Sectioned, R"({"Sections": [{"QuestionList": "0;1"}]})",
     "поле «SectionSchemes»: схем 2, а разделов 1: лишние схемы не используются"},
    {"SectionSchemeOfKindZero", TBase::Sectioned,
     R"({"SectionSchemes": [{"SchemeKind": 1, "SubItems": [{"QuestionIndex": 0, "AnswerIndex": 0, "Weight": 1}], "AnalyseItems": [{"IntervalMax": 1}]}, {"SchemeKind": 0}]})",
     "поле «SectionSchemes[1].SchemeKind»: схема вида 0 ничего не оценивает"},
    {"SchemeWithoutOutcomes", TBase::Knowledge,
     R"({"TestKind": 1, "Questions": [{"Kind": 1, "AnswerList": "0;1"}], "Scheme": {"SchemeKind": 2}})",
     "поле «Scheme.AnalyseItems»: нет ни одного исхода: результат не определяется"},
    {"SchemeLeavesPointsWithoutOutcome", TBase::Knowledge,
     R"({"TestKind": 1, "Questions": [{"Kind": 1, "AnswerList": "0;1"}, {"Kind": 1, "AnswerList": "0;1"}], "Scheme": {"SchemeKind": 1,
         "SubItems": [{"QuestionIndex": 0, "AnswerIndex": 0, "Weight": 2}, {"QuestionIndex": 1, "AnswerIndex": 1, "Weight": 1}],
         "AnalyseItems": [{"IntervalMax": 1}, {"IntervalMin": 3, "IntervalMax": 3}]}})",
     "поле «Scheme.AnalyseItems»: баллы схемы лежат от 0 до 3, но для баллов 2 нет исхода"},
    {"SubItemOfNoPosition", TBase::Sectioned,
     R"({"SectionSchemes": [{"SchemeKind": 1, "SubItems": [{"QuestionIndex": 0, "AnswerIndex": 0, "Weight": 1}], "AnalyseItems": [{"IntervalMax": 1}]},
         {"SchemeKind": 1, "SubItems": [{"QuestionIndex": 0, "AnswerIndex": 0, "Weight": 1}, {"QuestionIndex": 1, "AnswerIndex": 0, "Weight": 1}], "AnalyseItems": [{"IntervalMax": 1}]}]})",
     "поле «SectionSchemes[1].SubItems[1].QuestionIndex»: позиция 1 вне оцениваемых вопросов (0)"},
    {"SubItemOfNoOption", TBase::Sectioned,
     R"({"SectionSchemes": [{"SchemeKind": 1, "SubItems": [{"QuestionIndex": 0, "AnswerIndex": 0, "Weight": 1}], "AnalyseItems": [{"IntervalMax": 1}]},
         {"SchemeKind": 1, "SubItems": [{"QuestionIndex": 0, "AnswerIndex": 0, "Weight": 1}, {"QuestionIndex": 0, "AnswerIndex": 2, "Weight": 1}], "AnalyseItems": [{"IntervalMax": 1}]}]})",
     "поле «SectionSchemes[1].SubItems[1].AnswerIndex»: вариант 2 вне вариантов вопроса (-1 или от 0 до 1)"},
    {"RatingWithoutOutcomes", TBase::Knowledge, R"({"Questions": [{"Kind": 11}], "ScoreSystem": {"pa_UsePercentRating": false}})",
     "поле «ScoreSystem.pa_AnalyseItems»: при pa_UsePercentRating false результат — исход, а исходов нет"},
    {"OutcomesWorstFirst", TBase::Knowledge,
     R"({"Questions": [{"Kind": 11}], "ScoreSystem": {"pa_UsePercentRating": false, "pa_AnalyseItems": [{"PresCoeff": 0}, {"PresCoeff": 0.9}]}})",
     "поле «ScoreSystem.pa_AnalyseItems[1].PresCoeff»: исход не выбирается никогда: исход 0 с PresCoeff 0"},
    {"NoOutcomeForALowResult", TBase::Knowledge,
     R"({"Questions": [{"Kind": 11}], "ScoreSystem": {"pa_UsePercentRating": false, "pa_AnalyseItems": [{"PresCoeff": 0.9}, {"PresCoeff": 0.5}]}})",
     "поле «ScoreSystem.pa_AnalyseItems»: нет исхода для любого результата (PresCoeff 0 без ограничений по полу и возрасту): сеанс, набравший меньше 50 % баллов"},
    {"FloorOutcomeForOneSexOnly", TBase::Knowledge,
     R"({"Questions": [{"Kind": 11}], "ScoreSystem": {"pa_UsePercentRating": false, "pa_AnalyseItems": [{"PresCoeff": 0.5}, {"PresCoeff": 0, "IsSexLimit": true, "Sex": 1}]}})",
     "сеанс, набравший меньше 50 % баллов, остается без результата"},
    {"ProfileModeIgnoresFinalAnalyses", TBase::Sectioned, R"({"ProfileMode": 1, "FinalAnalyses": [{"IntervalMax": 2, "IsAttest": true}]})",
     "поле «ProfileMode»: при ProfileMode 1 итоговые анализы (FinalAnalyses) не оцениваются"},
    {"ProfileModeFiveWithoutFinalAnalyses", TBase::Sectioned, R"({"ProfileMode": 5})",
     "поле «ProfileMode»: при ProfileMode 5 без итоговых анализов (FinalAnalyses) результат теста остается пустым"},
    {"FinalAnalysisHiddenByAnEarlierOne", TBase::Sectioned,
     R"({"ProfileMode": 6, "FinalAnalyses": [{"AggregateKind": 1, "IntervalMax": 5, "IsAttest": true},
         {"FinalKind": 1, "CombItems": [{"SectionIndex": 0, "MinValue": 1, "MaxValue": 1}]}]})",
     "поле «FinalAnalyses[1]»: анализ не выбирается никогда: анализ 0 проверяется раньше и подходит любому сеансу (его интервал от 0 до 5 покрывает все возможные значения от 0 до 2)"},
    {"CombinationOfNoSection", TBase::Sectioned,
     R"({"ProfileMode": 6, "FinalAnalyses": [{"FinalKind": 1, "CombItems": [{"SectionIndex": 2, "MaxValue": 1}]}]})",
     "поле «FinalAnalyses[0].CombItems[0].SectionIndex»: раздел 2 вне разделов (от 0 до 1)"},
    // options without effect, branching
    {"BackActionDisabledInASurvey", TBase::Survey, R"({"BackActionDisabled": true})",
     "поле «BackActionDisabled»: действует только в тестах знаний (TestKind 3 и 4), а TestKind 5"},
    {"BackDisabledListWithoutTheFlag", TBase::Knowledge, R"({"Questions": [{"Kind": 11}], "BackDisabledList": "1"})",
     "поле «BackDisabledList»: список действует только при BackActionDisabled"},
    {"TipsInASurvey", TBase::Survey, R"({"Questions": [{"Kind": 11, "Tips": [{"Text": "совет"}]}]})",
     "поле «Questions[0].Tips»: советы показываются только в тестах знаний"},
    {"BranchingTargetOfNoQuestion", TBase::Knowledge,
     R"({"Questions": [{"Kind": 11}], "BranchingOn": true, "BranchingRules": [{"QuestionIndex": 0, "RightTarget": 5}]})",
     "поле «BranchingRules[0].RightTarget»: переход 5 никуда не ведет"},
    {"AdaptiveBranchOfNoSection", TBase::Knowledge,
     R"({"Questions": [{"Kind": 11}], "Sections": [{"QuestionList": "0"}], "BranchingOn": true, "BranchingKind": 1,
         "PreliminaryEstimate": {"Branches": [{"Sections": "0;4"}]}})",
     "поле «PreliminaryEstimate.Branches[0].Sections»: «4» — не номера разделов (0)"},
};

// Takes the test names from the rows, so two rows with the same Name would be rejected when the
// tests are registered.
INSTANTIATE_TEST_SUITE_P(Builder, TestJsonFit, ::testing::ValuesIn(kFits),
                         [](const ::testing::TestParamInfo<TFitCase> &info) { return std::string(info.param.Name); });

// A file that is no test makes the dump fail through Ok and Error, with no exception reaching the
// caller. The text must contain kNotATestMessage, the same constant that the catalogue entry's
// refresh shows as a warning.
TEST(TestJsonValues, DumpOfAForeignFileFails)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.test"));
    WriteFileBytes(file, QByteArray("Norvane tesT and some more bytes to read"));
    const TTestJsonJob dump = DumpTestFile(file);
    EXPECT_FALSE(dump.Ok);
    EXPECT_TRUE(dump.Error.contains(kNotATestMessage)) << dump.Error.toStdString();
}

} // namespace
