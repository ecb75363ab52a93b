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
#include <QSet>
#include <QTemporaryDir>

#include <filesystem>

namespace quorvina {

using namespace testjson;

namespace {

// =======================================================================================
// What the writers did to the description: the stored form against the given one

QString Shown(const QJsonValue &v)
{
    // WriteTest leaves out fields equal to the baseline, so a missing member stands for the
    // default value and is shown as such.
    if (v.isUndefined())
        return QStringLiteral("(значение по умолчанию)");
    QString text;
    // Strings are put in quotes by hand, without JSON escapes. QJsonDocument holds an object or an
    // array at its top, so a plain number, bool or null is wrapped in a one-element array and the
    // brackets are cut off again: [1.5] becomes 1.5.
    if (v.isString())
        text = QLatin1Char('"') + v.toString() + QLatin1Char('"');
    else if (v.isObject())
        text = QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    else if (v.isArray())
        text = QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    else
        text = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    // Line breaks become visible escapes, which keeps a warning on one line.
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    // The limit includes the dots: a text of 81 characters becomes 77 characters plus "...", 80 in
    // total.
    if (text.size() > 80)
        text = text.left(77) + QStringLiteral("...");
    return text;
}

// Finds the likely cause of a difference by applying the known effects of the writers to the given
// value and comparing with the stored one. The first match wins, so the order of the checks
// decides which text is shown when several would fit.
QString Reason(const QString &key, const QJsonValue &given, const QJsonValue &stored)
{
    // The second half of the condition serves a difference reported for a whole object, where key
    // is the name of the object's own field and the kind has to be looked up inside it. The
    // KeyKind check below works the same way.
    if (key == QLatin1String("ItemType") || (given.isObject() && given.toObject().contains(QStringLiteral("ItemType"))))
        return QStringLiteral("медиа без файла (пустое ItemName) сохраняется как пустой элемент");
    if (key == QLatin1String("KeyKind") || (given.isObject() && given.toObject().contains(QStringLiteral("KeyKind"))))
        return QStringLiteral("ключ вида 1 с AnswerIndex меньше -1 читается как ключ вида 0");
    if (given.isString()) {
        const QString g = given.toString();
        // toString() gives an empty string for a missing value, so text that was dropped
        // completely still goes through the comparisons below.
        const QString s = stored.toString();
        // Tested before the joins, because a replaced character would make their exact comparisons
        // fail and the cause would be lost.
        if (!IsCp1251Representable(g))
            return QStringLiteral("символы вне кодировки Windows-1251 заменены");
        if (s == JoinWrappedLines(g))
            return QStringLiteral("строки склеены: перевод строки внутри абзаца записывается пробелом, пустые строки пропадают");
        // Repeats the round trip of the text: lines joined with bars, then each bar turned into CR
        // LF. A bar typed inside a line therefore also comes back as a line break.
        if (s == QString(JoinLinesWithBar(g)).replace(QLatin1Char('|'), QStringLiteral("\r\n")))
            return QStringLiteral("строки текста типа 1 соединяются знаком «|», и каждый «|» читается как перевод строки CR LF");
        // The limit counts Windows-1251 bytes, not UTF-16 units or UTF-8 bytes. A string of 300
        // such characters stored as its first 255 passes both conditions.
        if (ToCp1251(g).size() > 255 && g.startsWith(s))
            return QStringLiteral("короткая строка обрезана до 255 байт");
    }
    return QStringLiteral("записывающая процедура сохраняет его иначе");
}

// Walks the two forms side by side and appends a warning for what differs: objects field by field,
// arrays index by index, everything else as a single value. path is for the message, while key is
// the bare field name that selects special cases; array elements inherit the key of their array.
// The outermost call passes both empty.
void Diff(const QString &key, const QJsonValue &given, const QJsonValue &stored, const QString &path, QStringList &warnings)
{
    // Takes its own path and key instead of the outer ones, because a difference in kind is
    // reported for a child field while Diff is still at the parent.
    const auto report = [&](const QString &at, const QString &k, const QJsonValue &g, const QJsonValue &s) {
        warnings.append(QStringLiteral("поле «%1» записано как %2 вместо %3: %4").arg(at, Shown(s), Shown(g), Reason(k, g, s)));
    };
    // The stored name is compared with the reduced form of the given path, so losing the folder
    // part is no difference, and a changed name gets its own message. If either side is not a
    // string, the general comparison below applies.
    if (key == QLatin1String("ItemName") && given.isString() && stored.isString()) {
        const QString bare = BareName(LocalPath(given.toString()));
        if (stored.toString() != bare)
            warnings.append(QStringLiteral("поле «%1»: файл сохранен под именем «%2»").arg(path, stored.toString()));
        return;
    }
    // A missing stored object is treated as an empty one, since toObject() of an undefined value
    // is empty. The given fields are then reported one by one with their own paths, not as one
    // long object.
    if (given.isObject() && (stored.isObject() || stored.isUndefined())) {
        const QJsonObject g = given.toObject();
        const QJsonObject s = stored.toObject();
        // These fields select the kind of an object. Once the kind differs, comparing the
        // remaining fields would only add follow-up warnings, so the first such difference is
        // reported and the object is left. A field absent on both sides compares as equal.
        for (const char *name : {"ItemType", "PlaceType", "KeyKind", "TextType", "SchemeKind", "FinalKind"}) {
            const QString k = QString::fromLatin1(name);
            if (g.value(k) != s.value(k)) {
                report(Sub(path, k), k, g.value(k), s.value(k));
                return;
            }
        }
        // The given fields come first, then those found only in the stored form. The latter are
        // compared with an undefined value, so a field that left its default during saving is
        // reported too.
        QStringList keys = g.keys();
        for (const QString &k : s.keys())
            if (!g.contains(k))
                keys.append(k);
        for (const QString &k : keys)
            Diff(k, g.value(k), s.value(k), Sub(path, k), warnings);
        return;
    }
    // Elements are paired by index up to the shorter length, then a difference in count gets one
    // warning. With 3 given and 2 stored, two pairs are compared and the message says 2 instead of
    // 3. An element lost from the middle therefore also shows up as changes in those after it.
    if (given.isArray() && (stored.isArray() || stored.isUndefined())) {
        const QJsonArray g = given.toArray();
        const QJsonArray s = stored.toArray();
        for (qsizetype i = 0; i < std::min(g.size(), s.size()); ++i)
            Diff(key, g.at(i), s.at(i), At(path, i), warnings);
        if (g.size() != s.size())
            warnings.append(QStringLiteral("поле «%1»: записано элементов: %2 вместо %3").arg(path).arg(s.size()).arg(g.size()));
        return;
    }
    // Numbers are compared bit for bit, with no tolerance, so a value that lost precision in the
    // file is reported as well.
    const bool same = (given.isDouble() && stored.isDouble()) ? SameBits(given.toDouble(), stored.toDouble()) : given == stored;
    if (!same)
        report(path, key, given, stored);
}

// =======================================================================================
// Messages of the stream and of the reader, collected instead of shown

class TCollectingHooks : public IUiHooks {
public:
    // Installs itself for the lifetime of the object, so a block scope decides how long messages
    // are collected, early returns and exceptions included. Nested collectors must be destroyed in
    // reverse order to restore the right hooks.
    TCollectingHooks() : previous_(&UiHooks()) { SetUiHooks(this); }
    // Reinstalling this object would leave a pointer to a destroyed one, hence the null in that
    // case.
    ~TCollectingHooks() override { SetUiHooks(previous_ == this ? nullptr : previous_); }
    QStringList Messages;
    void Beep() override {}
    void ShowMessage(TMessageKind, const QString &, const QString &text) override { Messages.append(text); }
    // Questions are answered with their default at once, so a job does not wait for a user.
    bool AskYesNo(const QString &, const QString &, bool defaultYes) override { return defaultYes; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ProgressBegin(const QString &, int) override {}
    void ProgressStep() override {}
    void ProgressSetPosition(int) override {}
    void ProgressEnd() override {}
    void ProcessMessages() override {}

private:
    // Not owned: the earlier hooks must outlive this object.
    IUiHooks *previous_;
};

// =======================================================================================
// Putting the output in place: nothing outside the test file and its own media folder is
// ever removed or written through.
//
// Every media folder the builder makes holds a marker file listing what the builder put
// there. An existing "OUT.files" is replaced only when it is a real folder (not a link)
// with that marker and nothing in it that the marker does not list; anything else stops
// the build before anything is written.

const QString kMarkerName = QStringLiteral(".quorvina-testfile");
// First line of a marker, compared exactly by MayReplaceFolder. Changing it makes the media
// folders of earlier builds count as foreign.
const QByteArray kMarkerTitle = QByteArrayLiteral("quorvina-testfile media folder");
// 4194304 bytes; bounds what MayReplaceFolder reads into memory in one go.
constexpr qint64 kMaxMarkerSize = 4 * 1024 * 1024;

// FsPath and QtPath must stay inverse to each other: names found on disk go through QtPath both
// when the marker is written and when it is checked.
std::filesystem::path FsPath(const QString &path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }
QString QtPath(const std::filesystem::path &path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

enum class TEntry { None, Link, Folder, File, Other };

// What stands at path, the link itself when it is one.
TEntry EntryAt(const QString &path)
{
    std::error_code error;
    // symlink_status does not follow links, so a link to a folder is reported as Link, not Folder,
    // and a dangling link is not mistaken for a free place.
    const std::filesystem::file_status status = std::filesystem::symlink_status(FsPath(path), error);
    switch (status.type()) {
    case std::filesystem::file_type::not_found:
        return TEntry::None;
    case std::filesystem::file_type::symlink:
        return TEntry::Link;
    case std::filesystem::file_type::directory:
        return TEntry::Folder;
    case std::filesystem::file_type::regular:
        return TEntry::File;
    default:
        return error ? TEntry::None : TEntry::Other;
    }
}

// The paths inside a real folder, relative to it, links not followed; false when the
// folder cannot be read through. Links are listed with linkFound set.
bool ListFolder(const QString &folder, QStringList &entries, QString *linkFound = nullptr)
{
    std::error_code error;
    const std::filesystem::path root = FsPath(folder);
    std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::none, error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Stored with forward slashes and without the root, such as "sub/a.png". The marker stays
        // valid after PutInPlace moves the folder to its final place.
        const QString relative = QtPath(it->path().lexically_relative(root).generic_string());
        // Keeps the first link met, so the caller has to pass in an empty string. The link is
        // still added to the entries.
        if (it->is_symlink(error) && linkFound && linkFound->isEmpty())
            *linkFound = relative;
        entries.append(relative);
    }
    // Directory order is unspecified; sorting makes the marker text and the first offending name
    // in a message repeatable.
    entries.sort();
    return !error;
}

// Leaves the marker in a media folder the builder has just made.
bool MarkFolder(const QString &folder)
{
    // The listing is taken before the marker exists, so the marker does not list itself.
    // MayReplaceFolder exempts its name for that reason.
    QStringList entries;
    if (!ListFolder(folder, entries))
        return false;
    QFile marker(folder + QLatin1Char('/') + kMarkerName);
    // NewOnly makes the open fail when a file of this name is already there, for example a media
    // item, instead of overwriting it.
    if (!marker.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // One line for the title, then one per entry, subfolders included: title, "a.png", "sub",
    // "sub/b.png".
    QByteArray text = kMarkerTitle + '\n';
    for (const QString &entry : entries)
        text += entry.toUtf8() + '\n';
    // The byte count and the flush catch a partial write, such as on a full disk. A truncated list
    // would make the next build refuse the folder.
    return marker.write(text) == text.size() && marker.flush();
}

// Whether the build may replace what stands at folder (the target's "OUT.files"); why
// says what is wrong otherwise.
bool MayReplaceFolder(const QString &folder, QString &why)
{
    switch (EntryAt(folder)) {
    case TEntry::None:
        return true;
    case TEntry::Link:
        why = QStringLiteral("«%1» — символическая ссылка").arg(folder);
        return false;
    case TEntry::File:
    case TEntry::Other:
        why = QStringLiteral("«%1» — не каталог").arg(folder);
        return false;
    case TEntry::Folder:
        break;
    }
    const QString foreign = QStringLiteral("каталог «%1» создан не этой программой").arg(folder);
    const QString markerPath = folder + QLatin1Char('/') + kMarkerName;
    QFile marker(markerPath);
    // The order matters: EntryAt rejects a marker that is itself a link, then the size is checked,
    // and only then is the file opened to be read whole.
    if (EntryAt(markerPath) != TEntry::File || QFileInfo(markerPath).size() > kMaxMarkerSize
        || !marker.open(QIODevice::ReadOnly)) {
        why = foreign;
        return false;
    }
    const QList<QByteArray> lines = marker.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != kMarkerTitle) {
        why = foreign;
        return false;
    }
    QSet<QString> listed;
    // Starts at 1 to skip the title. The newline at the end of the marker yields one empty string
    // in the set, which matches no entry.
    for (qsizetype i = 1; i < lines.size(); ++i)
        listed.insert(QString::fromUtf8(lines.at(i)));
    QStringList entries;
    QString link;
    if (!ListFolder(folder, entries, &link)) {
        why = QStringLiteral("каталог «%1» не читается").arg(folder);
        return false;
    }
    // A link is refused even when the marker lists its name, so this comes before the comparison
    // of names.
    if (!link.isEmpty()) {
        why = QStringLiteral("в каталоге «%1» есть символическая ссылка «%2»").arg(folder, link);
        return false;
    }
    // Only extra entries stop the build; a listed file that has been deleted since is no obstacle.
    for (const QString &entry : entries) {
        if (entry != kMarkerName && !listed.contains(entry)) {
            why = QStringLiteral("в каталоге «%1» есть «%2», которого эта программа туда не записывала").arg(folder, entry);
            return false;
        }
    }
    return true;
}

// Works within one file system, which is why the work folder is created beside the target. A file
// already standing at the destination is replaced.
bool Rename(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(FsPath(from), FsPath(to), error);
    return !error;
}

// Refuses a target whose place holds what the build must not replace.
bool CheckTarget(const QString &target, QString &error)
{
    const QString stop = QStringLiteral("; сборка остановлена, ничего не изменено");
    // A folder here would make the final rename fail. An existing file is allowed, because that
    // rename replaces it.
    if (EntryAt(target) == TEntry::Folder) {
        error = QStringLiteral("на месте файла теста «%1» стоит каталог").arg(target) + stop;
        return false;
    }
    QString why;
    if (!MayReplaceFolder(CompanionFolder(target), why)) {
        error = why + stop + QStringLiteral(". Уберите «%1» сами или выберите другое имя файла теста").arg(CompanionFolder(target));
        return false;
    }
    return true;
}

// Moves the written test and its media folder (when it has one) into place; an earlier
// media folder of the target goes into the work folder, which is removed afterwards. On
// failure what was moved is moved back.
bool PutInPlace(const QString &written, const QString &target, const QString &workFolder, QString &error)
{
    // Repeats the check made before saving, since the place may have changed while the test was
    // written and read back.
    if (!CheckTarget(target, error))
        return false;
    const QString targetFiles = CompanionFolder(target);
    const QString writtenFiles = CompanionFolder(written);
    const QString previous = workFolder + QStringLiteral("/previous.files");
    const bool hadFiles = EntryAt(targetFiles) == TEntry::Folder;
    const bool hasFiles = EntryAt(writtenFiles) == TEntry::Folder;
    // The earlier folder has to leave first, as a folder cannot be renamed onto a non-empty one.
    // It goes even when the new test has no media, so that old files do not stay attached to the
    // new test.
    if (hadFiles && !Rename(targetFiles, previous)) {
        error = QStringLiteral("не удается убрать прежний каталог «%1»").arg(targetFiles);
        return false;
    }
    if (hasFiles && !Rename(writtenFiles, targetFiles)) {
        if (hadFiles)
            Rename(previous, targetFiles);
        error = QStringLiteral("не удается записать каталог «%1»").arg(targetFiles);
        return false;
    }
    // Moved last: until this rename succeeds, the earlier test file is untouched and the folder
    // moves can still be undone. The undo runs in reverse order, because the new folder must free
    // the place before the previous one returns to it.
    if (!Rename(written, target)) {
        if (hasFiles)
            Rename(targetFiles, writtenFiles);
        if (hadFiles)
            Rename(previous, targetFiles);
        error = QStringLiteral("не удается записать файл «%1»").arg(target);
        return false;
    }
    return true;
}

} // namespace

// =======================================================================================

TTestJsonJob BuildTestFileFromJson(const QByteArray &description, const QString &baseFolder, const QString &outFile)
{
    // Ok is set only at the very end; each earlier return leaves a text in Error, written here or
    // by CheckTarget and PutInPlace.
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
    // An array is also a valid JSON document, so parsing without an error is not enough.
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
    CheckTestFits(test, job.Warnings);
    // Both forms against one baseline: defaults taken from the clock must not differ.
    TTest baseline;
    MakeBaseline(baseline);
    // The given side is the test as it was read, written out again, not the description itself.
    // Defaults spelled out in the description thus cause no differences. It is taken before
    // saving, so nothing SaveToFile might do to test can affect it.
    const QJsonObject given = WriteTest(test, baseline);

    const QFileInfo out(outFile);
    const QString target = out.absoluteFilePath();
    // Done before the work folder is created, which keeps the promise in the message that nothing
    // was changed.
    if (!CheckTarget(target, job.Error))
        return job;
    // Its destructor removes the folder with all its contents on every return below, including an
    // earlier media folder moved there by PutInPlace.
    QTemporaryDir work(out.absolutePath() + QStringLiteral("/.quorvina-testfile-XXXXXX"));
    if (!work.isValid()) {
        job.Error = QStringLiteral("не удается создать временный каталог в «%1»").arg(out.absolutePath());
        return job;
    }
    // The new test goes into work/new, an earlier media folder of the target into
    // work/previous.files: the two never meet, whatever the test is called.
    if (!QDir(work.path()).mkdir(QStringLiteral("new"))) {
        job.Error = QStringLiteral("не удается создать временный каталог в «%1»").arg(out.absolutePath());
        return job;
    }
    // Keeps the final file name, so the companion folder is also built under its final name:
    // "out.test" gives "new/out.files".
    const QString written = work.filePath(QStringLiteral("new/") + out.fileName());
    TTest stored;
    {
        TCollectingHooks hooks;
        try {
            test.SaveToFile(written);
        } catch (const ENVError &e) {
            job.Error = QStringLiteral("не удается записать тест «%1»: %2").arg(outFile, e.Message());
            return job;
        }
        // A save can return normally and still have reported trouble through the hooks, so a
        // single message is enough to fail the build.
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
        // No messages were pending after the save, so those joined here come from loading. A test
        // that returns false but has IsBlocked set was read and is accepted.
        if (!loaded && !stored.IsBlocked) {
            job.Error = QStringLiteral("записанный тест не читается: %1").arg(hooks.Messages.join(QStringLiteral("; ")));
            return job;
        }
    }
    Diff(QString(), given, WriteTest(stored, baseline), QString(), job.Warnings);

    // The marker goes in before the move, or the next build to the same target would refuse the
    // folder as foreign. The error names the final place, since the temporary one is about to
    // disappear.
    if (EntryAt(CompanionFolder(written)) == TEntry::Folder && !MarkFolder(CompanionFolder(written))) {
        job.Error = QStringLiteral("не удается записать каталог «%1»").arg(CompanionFolder(target));
        return job;
    }
    if (!PutInPlace(written, target, work.path(), job.Error))
        return job;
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
    // Reads one byte more than allowed: if the file grew after the size check, or its size is
    // reported too small, the text still exceeds the limit and BuildTestFileFromJson rejects it.
    const QByteArray text = file.read(kMaxDescriptionSize + 1);
    // Passes the folder of the description as the base folder, independent of the current
    // directory.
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
        // A blocked test is still dumped, with a warning; other failures to load end the job with
        // the collected messages.
        if (!loaded && !test.IsBlocked) {
            job.Error = QStringLiteral("тест «%1» не читается: %2").arg(testFile, hooks.Messages.join(QStringLiteral("; ")));
            return job;
        }
        if (!loaded)
            job.Warnings.append(QStringLiteral("тест заблокирован (IsBlocked)"));
    }
    CheckTestFits(test, job.Warnings);
    QJsonObject json = TestToJson(test);
    // Relative to the test's folder: the dump saved beside the test rebuilds from its media.
    json.insert(QStringLiteral("MediaFolder"), CompanionFolder(QFileInfo(testFile).fileName()));
    job.Output = QJsonDocument(json).toJson(QJsonDocument::Indented);
    job.Ok = true;
    return job;
}

} // namespace quorvina
