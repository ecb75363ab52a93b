// Loading a test of 2,000 questions (four options, a tip and a key each; 8,000 answers and
// 20 sections) from its file at coding level 0 (the pass-phrase section), beside a
// QDataStream peer reading the same fields from a file of its own into plain structs, and
// beside reading and deciphering the test file's section without parsing it. Each variant
// runs in its own process.

#include "bench/BenchProcess.h"

#include <benchmark/benchmark.h>

#include "foundation/NVStream.h"
#include "foundation/UiHooks.h"
#include "testmodel/QVTest.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quorvina;

namespace {

// Beyond sizing the generated test, this count is what both load benchmarks compare against to
// tell that a read worked. FillTest spells its 20 sections of 100 questions as literals, so a
// different count needs those numbers changed too.
constexpr int kQuestionCount = 2000;
constexpr double kPeerGoal = 2; // test load / QDataStream peer, at most

// The directory is made on the first call and removed with its contents when the static is
// destroyed at normal exit. The path statics below call this while they are being initialised, so
// the directory is complete before them and outlives them. An abort skips that cleanup.
QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// A knowledge test of 2,000 single-choice questions with four options each, a tip and a
// key, 8,000 answers and 20 sections.
void FillTest(TTest &t)
{
    t.SetTestKind(3);
    t.TestName = QStringLiteral("Проверка скорости загрузки");
    t.UseGlobalScoreSystem = false;
    for (int i = 0; i < kQuestionCount; ++i) {
        TQuestion *q = t.Questions->Add();
        q->Text = QStringLiteral("Вопрос номер %1: какой из вариантов ответа верный?").arg(i + 1);
        q->Kind = 0;
        // The list holds zero-based positions in t.Answers, which works because the inner loop
        // appends this question's four answers in the same pass. Question 0 gets "0;1;2;3",
        // question 1 gets "4;5;6;7", and the last one ends at 7999.
        q->AnswerList = QStringLiteral("%1;%2;%3;%4").arg(4 * i).arg(4 * i + 1).arg(4 * i + 2).arg(4 * i + 3);
        q->Key->KeyKind = 1;
        // Cycles through 0 to 3 so that the keys differ between questions: i = 5 gives 1, i = 7
        // gives 3.
        q->Key->AnswerIndex = i % 4;
        q->Tips->Add()->Text = QStringLiteral("Подсказка к вопросу %1").arg(i + 1);
        for (int a = 0; a < 4; ++a) {
            TAnswer *answer = t.Answers->Add();
            answer->Text = QStringLiteral("Вариант %1 вопроса %2").arg(a + 1).arg(i + 1);
        }
    }
    // The sections split the questions without gap or overlap: s = 0 lists 0 to 99, s = 19 lists
    // 1900 to 1999.
    for (int s = 0; s < 20; ++s) {
        TSection *section = t.Sections->Add();
        section->Name = QStringLiteral("Раздел %1").arg(s + 1);
        QStringList list;
        for (int i = s * 100; i < (s + 1) * 100; ++i)
            list.append(QString::number(i));
        section->QuestionList = list.join(QLatin1Char(';'));
    }
}

// The file is built and saved once per process, inside the static's initialiser, and later calls
// only return the path. Benchmarks fetch it before their timing loop so that filling and saving
// the test is not measured.
const QString &TestFile()
{
    static const QString path = [] {
        const QString p = Dir().filePath(QStringLiteral("bench.test"));
        TTest t;
        FillTest(t);
        t.SaveToFile(p, kCodingPassPhrase);
        return p;
    }();
    return path;
}

// Size of the whole file on disk, prefix included. The first call in a process also writes the
// file, so keep it out of timed code.
qint64 FileBytes() { return QFileInfo(TestFile()).size(); }

// ---- The QDataStream peer: the same fields in plain structs.

struct TPlainText {
    // PlainText fills this struct by position, so the member order here must stay in step with its
    // braces. The same holds for the tip, answer and section structs, which PlainTest fills with
    // braced lists.
    quint8 TextType = 0;
    QString Text;
    QByteArray Data;
    qint32 DataUnits = 0;
};

struct TPlainTip {
    TPlainText Text;
    quint8 TipFlag = 1;
    QString Name;
    double Cost = 1;
};

struct TPlainQuestion {
    TPlainText Text;
    QString Ident;
    quint8 Kind = 0;
    double Weight = 1;
    QString AnswerList;
    bool QuestionFlag = false;
    bool HasTimeLimit = false;
    // Written to the peer's file only when HasTimeLimit is true; otherwise a reader keeps this
    // default of 0.
    qint32 TimeLimit = 0;
    QString LeftItems;
    quint8 KeyKind = 0;
    qint32 KeyAnswerIndex = -1;
    TPlainText Feedback;
    std::vector<TPlainTip> Tips;
    bool HasIntro = false;
};

struct TPlainAnswer {
    TPlainText Text;
    QString Ident;
    quint8 AnswerKind = 1;
    double Value = 0;
};

struct TPlainSection {
    QString Name;
    QString Description;
    QString QuestionList;
    bool UseAll = true;
    qint32 DrawCount = 0;
};

struct TPlainTest {
    bool IsValid = false;
    double Created = 0, Modified = 0;
    quint8 TestKind = 0;
    qint32 TestQuestionCount = 0, TestRating = 0;
    QString TestName, AltName, TID, Category, SubCategory;
    std::vector<TPlainQuestion> Questions;
    std::vector<TPlainAnswer> Answers;
    std::vector<TPlainSection> Sections;
};

// Constness alone picks between the two overloads: a const struct is written, a mutable one is
// read into. WritePlain must therefore go on iterating by const reference, or its calls would turn
// into reads.
void Stream(QDataStream &d, const TPlainText &t) { d << t.TextType << t.Text << t.Data << t.DataUnits; }
void Stream(QDataStream &d, TPlainText &t) { d >> t.TextType >> t.Text >> t.Data >> t.DataUnits; }

TPlainText PlainText(const TNorvaneTextData &t)
{
    // The unit count is set to 0 rather than taken from the source, but it still occupies its four
    // bytes in every text record.
    return {t.TextType, t.Text, t.Data->Data(), 0};
}

// The test's fields as the peer keeps them.
TPlainTest PlainTest(const TTest &t)
{
    TPlainTest p;
    p.IsValid = t.IsValid;
    p.Created = t.Created.Value;
    p.Modified = t.Modified.Value;
    p.TestKind = t.TestKind;
    p.TestQuestionCount = t.TestQuestionCount;
    p.TestRating = t.TestRating;
    p.TestName = t.TestName;
    p.AltName = t.AltName;
    p.TID = t.TID;
    p.Category = t.Category;
    p.SubCategory = t.SubCategory;
    for (int i = 0; i < t.Questions->Count(); ++i) {
        const TQuestion *q = t.Questions->Items(i);
        TPlainQuestion pq;
        pq.Text = PlainText(*q);
        pq.Ident = q->Ident;
        pq.Kind = q->Kind;
        pq.Weight = q->Weight;
        pq.AnswerList = q->AnswerList;
        pq.QuestionFlag = q->QuestionFlag;
        pq.HasTimeLimit = q->HasTimeLimit;
        pq.TimeLimit = q->TimeLimit;
        pq.LeftItems = q->LeftItems;
        pq.KeyKind = q->Key->KeyKind;
        pq.KeyAnswerIndex = q->Key->AnswerIndex;
        pq.Feedback = PlainText(*q->Feedback);
        for (int k = 0; k < q->Tips->Count(); ++k) {
            const TTip *tip = q->Tips->Items(k);
            pq.Tips.push_back({PlainText(*tip), tip->TipFlag, tip->Name, tip->Cost});
        }
        pq.HasIntro = q->HasIntro;
        // The question is moved so that its strings and tip vector are not copied again; pq is
        // declared afresh in each pass, so nothing reads the moved-from value.
        p.Questions.push_back(std::move(pq));
    }
    for (int i = 0; i < t.Answers->Count(); ++i) {
        const TAnswer *a = t.Answers->Items(i);
        p.Answers.push_back({PlainText(*a), a->Ident, a->AnswerKind, a->Value});
    }
    for (int i = 0; i < t.Sections->Count(); ++i) {
        const TSection *s = t.Sections->Items(i);
        p.Sections.push_back({s->Name, s->Description, s->QuestionList, s->UseAll, s->DrawCount});
    }
    return p;
}

void WritePlain(QDataStream &d, const TPlainTest &p)
{
    // No field names or tags are written, so the order of these operators is the whole format. A
    // field added, dropped or moved here needs the same change in ReadPlain.
    d << p.IsValid << p.Created << p.Modified << p.TestKind << p.TestQuestionCount << p.TestRating << p.TestName
      << p.AltName << p.TID << p.Category << p.SubCategory;
    // The cast fixes the count at 32 bits whatever the width of size_t, matching the qint32 that
    // ReadPlain extracts.
    d << qint32(p.Questions.size());
    for (const TPlainQuestion &q : p.Questions) {
        Stream(d, q.Text);
        d << q.Ident << q.Kind << q.Weight << q.AnswerList << q.QuestionFlag << q.HasTimeLimit;
        // The flag has already gone out in the line above, so the reader knows whether a limit
        // follows.
        if (q.HasTimeLimit)
            d << q.TimeLimit;
        d << q.LeftItems << q.KeyKind << q.KeyAnswerIndex;
        Stream(d, q.Feedback);
        d << qint32(q.Tips.size());
        for (const TPlainTip &tip : q.Tips) {
            Stream(d, tip.Text);
            d << tip.TipFlag << tip.Name << tip.Cost;
        }
        d << q.HasIntro;
    }
    d << qint32(p.Answers.size());
    for (const TPlainAnswer &a : p.Answers) {
        Stream(d, a.Text);
        d << a.Ident << a.AnswerKind << a.Value;
    }
    d << qint32(p.Sections.size());
    for (const TPlainSection &s : p.Sections)
        d << s.Name << s.Description << s.QuestionList << s.UseAll << s.DrawCount;
}

void ReadPlain(QDataStream &d, TPlainTest &p)
{
    d >> p.IsValid >> p.Created >> p.Modified >> p.TestKind >> p.TestQuestionCount >> p.TestRating >> p.TestName
        >> p.AltName >> p.TID >> p.Category >> p.SubCategory;
    // One variable serves the three list counts in turn. Stream errors are not checked in this
    // function; the caller has to look at d.status() afterwards.
    qint32 n = 0;
    d >> n;
    // Resizing first creates all elements with their defaults, and the loop then fills them in
    // place, with no temporary per question.
    p.Questions.resize(size_t(n));
    for (TPlainQuestion &q : p.Questions) {
        Stream(d, q.Text);
        d >> q.Ident >> q.Kind >> q.Weight >> q.AnswerList >> q.QuestionFlag >> q.HasTimeLimit;
        if (q.HasTimeLimit)
            d >> q.TimeLimit;
        d >> q.LeftItems >> q.KeyKind >> q.KeyAnswerIndex;
        Stream(d, q.Feedback);
        qint32 tips = 0;
        d >> tips;
        q.Tips.resize(size_t(tips));
        for (TPlainTip &tip : q.Tips) {
            Stream(d, tip.Text);
            d >> tip.TipFlag >> tip.Name >> tip.Cost;
        }
        d >> q.HasIntro;
    }
    d >> n;
    p.Answers.resize(size_t(n));
    for (TPlainAnswer &a : p.Answers) {
        Stream(d, a.Text);
        d >> a.Ident >> a.AnswerKind >> a.Value;
    }
    d >> n;
    p.Sections.resize(size_t(n));
    for (TPlainSection &s : p.Sections)
        d >> s.Name >> s.Description >> s.QuestionList >> s.UseAll >> s.DrawCount;
}

const QString &PeerFile()
{
    static const QString path = [] {
        const QString p = Dir().filePath(QStringLiteral("bench.qds"));
        TTest t;
        FillTest(t);
        // The file is flushed and closed when f is destroyed at the end of the lambda, so it is
        // complete before the path reaches a reader.
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        QDataStream d(&f);
        // Version and byte order are not stored in the file, so the reading benchmark must set the
        // same pair. QDataStream is big-endian by default; leaving out the second call on one side
        // would scramble every multi-byte value.
        d.setVersion(QDataStream::Qt_6_0);
        d.setByteOrder(QDataStream::LittleEndian);
        WritePlain(d, PlainTest(t));
        return p;
    }();
    return path;
}

void BM_TestFile_Load(benchmark::State &state)
{
    const QString &path = TestFile();
    for (auto _ : state) {
        TTest t;
        benchmark::DoNotOptimize(t.LoadFromFile(path));
        benchmark::DoNotOptimize(t.Questions->Count());
        state.PauseTiming(); // freeing the test is not loading it
        if (t.Questions->Count() != kQuestionCount)
            state.SkipWithError("the test did not load");
        // The two large lists are emptied while the clock is stopped. What remains of t, such as
        // its sections, is destroyed at the end of the iteration with the clock running again.
        t.Questions->Clear();
        t.Answers->Clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * FileBytes());
}

void BM_TestFile_QDataStream(benchmark::State &state)
{
    const QString &path = PeerFile();
    for (auto _ : state) {
        TPlainTest p;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            std::abort();
        // Opening the file and reading it in one go are part of the measured time; the stream then
        // works on memory and makes no device call per field.
        const QByteArray bytes = f.readAll();
        QDataStream d(bytes);
        d.setVersion(QDataStream::Qt_6_0);
        d.setByteOrder(QDataStream::LittleEndian);
        ReadPlain(d, p);
        benchmark::DoNotOptimize(p.Questions.data());
        state.PauseTiming(); // freeing the structs is not reading them
        // A short file shows up as a status other than Ok, and the count guards against a stream
        // that reads well but holds a different number of questions.
        if (d.status() != QDataStream::Ok || p.Questions.size() != size_t(kQuestionCount))
            state.SkipWithError("the peer did not read its file");
        // Assigning an empty struct releases the vectors and their strings during the pause,
        // leaving next to nothing for the destructor to do once timing resumes.
        p = TPlainTest();
        state.ResumeTiming();
    }
}

void BM_TestFile_Baseline_ReadDecipher(benchmark::State &state)
{
    const QString &path = TestFile();
    for (auto _ : state) {
        // The stream is opened anew in each iteration, so opening the file counts here as it does
        // in the load being compared.
        TNVFileStream s(path, TOpenMode::OpenRead);
        // The section starts after a fixed-size prefix, which has to be skipped before the section
        // can be opened. The mode passed next must agree with the coding level TestFile saves
        // with.
        s.Seek(kTestFilePrefixSize);
        s.BeginReadSection(smPassPhrase1);
        benchmark::DoNotOptimize(s.SectionBuffer.Data().constData());
        s.EndReadSection();
    }
    state.SetBytesProcessed(state.iterations() * FileBytes());
}

// Each of the five repetitions runs for at least one second. main refers to the benchmarks by name
// in strings, so renaming a function means changing those strings as well.
BENCHMARK(BM_TestFile_Load)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_TestFile_QDataStream)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_TestFile_Baseline_ReadDecipher)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

} // namespace

int main(int argc, char **argv)
{
    // Installed before any test is saved or loaded in this process. Static storage keeps the
    // pointer valid until it is reset at the end of main.
    static TSilentUiHooks hooks;
    SetUiHooks(&hooks);
    benchmark::Initialize(&argc, argv);
    const auto times = quorvina::bench::RunEachInOwnProcess(
        {"BM_TestFile_Load", "BM_TestFile_QDataStream", "BM_TestFile_Baseline_ReadDecipher"});
    // FileBytes makes this process write its own test file if it has not done so yet. The integer
    // division drops the remainder, so 2,047 bytes would show as 1 KiB.
    const std::string label = "test load vs QDataStream peer (" + std::to_string(kQuestionCount) + " questions, "
        + std::to_string(FileBytes() / 1024) + " KiB at level 0)";
    quorvina::bench::PrintFigure(times, label, "BM_TestFile_Load", "loaded", "BM_TestFile_QDataStream",
                                 "QDataStream into structs", kPeerGoal, false);
    // Not a goal of its own: how much of the load is the cipher.
    const auto load = times.find("BM_TestFile_Load");
    const auto cipher = times.find("BM_TestFile_Baseline_ReadDecipher");
    // Either result may be absent from the map; the line is then left out, since the end iterator
    // must not be dereferenced.
    if (load != times.end() && cipher != times.end())
        std::printf("  of which reading and deciphering the section: %s\n",
                    quorvina::bench::FormatMicroseconds(cipher->second).c_str());
    benchmark::Shutdown();
    SetUiHooks(nullptr);
    return 0;
}
