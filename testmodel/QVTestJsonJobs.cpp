// The two jobs of quorvina-testfile: building a ".test" file from a description (with a
// report of everything the writers stored otherwise) and dumping a test file as JSON.

#include "testmodel/QVTestJson.h"
#include "testmodel/QVTestJsonInternal.h"

#include "foundation/NVCodec.h"
#include "foundation/NVErrors.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UiHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <filesystem>

namespace quorvina {

using namespace testjson;

namespace {

// =======================================================================================
// What the writers did to the description: the stored form against the given one

QString Shown(const QJsonValue &v)
{
    if (v.isUndefined())
        return QStringLiteral("(значение по умолчанию)");
    QString text;
    if (v.isString())
        text = QLatin1Char('"') + v.toString() + QLatin1Char('"');
    else if (v.isObject())
        text = QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    else if (v.isArray())
        text = QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    else
        text = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    if (text.size() > 80)
        text = text.left(77) + QStringLiteral("...");
    return text;
}

QString Reason(const QString &key, const QJsonValue &given, const QJsonValue &stored)
{
    if (key == QLatin1String("ItemType") || (given.isObject() && given.toObject().contains(QStringLiteral("ItemType"))))
        return QStringLiteral("медиа без файла (пустое ItemName) сохраняется как пустой элемент");
    if (key == QLatin1String("KeyKind") || (given.isObject() && given.toObject().contains(QStringLiteral("KeyKind"))))
        return QStringLiteral("ключ вида 1 с AnswerIndex меньше -1 читается как ключ вида 0");
    if (given.isString()) {
        const QString g = given.toString();
        const QString s = stored.toString();
        if (!IsCp1251Representable(g))
            return QStringLiteral("символы вне кодировки Windows-1251 заменены");
        if (s == JoinWrappedLines(g))
            return QStringLiteral("строки склеены: перевод строки внутри абзаца записывается пробелом, пустые строки пропадают");
        if (s == QString(JoinLinesWithBar(g)).replace(QLatin1Char('|'), QStringLiteral("\r\n")))
            return QStringLiteral("строки текста типа 1 соединяются знаком «|», и каждый «|» читается как перевод строки CR LF");
        if (ToCp1251(g).size() > 255 && g.startsWith(s))
            return QStringLiteral("короткая строка обрезана до 255 байт");
    }
    return QStringLiteral("записывающая процедура сохраняет его иначе");
}

void Diff(const QString &key, const QJsonValue &given, const QJsonValue &stored, const QString &path, QStringList &warnings)
{
    const auto report = [&](const QString &at, const QString &k, const QJsonValue &g, const QJsonValue &s) {
        warnings.append(QStringLiteral("поле «%1» записано как %2 вместо %3: %4").arg(at, Shown(s), Shown(g), Reason(k, g, s)));
    };
    if (key == QLatin1String("ItemName") && given.isString() && stored.isString()) {
        const QString bare = BareName(LocalPath(given.toString()));
        if (stored.toString() != bare)
            warnings.append(QStringLiteral("поле «%1»: файл сохранен под именем «%2»").arg(path, stored.toString()));
        return;
    }
    if (given.isObject() && (stored.isObject() || stored.isUndefined())) {
        const QJsonObject g = given.toObject();
        const QJsonObject s = stored.toObject();
        for (const char *name : {"ItemType", "PlaceType", "KeyKind", "TextType", "SchemeKind", "FinalKind"}) {
            const QString k = QString::fromLatin1(name);
            if (g.value(k) != s.value(k)) {
                report(Sub(path, k), k, g.value(k), s.value(k));
                return;
            }
        }
        QStringList keys = g.keys();
        for (const QString &k : s.keys())
            if (!g.contains(k))
                keys.append(k);
        for (const QString &k : keys)
            Diff(k, g.value(k), s.value(k), Sub(path, k), warnings);
        return;
    }
    if (given.isArray() && (stored.isArray() || stored.isUndefined())) {
        const QJsonArray g = given.toArray();
        const QJsonArray s = stored.toArray();
        for (qsizetype i = 0; i < std::min(g.size(), s.size()); ++i)
            Diff(key, g.at(i), s.at(i), At(path, i), warnings);
        if (g.size() != s.size())
            warnings.append(QStringLiteral("поле «%1»: записано элементов: %2 вместо %3").arg(path).arg(s.size()).arg(g.size()));
        return;
    }
    const bool same = (given.isDouble() && stored.isDouble()) ? SameBits(given.toDouble(), stored.toDouble()) : given == stored;
    if (!same)
        report(path, key, given, stored);
}

// =======================================================================================
// Messages of the stream and of the reader, collected instead of shown

class TCollectingHooks : public IUiHooks {
public:
    TCollectingHooks() : previous_(&UiHooks()) { SetUiHooks(this); }
    ~TCollectingHooks() override { SetUiHooks(previous_ == this ? nullptr : previous_); }
    QStringList Messages;
    void Beep() override {}
    void ShowMessage(TMessageKind, const QString &, const QString &text) override { Messages.append(text); }
    bool AskYesNo(const QString &, const QString &, bool defaultYes) override { return defaultYes; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ProgressBegin(const QString &, int) override {}
    void ProgressStep() override {}
    void ProgressSetPosition(int) override {}
    void ProgressEnd() override {}
    void ProcessMessages() override {}

private:
    IUiHooks *previous_;
};

bool ReplaceFolder(const QString &source, const QString &target)
{
    if (QFileInfo(target).isDir() && !QDir(target).removeRecursively())
        return false;
    if (!QFileInfo(source).isDir())
        return true;
    return QDir().rename(source, target);
}

bool ReplaceFile(const QString &source, const QString &target)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(source.toStdString()), std::filesystem::path(target.toStdString()), error);
    return !error;
}

} // namespace

// =======================================================================================

TTestJsonJob BuildTestFileFromJson(const QByteArray &description, const QString &baseFolder, const QString &outFile)
{
    TTestJsonJob job;
    if (description.size() > kMaxDescriptionSize) {
        job.Error = QStringLiteral("описание теста больше %1 байт").arg(kMaxDescriptionSize);
        return job;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(description, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        job.Error = QStringLiteral("описание теста не является правильным JSON: %1 (смещение %2)")
                        .arg(parseError.errorString())
                        .arg(parseError.offset);
        return job;
    }
    if (!doc.isObject()) {
        job.Error = QStringLiteral("описание теста должно быть объектом JSON");
        return job;
    }

    TTest test;
    try {
        TestFromJson(doc.object(), test, baseFolder, job.Warnings);
    } catch (const ETestJsonError &e) {
        job.Error = e.Message();
        return job;
    }
    // Both forms against one baseline: defaults taken from the clock must not differ.
    TTest baseline;
    MakeBaseline(baseline);
    const QJsonObject given = WriteTest(test, baseline);

    const QFileInfo out(outFile);
    QTemporaryDir work(out.absolutePath() + QStringLiteral("/.quorvina-testfile-XXXXXX"));
    if (!work.isValid()) {
        job.Error = QStringLiteral("не удается создать временный каталог в «%1»").arg(out.absolutePath());
        return job;
    }
    const QString written = work.filePath(out.fileName());
    TTest stored;
    {
        TCollectingHooks hooks;
        try {
            test.SaveToFile(written);
        } catch (const ENVError &e) {
            job.Error = QStringLiteral("не удается записать тест «%1»: %2").arg(outFile, e.Message());
            return job;
        }
        if (!hooks.Messages.isEmpty()) {
            job.Error = QStringLiteral("медиафайлы не сохранены: %1").arg(hooks.Messages.join(QStringLiteral("; ")));
            return job;
        }
        bool loaded = false;
        try {
            loaded = stored.LoadFromFile(written);
        } catch (const ENVError &e) {
            job.Error = QStringLiteral("записанный тест не читается: %1").arg(e.Message());
            return job;
        }
        if (!loaded && !stored.IsBlocked) {
            job.Error = QStringLiteral("записанный тест не читается: %1").arg(hooks.Messages.join(QStringLiteral("; ")));
            return job;
        }
    }
    Diff(QString(), given, WriteTest(stored, baseline), QString(), job.Warnings);

    if (!ReplaceFolder(CompanionFolder(written), CompanionFolder(out.absoluteFilePath()))) {
        job.Error = QStringLiteral("не удается заменить каталог «%1»").arg(CompanionFolder(out.absoluteFilePath()));
        return job;
    }
    if (!ReplaceFile(written, out.absoluteFilePath())) {
        job.Error = QStringLiteral("не удается записать файл «%1»").arg(outFile);
        return job;
    }
    job.Ok = true;
    return job;
}

TTestJsonJob BuildTestFile(const QString &descriptionFile, const QString &outFile)
{
    TTestJsonJob job;
    QFile file(descriptionFile);
    if (!file.open(QIODevice::ReadOnly)) {
        job.Error = QStringLiteral("не удается открыть описание «%1»").arg(descriptionFile);
        return job;
    }
    if (file.size() > kMaxDescriptionSize) {
        job.Error = QStringLiteral("описание теста больше %1 байт").arg(kMaxDescriptionSize);
        return job;
    }
    const QByteArray text = file.read(kMaxDescriptionSize + 1);
    return BuildTestFileFromJson(text, QFileInfo(descriptionFile).absolutePath(), outFile);
}

TTestJsonJob DumpTestFile(const QString &testFile)
{
    TTestJsonJob job;
    if (!QFileInfo(testFile).isFile()) {
        job.Error = QStringLiteral("файл «%1» не найден").arg(testFile);
        return job;
    }
    TTest test;
    {
        TCollectingHooks hooks;
        bool loaded = false;
        try {
            loaded = test.LoadFromFile(testFile);
        } catch (const ENVError &e) {
            job.Error = QStringLiteral("тест «%1» не читается: %2").arg(testFile, e.Message());
            return job;
        }
        if (!loaded && !test.IsBlocked) {
            job.Error = QStringLiteral("тест «%1» не читается: %2").arg(testFile, hooks.Messages.join(QStringLiteral("; ")));
            return job;
        }
        if (!loaded)
            job.Warnings.append(QStringLiteral("тест заблокирован (IsBlocked)"));
    }
    QJsonObject json = TestToJson(test);
    json.insert(QStringLiteral("MediaFolder"), CompanionFolder(QFileInfo(testFile).absoluteFilePath()));
    job.Output = QJsonDocument(json).toJson(QJsonDocument::Indented);
    job.Ok = true;
    return job;
}

} // namespace quorvina
