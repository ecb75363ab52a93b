/*
 * Converts a test between its JSON description and the test file, in both directions. Reading
 * walks the description top down, with one TIn for each JSON object, and fills a TTest in place;
 * writing walks the same tree and puts out just the fields that differ from a fresh record, so a
 * missing field stands for the default both ways. The Read and Write helpers come in pairs, and a
 * field added to one needs the same key and the same condition in the other. A build saves the
 * test into a temporary folder, loads it back, turns the differences between the two JSON forms
 * into warnings and then replaces the output. Errors in a description are thrown by Fail with the
 * path of the field, and BuildTestFileFromJson turns them into the job's error text.
 */
#include "testmodel/QVTestJson.h"

#include "foundation/NVCodec.h"
#include "foundation/NVErrors.h"
#include "foundation/NVPath.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UiHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace quorvina {

namespace {

// =======================================================================================
// Paths and messages

QString Sub(const QString &path, const QString &key) { return path.isEmpty() ? key : path + QLatin1Char('.') + key; }
// Works with Sub to build the paths shown in messages: At("Questions", 2) gives "Questions[2]",
// and Sub on that with "Text" gives "Questions[2].Text".
QString At(const QString &path, qsizetype i) { return path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'); }

// Being noreturn, it lets the readers go on after a failed check without an else branch: whatever
// follows a call to Fail may rely on the condition that was tested.
[[noreturn]] void Fail(const QString &path, const QString &what)
{
    // The exception leaves the record half filled, so a caller of TestFromJson that catches it
    // must throw the test away. BuildTestFileFromJson does so by returning at once.
    throw ETestJsonError(QStringLiteral("поле «%1»: %2").arg(path, what));
}

// The companion folder of a file, as the stream names it.
QString CompanionFolder(const QString &file) { return ChangeFileExt(file, QStringLiteral(".files")); }

// Compares the stored bytes, not the numeric values. A NaN equals a NaN with the same bits, and
// 0.0 differs from -0.0, both the opposite of what == gives; the writers need this to decide
// whether a number would come back exactly.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// =======================================================================================
// Dates and floats

QString TwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Expects the milliseconds since midnight. For 37805250 the hours are 37805250 / 3600000 = 10, the
// minutes 630 % 60 = 30, the seconds 37805 % 60 = 5 and the rest 250, which gives "10:30:05.250".
QString TimeText(int ms)
{
    QString text = TwoDigits(ms / 3600000) + QLatin1Char(':') + TwoDigits(ms / 60000 % 60) + QLatin1Char(':')
                   + TwoDigits(ms / 1000 % 60);
    // The fraction is left out when it is zero, and otherwise has three digits padded with zeros,
    // because DateFromText accepts exactly three: 7 ms becomes ".007".
    if (ms % 1000)
        text += QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

// Takes a date, a time, or both joined by "T"; gives nullopt for other text and for values out of
// range such as month 13 or hour 24. The DateOf of TIn uses it for input, and DateToJson uses it
// to test its own output.
std::optional<TDateTime> DateFromText(const QString &text)
{
    // Both halves are optional. The group (^|T) lets a time stand at the very start of the text,
    // while a time that follows a date needs the "T" before it. The object is static so that the
    // pattern is compiled once.
    static const QRegularExpression form(QStringLiteral(
        R"(^(?:(\d{4})-(\d{2})-(\d{2}))?(?:(^|T)(\d{2}):(\d{2}):(\d{2})(?:\.(\d{3}))?)?$)"));
    const QRegularExpressionMatch m = form.match(text);
    // With both halves optional the pattern also matches the empty string, so that case is refused
    // separately.
    if (text.isEmpty() || !m.hasMatch())
        return std::nullopt;
    // The defaults are day zero of the TDateTime scale, 1899-12-30, at midnight. A time alone
    // therefore becomes a pure fraction of a day: "00:20:00" gives 20 / 1440 of a day with no
    // whole days.
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0, ms = 0;
    if (m.capturedLength(1)) {
        y = m.captured(1).toInt();
        mo = m.captured(2).toInt();
        d = m.captured(3).toInt();
        // The pattern checks digits only, so "2023-02-29" gets this far and is refused here by the
        // calendar.
        if (!QDate::isValid(y, mo, d) || y < 1)
            return std::nullopt;
    }
    // Group 5 is the hour; a captured hour means that minutes and seconds were captured too, while
    // the milliseconds of group 8 may still be missing and then count as 0.
    if (m.capturedLength(5)) {
        h = m.captured(5).toInt();
        mi = m.captured(6).toInt();
        s = m.captured(7).toInt();
        ms = m.capturedLength(8) ? m.captured(8).toInt() : 0;
        if (h > 23 || mi > 59 || s > 59)
            return std::nullopt;
    }
    return TDateTime::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// Prefers readable text, but gives it only when reading the text back yields the same bits.
// Otherwise the raw number is written, for example for a value with a fraction finer than a
// millisecond, so a finite date is not altered by the conversion.
QJsonValue DateToJson(TDateTime value)
{
    if (value.IsValid()) {
        const std::int64_t day = value.DayNumber();
        const int ms = value.MillisecondOfDay();
        QString text;
        // Day number 0 is written as a time without a date, matching the defaults in DateFromText:
        // 0.5 becomes "12:00:00".
        if (day == 0) {
            text = TimeText(ms);
        } else {
            // The date part has at least four year digits, and the time is added just when it is
            // not midnight: "2024-09-01" against "2024-09-01T10:30:00".
            const QDate date = value.Date();
            text = QStringLiteral("%1-%2-%3").arg(date.year(), 4, 10, QLatin1Char('0')).arg(TwoDigits(date.month()), TwoDigits(date.day()));
            if (ms)
                text += QLatin1Char('T') + TimeText(ms);
        }
        // The proof by reading back covers the rounding to milliseconds as well as text that
        // DateFromText does not accept, such as a year of five digits.
        const std::optional<TDateTime> back = DateFromText(text);
        if (back && SameBits(back->Value, value.Value))
            return text;
    }
    if (!std::isfinite(value.Value))
        return QJsonValue(); // handled by FloatToJson in the callers that can meet it
    return value.Value;
}

// JSON has no notation for NaN and the infinities, so they travel as the three strings that the
// FloatOf of TIn turns back into numbers.
QJsonValue FloatToJson(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return v;
}

// =======================================================================================
// Reading: one object of the description at a path

struct TReadContext {
    QString MediaFolder; // absolute
    // Not owned. When it is null, Warn drops its messages and reading goes on in the same way.
    QStringList *Warnings = nullptr;
};

// A strict view of one JSON object. The typed methods leave the target untouched when the field is
// missing, so the record keeps its default, and fail when the field has the wrong type. Each key
// asked for is remembered, and Finish then rejects the keys nobody asked for. The context is held
// by reference and must outlive the object.
class TIn {
public:
    // Checks for an object at once, so a null, a number or an array in its place is reported under
    // the path of the part itself, before a field is read.
    TIn(TReadContext &ctx, const QJsonValue &value, QString path) : ctx_(ctx), path_(std::move(path))
    {
        if (!value.isObject())
            Fail(path_, QStringLiteral("ожидается объект"));
        obj_ = value.toObject();
    }

    TReadContext &Ctx() { return ctx_; }
    const QString &Path() const { return path_; }
    QString PathOf(const QString &key) const { return Sub(path_, key); }

    // Counts the key as known even when it is missing. This is what keeps Finish from rejecting a
    // field, so a reader has to ask for each key it accepts on whichever branch it takes.
    bool Has(const QString &key)
    {
        used_.insert(key);
        return obj_.contains(key);
    }
    // Gives an undefined value for a missing key, which is then neither an object nor an array nor
    // a string.
    QJsonValue Value(const QString &key)
    {
        used_.insert(key);
        return obj_.value(key);
    }

    void Bool(const QString &key, bool &v)
    {
        if (!Has(key))
            return;
        const QJsonValue j = obj_.value(key);
        if (!j.isBool())
            Fail(PathOf(key), QStringLiteral("ожидается true или false"));
        v = j.toBool();
    }
    std::int64_t Whole(const QString &key, std::int64_t min, std::int64_t max)
    {
        const QJsonValue j = obj_.value(key);
        const double d = j.toDouble();
        if (!j.isDouble() || !std::isfinite(d) || std::trunc(d) != d || d < double(min) || d > double(max))
            Fail(PathOf(key), QStringLiteral("ожидается целое число от %1 до %2").arg(min).arg(max));
        return std::int64_t(d);
    }
    // The limits are those of the target type, so the narrowing cast in the next step cannot
    // change the number.
    void Int(const QString &key, std::int32_t &v)
    {
        if (Has(key))
            v = std::int32_t(Whole(key, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    }
    void Byte(const QString &key, std::uint8_t &v)
    {
        if (Has(key))
            v = std::uint8_t(Whole(key, 0, 255));
    }
    // Static and without a path, so that the array elements in ReadTest, which have no key, can
    // share it. On false, v is unchanged and the caller makes the message.
    static bool FloatOf(const QJsonValue &j, double &v)
    {
        if (j.isDouble()) {
            v = j.toDouble();
            return true;
        }
        // toString gives an empty string for a value that is not a string, so true, null, arrays
        // and objects fall through to the last branch.
        const QString s = j.toString();
        if (s == QLatin1String("NaN"))
            v = std::numeric_limits<double>::quiet_NaN();
        else if (s == QLatin1String("Infinity"))
            v = std::numeric_limits<double>::infinity();
        else if (s == QLatin1String("-Infinity"))
            v = -std::numeric_limits<double>::infinity();
        else
            return false;
        return true;
    }
    void Float(const QString &key, double &v)
    {
        if (Has(key) && !FloatOf(obj_.value(key), v))
            Fail(PathOf(key), QStringLiteral("ожидается число"));
    }
    void Str(const QString &key, QString &v)
    {
        if (!Has(key))
            return;
        const QJsonValue j = obj_.value(key);
        if (!j.isString())
            Fail(PathOf(key), QStringLiteral("ожидается строка"));
        v = j.toString();
    }
    // A number is taken as the raw day count of TDateTime, the form DateToJson falls back to when
    // text would not be exact: 0.5 means noon of day zero. On false, v is unchanged.
    static bool DateOf(const QJsonValue &j, TDateTime &v)
    {
        if (j.isDouble()) {
            v = TDateTime(j.toDouble());
            return true;
        }
        if (!j.isString())
            return false;
        const std::optional<TDateTime> d = DateFromText(j.toString());
        if (d)
            v = *d;
        return bool(d);
    }
    void Date(const QString &key, TDateTime &v)
    {
        if (Has(key) && !DateOf(obj_.value(key), v))
            Fail(PathOf(key), QStringLiteral("ожидается дата или время (\"2024-09-01\", \"2024-09-01T10:30:00\", \"00:20:00\") или число"));
    }
    // A field the file does not store in the record's present state.
    void NotStored(const QString &key, const QString &why)
    {
        // Asking through Has marks the key as known, so a field that does not apply gives a
        // warning instead of the unknown-field error of Finish. Its value is not read and the
        // record keeps its default.
        if (Has(key))
            Warn(PathOf(key), QStringLiteral("не записывается в файл, %1; значение пропущено").arg(why));
    }
    void NotStored(std::initializer_list<const char *> keys, const QString &why)
    {
        for (const char *key : keys)
            NotStored(QString::fromLatin1(key), why);
    }
    void Warn(const QString &path, const QString &what)
    {
        if (ctx_.Warnings)
            ctx_.Warnings->append(QStringLiteral("поле «%1» %2").arg(path, what));
    }
    // A missing field fails here like one of the wrong type, so the callers test Has first when
    // the array is optional.
    QJsonArray Array(const QString &key)
    {
        const QJsonValue j = Value(key);
        if (!j.isArray())
            Fail(PathOf(key), QStringLiteral("ожидается массив"));
        return j.toArray();
    }
    // Every field of the object was known.
    void Finish()
    {
        // Call this after the reader has asked for all its fields. A misspelled key such as
        // "Wieght" is then reported with its path instead of silently leaving the default in
        // force.
        for (auto it = obj_.constBegin(); it != obj_.constEnd(); ++it)
            if (!used_.contains(it.key()))
                Fail(PathOf(it.key()), QStringLiteral("неизвестное поле"));
    }

private:
    TReadContext &ctx_;
    QString path_;
    QJsonObject obj_;
    // Also holds keys that were asked for but are not in the object; Finish looks in one direction
    // only, from the object to this set.
    QSet<QString> used_;
};

// A fixed number of values of one kind.
template <class T, size_t N, class F> void ReadArray(TIn &in, const QString &key, std::array<T, N> &values, F readOne)
{
    if (!in.Has(key))
        return;
    const QJsonArray a = in.Array(key);
    // The targets are arrays of fixed length, so a shorter or longer list is an error and not a
    // partial fill. WriteArray keeps to the same rule by writing all N elements or none.
    if (size_t(a.size()) != N)
        Fail(in.PathOf(key), QStringLiteral("ожидается массив из %1 элементов").arg(N));
    // The callback gets the element, its path for messages, and the slot to fill. The elements
    // have no key of their own, so they cannot go through the methods of TIn.
    for (size_t i = 0; i < N; ++i)
        readOne(a.at(qsizetype(i)), At(in.PathOf(key), qsizetype(i)), values[i]);
}

// Replaces the list as a whole, so an empty array clears it, while a missing field leaves it
// alone.
void ReadStrings(TIn &in, const QString &key, QStringList &list)
{
    if (!in.Has(key))
        return;
    const QJsonArray a = in.Array(key);
    list.clear();
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!a.at(i).isString())
            Fail(At(in.PathOf(key), i), QStringLiteral("ожидается строка"));
        list.append(a.at(i).toString());
    }
}

// Adds one collection item for each array element, in order, and fills it in place. It does not
// clear the collection first, so the record is expected to be fresh; items already there would
// stay in front of the new ones.
template <class T, class F> void ReadItems(TIn &in, const QString &key, TNVCollection<T> &items, F readItem)
{
    if (!in.Has(key))
        return;
    const QJsonArray a = in.Array(key);
    for (qsizetype i = 0; i < a.size(); ++i) {
        // The sub-object carries the index in its path, so an error deep in a question is reported
        // as, for example, "Questions[2].Key.Limit.Kind".
        TIn sub(in.Ctx(), a.at(i), At(in.PathOf(key), i));
        readItem(sub, *items.Add());
        sub.Finish();
    }
}

// Fills a part that already exists inside the record, so fields missing from the sub-object keep
// the part's defaults. An explicit null counts as present and fails in the constructor of TIn,
// since it is not an object.
template <class T, class F> void ReadPart(TIn &in, const QString &key, T &part, F readPart)
{
    if (!in.Has(key))
        return;
    TIn sub(in.Ctx(), in.Value(key), in.PathOf(key));
    readPart(sub, part);
    // Each level checks its own keys; the Finish of the parent sees the part as one known key and
    // does not look inside.
    sub.Finish();
}

// A media file name: relative to the media folder, never leaving it by "..".
QString MediaPath(TIn &in, const QString &key, const QString &name)
{
    // Works on the text of the name first and touches the disk only after that. Splitting at "/"
    // compares whole components, so "a..b.png" passes while "img/../b.png" is refused.
    const QString path = in.PathOf(key);
    if (name.contains(QLatin1Char(':')) || name.contains(QLatin1Char('\\')) || QDir::isAbsolutePath(name)
        || name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        Fail(path, QStringLiteral("имя файла «%1» должно быть относительным, без «..», «:» и «\\»").arg(name));
    // The folder comes from the shared context, where TestFromJson has set it before the first
    // medium is read.
    const QFileInfo file(QDir(in.Ctx().MediaFolder).filePath(name));
    if (!file.isFile())
        Fail(path, QStringLiteral("файл «%1» не найден").arg(file.filePath()));
    // The size is tested here, before ReadMediaBytes loads the whole file into memory.
    if (file.size() > kMaxMediaFileSize)
        Fail(path, QStringLiteral("файл «%1» больше %2 байт").arg(file.filePath()).arg(kMaxMediaFileSize));
    // The absolute form keeps the name valid whatever the current folder is when the test is saved
    // later.
    return file.absoluteFilePath();
}

// The key is used just to name the field in error messages; the file itself is given by name,
// under the rules of MediaPath.
QByteArray ReadMediaBytes(TIn &in, const QString &key, const QString &name)
{
    const QString file = MediaPath(in, key, name);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        Fail(in.PathOf(key), QStringLiteral("не удается прочитать файл «%1»").arg(file));
    return f.readAll();
}

QByteArray Base64Of(TIn &in, const QString &key, const QJsonValue &j)
{
    if (!j.isString())
        Fail(in.PathOf(key), QStringLiteral("ожидается строка Base64"));
    // Decoding stops at the first wrong character instead of skipping it, so damaged text is an
    // error and not a shorter block of bytes. An empty string is valid and gives no bytes.
    const auto decoded = QByteArray::fromBase64Encoding(j.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        Fail(in.PathOf(key), QStringLiteral("неправильная строка Base64"));
    return *decoded;
}

// ---- common value records

void ReadDuplex(TIn &in, TDuplexInteger &p)
{
    // The keys must match those of WriteDuplex letter for letter. The same holds for the other
    // pairs of readers and writers, since a key that only the writer knows would be rejected by
    // Finish when the output is read back.
    in.Int(QStringLiteral("Value1"), p.Value1);
    in.Int(QStringLiteral("Value2"), p.Value2);
    in.Bool(QStringLiteral("Demo"), p.Demo);
}

void ReadSynonym(TIn &in, TKeyWordSynonym &s)
{
    in.Str(QStringLiteral("Text"), s.Text);
    in.Float(QStringLiteral("Weight"), s.Weight);
}

// Reads the fields in the order in which they decide about each other: Kind, then Condition, then
// the payload. Fields that have no meaning for the values read so far go to NotStored, and
// WriteLimit stops at the same points.
void ReadLimit(TIn &in, TNVLimit &l)
{
    const QString noPayload = QStringLiteral("пока вид и условие критерия не несут значения");
    in.Byte(QStringLiteral("Kind"), l.Kind);
    if (l.Kind == 0) {
        in.NotStored({"Condition", "Text", "LowValue", "HighValue", "MatchMode", "CaseSensitive", "WholeText", "Synonyms"},
                     QStringLiteral("пока Kind равно 0"));
        return;
    }
    in.Byte(QStringLiteral("Condition"), l.Condition);
    // Kinds 1 and 4 carry a payload with conditions 3 and 4 only, the others with any condition
    // except 0. Kind 1 with Condition 2 therefore ends here, while Kind 2 with Condition 2 goes
    // on.
    if (l.Condition == 0 || ((l.Kind == 1 || l.Kind == 4) && l.Condition != 3 && l.Condition != 4)) {
        in.NotStored({"Text", "LowValue", "HighValue", "MatchMode", "CaseSensitive", "WholeText", "Synonyms"}, noPayload);
        return;
    }
    // The low seven bits choose the type of the payload: 1 is text, 2 whole numbers, 3 floats, 4 a
    // logical value, 5 to 7 dates. Kind 130 gives 130 & 127 = 2 and so reads whole numbers.
    const int payload = l.Kind & 127;
    if (payload == 1) {
        in.Str(QStringLiteral("Text"), l.Text);
        in.Byte(QStringLiteral("MatchMode"), l.MatchMode);
        if (l.MatchMode == 0) {
            in.Bool(QStringLiteral("CaseSensitive"), l.CaseSensitive);
            in.Bool(QStringLiteral("WholeText"), l.WholeText);
        } else {
            in.NotStored({"CaseSensitive", "WholeText"}, QStringLiteral("пока MatchMode не 0"));
        }
        ReadItems(in, QStringLiteral("Synonyms"), *l.Synonyms, ReadSynonym);
        in.NotStored({"LowValue", "HighValue"}, QStringLiteral("у текстового критерия"));
        return;
    }
    in.NotStored({"Text", "MatchMode", "CaseSensitive", "WholeText", "Synonyms"}, QStringLiteral("у нетекстового критерия"));
    // Both bounds go through the same steps, with target pointing to the matching variant. The
    // payload cannot be 1 here, as text has returned above.
    for (const char *name : {"LowValue", "HighValue"}) {
        const QString key = QString::fromLatin1(name);
        QVariant &target = key == QLatin1String("LowValue") ? l.LowValue : l.HighValue;
        // A logical criterion has one value, kept in LowValue, so a HighValue is reported as not
        // stored.
        if (payload == 4 && key == QLatin1String("HighValue")) {
            in.NotStored(key, QStringLiteral("у логического критерия"));
            continue;
        }
        if (payload < 2 || payload > 7) {
            in.NotStored(key, noPayload);
            continue;
        }
        // A missing bound leaves the variant as the record had it, instead of replacing it with a
        // typed zero.
        if (!in.Has(key))
            continue;
        if (payload == 2) {
            // The value is read into a local of the exact type first, because the variant must
            // hold the type that belongs to the payload: an int here, a double, bool or TDateTime
            // in the branches below.
            std::int32_t v = 0;
            in.Int(key, v);
            target = QVariant(v);
        } else if (payload == 3) {
            double v = 0;
            in.Float(key, v);
            target = QVariant(v);
        } else if (payload == 4) {
            bool v = false;
            in.Bool(key, v);
            target = QVariant(v);
        } else {
            // Only payloads 5, 6 and 7 get here, after the range test above.
            TDateTime v;
            in.Date(key, v);
            target = QVariant::fromValue(v);
        }
    }
}

// ItemType 0 means an empty element and PlaceType 0 ends the record early as well; in both cases
// the fields after that point have no place in the file and are reported by NotStored.
void ReadDataUnit(TIn &in, TNVDataUnit &u)
{
    in.Byte(QStringLiteral("ItemType"), u.ItemType);
    if (u.ItemType == 0) {
        in.NotStored({"PlaceType", "Caption", "Descript", "ItemName", "ItemApp", "IsAutoShow"},
                     QStringLiteral("пока ItemType равно 0 (пустой элемент)"));
        return;
    }
    in.Byte(QStringLiteral("PlaceType"), u.PlaceType);
    if (u.PlaceType == 0) {
        in.NotStored({"Caption", "Descript", "ItemName", "ItemApp", "IsAutoShow"}, QStringLiteral("пока PlaceType равно 0"));
        return;
    }
    in.Str(QStringLiteral("Caption"), u.Caption);
    in.Str(QStringLiteral("Descript"), u.Descript);
    // The name is relative in the description but absolute in the record. MediaPath is called for
    // a name that is not empty, so a missing or empty ItemName raises no error here and leaves the
    // item without a file.
    QString name;
    in.Str(QStringLiteral("ItemName"), name);
    u.ItemName = name.isEmpty() ? QString() : MediaPath(in, QStringLiteral("ItemName"), name);
    if (u.ItemType == 7)
        in.Str(QStringLiteral("ItemApp"), u.ItemApp);
    else
        in.NotStored(QStringLiteral("ItemApp"), QStringLiteral("пока ItemType не 7"));
    in.Bool(QStringLiteral("IsAutoShow"), u.IsAutoShow);
}

// Data has two forms: a Base64 string holds the bytes of the document as they are, an object
// describes it by "Html" and "Pictures" and the bytes are built from that. WriteTextData chooses
// between the same two forms.
void ReadDocumentData(TIn &in, TNorvaneTextData &t)
{
    const QString key = QStringLiteral("Data");
    const QJsonValue j = in.Value(key);
    // No text is derived from raw bytes in this branch, so with Base64 the plain text comes from
    // the "Text" field alone.
    if (j.isString()) {
        t.Data->Assign(Base64Of(in, key, j));
        return;
    }
    // Anything other than a string must be an object; the constructor fails on the rest.
    TIn doc(in.Ctx(), j, in.PathOf(key));
    QString html;
    doc.Str(QStringLiteral("Html"), html);
    std::vector<TEmbeddedPicture> pictures;
    if (doc.Has(QStringLiteral("Pictures"))) {
        const QJsonArray a = doc.Array(QStringLiteral("Pictures"));
        for (qsizetype i = 0; i < a.size(); ++i) {
            TIn p(in.Ctx(), a.at(i), At(doc.PathOf(QStringLiteral("Pictures")), i));
            TEmbeddedPicture picture;
            p.Str(QStringLiteral("Name"), picture.Name);
            const bool hasBytes = p.Has(QStringLiteral("Bytes"));
            const bool hasFile = p.Has(QStringLiteral("File"));
            // The two flags are equal when both fields are given or both are missing, and either
            // case is an error: a picture needs one source and no more.
            if (hasBytes == hasFile)
                Fail(p.Path(), QStringLiteral("нужно ровно одно из полей «Bytes» и «File»"));
            if (hasBytes) {
                picture.Bytes = Base64Of(p, QStringLiteral("Bytes"), p.Value(QStringLiteral("Bytes")));
            } else {
                QString file;
                p.Str(QStringLiteral("File"), file);
                picture.Bytes = ReadMediaBytes(p, QStringLiteral("File"), file);
                // A picture from a file may omit its name and is then named after the file. With
                // "Bytes" there is nothing to derive a name from, so an empty one stays empty.
                if (picture.Name.isEmpty())
                    picture.Name = BareName(file);
            }
            p.Finish();
            pictures.push_back(std::move(picture));
        }
    }
    doc.Finish();
    t.Data->Assign(BuildFormattedDocument(html, pictures));
    // The plain text follows from the HTML unless the description gives its own. An explicit empty
    // "Text" counts as given, so it is kept and not derived.
    if (!in.Has(QStringLiteral("Text")))
        t.Text = PlainTextFromHtml(html);
}

// TextType decides which fields count: 0 keeps the text, 1 the text and a format name, 2 the text
// and a document, and other values none of the three. Fields that do not count are warned about
// and skipped.
void ReadTextData(TIn &in, TNorvaneTextData &t)
{
    in.Byte(QStringLiteral("TextType"), t.TextType);
    switch (t.TextType) {
    case 0:
        in.Str(QStringLiteral("Text"), t.Text);
        in.NotStored({"FormatName", "Data"}, QStringLiteral("пока TextType равно 0"));
        break;
    case 1:
        in.Str(QStringLiteral("Text"), t.Text);
        in.Str(QStringLiteral("FormatName"), t.FormatName);
        in.NotStored(QStringLiteral("Data"), QStringLiteral("пока TextType равно 1"));
        break;
    case 2:
        in.NotStored(QStringLiteral("FormatName"), QStringLiteral("пока TextType равно 2"));
        // Tested before the call because ReadDocumentData treats a missing value as an error,
        // while a document without "Data" is allowed and keeps just its text.
        if (in.Has(QStringLiteral("Data")))
            ReadDocumentData(in, t);
        in.Str(QStringLiteral("Text"), t.Text);
        break;
    default:
        in.NotStored({"Text", "FormatName", "Data"}, QStringLiteral("при TextType %1").arg(t.TextType));
        break;
    }
}

// Questions, answers and tips pass their own TIn here, so these fields lie in the same JSON object
// as those of the derived record and not in a nested one. The derived reader goes on with the same
// object, and Finish runs once for both.
void ReadRepresentation(TIn &in, TNVRepresentationItem &r)
{
    ReadTextData(in, r);
    ReadItems(in, QStringLiteral("DataUnits"), *r.DataUnits, ReadDataUnit);
}

void ReadDeveloper(TIn &in, TDeveloper &d)
{
    in.Str(QStringLiteral("Name"), d.Name);
    in.Str(QStringLiteral("Organisation"), d.Organisation);
    in.Str(QStringLiteral("WWW"), d.WWW);
    in.Str(QStringLiteral("EMail"), d.EMail);
    in.Str(QStringLiteral("OtherContacts"), d.OtherContacts);
    in.Str(QStringLiteral("Awards"), d.Awards);
    in.Str(QStringLiteral("Additional"), d.Additional);
    in.Str(QStringLiteral("CopyrightText"), d.CopyrightText);
}

void ReadLanguage(TIn &in, TLanguageItem &l)
{
    in.Str(QStringLiteral("Name"), l.Name);
    in.Str(QStringLiteral("LocaleID"), l.LocaleID);
    in.Str(QStringLiteral("Ext"), l.Ext);
}

void ReadTranslation(TIn &in, TTranslationItem &t)
{
    ReadPart(in, QStringLiteral("Language"), *t.Language, ReadLanguage);
    // Unlike the collections, the strings replace what was there, so an empty array gives a
    // translation without strings.
    ReadStrings(in, QStringLiteral("Strings"), t.Strings);
}

// ---- question content

void ReadKey(TIn &in, TNVKey &k)
{
    // The kind must be read first, since it decides which of the other fields belong to the key: 1
    // takes AnswerIndex, 2 to 4 take Pairs, 5 to 18 take Limit, and 12 to 18 take Limits as well.
    // Kind 12 thus reads both Limit and Limits, kind 5 just Limit, and kind 0 none of the four.
    in.Byte(QStringLiteral("KeyKind"), k.KeyKind);
    const QString why = QStringLiteral("при KeyKind %1").arg(k.KeyKind);
    if (k.KeyKind == 1)
        in.Int(QStringLiteral("AnswerIndex"), k.AnswerIndex);
    else
        in.NotStored(QStringLiteral("AnswerIndex"), why);
    if (k.KeyKind >= 2 && k.KeyKind <= 4)
        ReadItems(in, QStringLiteral("Pairs"), *k.Pairs, ReadDuplex);
    else
        in.NotStored(QStringLiteral("Pairs"), why);
    if (k.KeyKind >= 5 && k.KeyKind <= 18)
        ReadPart(in, QStringLiteral("Limit"), *k.Limit, ReadLimit);
    else
        in.NotStored(QStringLiteral("Limit"), why);
    if (k.KeyKind >= 12 && k.KeyKind <= 18)
        ReadItems(in, QStringLiteral("Limits"), *k.Limits, ReadLimit);
    else
        in.NotStored(QStringLiteral("Limits"), why);
}

void ReadAnswer(TIn &in, TAnswer &a)
{
    ReadRepresentation(in, a);
    in.Str(QStringLiteral("Ident"), a.Ident);
    in.Byte(QStringLiteral("AnswerKind"), a.AnswerKind);
    in.Float(QStringLiteral("Value"), a.Value);
}

void ReadTip(TIn &in, TTip &t)
{
    ReadRepresentation(in, t);
    in.Byte(QStringLiteral("TipFlag"), t.TipFlag);
    in.Str(QStringLiteral("Name"), t.Name);
    in.Float(QStringLiteral("Cost"), t.Cost);
}

void ReadQuestion(TIn &in, TQuestion &q)
{
    ReadRepresentation(in, q);
    in.Str(QStringLiteral("Ident"), q.Ident);
    in.Byte(QStringLiteral("Kind"), q.Kind);
    in.Float(QStringLiteral("Weight"), q.Weight);
    in.Str(QStringLiteral("AnswerList"), q.AnswerList);
    in.Bool(QStringLiteral("QuestionFlag"), q.QuestionFlag);
    // The flag is read before the value it governs. With the flag off a given TimeLimit is warned
    // about and dropped, as the file does not store it in that state.
    in.Bool(QStringLiteral("HasTimeLimit"), q.HasTimeLimit);
    if (q.HasTimeLimit)
        in.Int(QStringLiteral("TimeLimit"), q.TimeLimit);
    else
        in.NotStored(QStringLiteral("TimeLimit"), QStringLiteral("пока HasTimeLimit ложно"));
    in.Str(QStringLiteral("LeftItems"), q.LeftItems);
    ReadPart(in, QStringLiteral("Key"), *q.Key, ReadKey);
    ReadPart(in, QStringLiteral("Feedback"), *q.Feedback, ReadRepresentation);
    ReadItems(in, QStringLiteral("Tips"), *q.Tips, ReadTip);
    in.Bool(QStringLiteral("HasIntro"), q.HasIntro);
    // All five intro fields hang on HasIntro here. The test itself has fields of the same names,
    // but ReadTest reads those whatever its own HasIntro says.
    if (q.HasIntro) {
        ReadPart(in, QStringLiteral("Intro"), *q.Intro, ReadTextData);
        in.Bool(QStringLiteral("IntroUntilDate"), q.IntroUntilDate);
        in.Date(QStringLiteral("IntroDate"), q.IntroDate);
        in.Bool(QStringLiteral("IntroAutoClose"), q.IntroAutoClose);
        in.Date(QStringLiteral("IntroAutoCloseTime"), q.IntroAutoCloseTime);
    } else {
        in.NotStored({"Intro", "IntroUntilDate", "IntroDate", "IntroAutoClose", "IntroAutoCloseTime"},
                     QStringLiteral("пока HasIntro ложно"));
    }
}

void ReadSection(TIn &in, TSection &s)
{
    in.Str(QStringLiteral("Name"), s.Name);
    in.Str(QStringLiteral("Description"), s.Description);
    in.Str(QStringLiteral("QuestionList"), s.QuestionList);
    in.Bool(QStringLiteral("UseAll"), s.UseAll);
    in.Int(QStringLiteral("DrawCount"), s.DrawCount);
}

// ---- analysis definitions

void ReadSubItem(TIn &in, TAnalyseSubItem &s)
{
    in.Int(QStringLiteral("QuestionIndex"), s.QuestionIndex);
    in.Int(QStringLiteral("AnswerIndex"), s.AnswerIndex);
    in.Float(QStringLiteral("Weight"), s.Weight);
}

// Shared by the analysis schemes, by ReadFinal and by the score system, so a field added here
// becomes valid in all three places. WriteOutcome has to follow with the same conditions.
void ReadOutcome(TIn &in, TAnalyseItem &a)
{
    in.Bool(QStringLiteral("IsSexLimit"), a.IsSexLimit);
    in.Bool(QStringLiteral("IsAgeLimit"), a.IsAgeLimit);
    if (a.IsSexLimit)
        in.Byte(QStringLiteral("Sex"), a.Sex);
    else
        in.NotStored(QStringLiteral("Sex"), QStringLiteral("пока IsSexLimit ложно"));
    if (a.IsAgeLimit) {
        in.Float(QStringLiteral("AgeMin"), a.AgeMin);
        in.Float(QStringLiteral("AgeMax"), a.AgeMax);
    } else {
        in.NotStored({"AgeMin", "AgeMax"}, QStringLiteral("пока IsAgeLimit ложно"));
    }
    in.Float(QStringLiteral("IntervalMin"), a.IntervalMin);
    in.Float(QStringLiteral("IntervalMax"), a.IntervalMax);
    in.Float(QStringLiteral("PresCoeff"), a.PresCoeff);
    in.Bool(QStringLiteral("IsAttest"), a.IsAttest);
    // The condition is reversed compared with the other flags: ResultEstimation counts while
    // IsAttest is false.
    if (!a.IsAttest)
        in.Float(QStringLiteral("ResultEstimation"), a.ResultEstimation);
    else
        in.NotStored(QStringLiteral("ResultEstimation"), QStringLiteral("пока IsAttest истинно"));
    in.Str(QStringLiteral("ResultFormulation"), a.ResultFormulation);
    ReadPart(in, QStringLiteral("ResultDescription"), *a.ResultDescription, ReadTextData);
    ReadPart(in, QStringLiteral("ResultLookAt"), *a.ResultLookAt, ReadDataUnit);
}

// Kind 0 is an empty scheme, and nothing after the kind is read. Kinds 1 and 2 have SubItems in
// addition to the AnalyseItems that all kinds other than 0 share.
void ReadScheme(TIn &in, TAnalyseScheme &s)
{
    in.Byte(QStringLiteral("SchemeKind"), s.SchemeKind);
    if (s.SchemeKind == 0) {
        in.NotStored({"SubItems", "AnalyseItems", "ModifierKind", "ModifierValue"}, QStringLiteral("пока SchemeKind равно 0"));
        return;
    }
    if (s.SchemeKind == 1 || s.SchemeKind == 2)
        ReadItems(in, QStringLiteral("SubItems"), s.SubItems, ReadSubItem);
    else
        in.NotStored(QStringLiteral("SubItems"), QStringLiteral("при SchemeKind %1").arg(s.SchemeKind));
    ReadItems(in, QStringLiteral("AnalyseItems"), s.AnalyseItems, ReadOutcome);
    in.Byte(QStringLiteral("ModifierKind"), s.ModifierKind);
    if (s.ModifierKind != 0)
        in.Float(QStringLiteral("ModifierValue"), s.ModifierValue);
    else
        in.NotStored(QStringLiteral("ModifierValue"), QStringLiteral("пока ModifierKind равно 0"));
}

void ReadCombItem(TIn &in, TFinalAnalyseCombItem &c)
{
    in.Int(QStringLiteral("SectionIndex"), c.SectionIndex);
    in.Float(QStringLiteral("MinValue"), c.MinValue);
    in.Float(QStringLiteral("MaxValue"), c.MaxValue);
    in.Byte(QStringLiteral("ValueKind"), c.ValueKind);
}

void ReadFinal(TIn &in, TFinalAnalyse &f)
{
    in.Byte(QStringLiteral("FinalKind"), f.FinalKind);
    in.Byte(QStringLiteral("AggregateKind"), f.AggregateKind);
    // Reads the fields of the base part from the same JSON object, so a final analysis is one flat
    // object; WriteFinal merges them back in the same way.
    ReadOutcome(in, f);
    if (f.FinalKind == 1)
        ReadItems(in, QStringLiteral("CombItems"), f.CombItems, ReadCombItem);
    else
        in.NotStored(QStringLiteral("CombItems"), QStringLiteral("пока FinalKind не 1"));
}

void ReadBranching(TIn &in, TBranchingItem &b)
{
    in.Int(QStringLiteral("QuestionIndex"), b.QuestionIndex);
    in.Int(QStringLiteral("RightTarget"), b.RightTarget);
    in.Int(QStringLiteral("WrongTarget"), b.WrongTarget);
}

void ReadPEBranch(TIn &in, TPEBranch &b)
{
    in.Float(QStringLiteral("MinPercent"), b.MinPercent);
    in.Float(QStringLiteral("MaxPercent"), b.MaxPercent);
    in.Str(QStringLiteral("Sections"), b.Sections);
}

void ReadEstimate(TIn &in, TPreliminaryEstimate &e)
{
    in.Int(QStringLiteral("PreliminarySection"), e.PreliminarySection);
    in.Byte(QStringLiteral("Basis"), e.Basis);
    ReadItems(in, QStringLiteral("Branches"), e.Branches, ReadPEBranch);
}

// ---- score system: fields 1 to 54 and 56 to 60 by name

#define QV_SCORE_FLOATS(X)                                                                                             \
    X(pa_Abstention1) X(pa_TrueAnsVal1) X(pa_WrongAnsVal1) X(pa_Abstention2) X(pa_TrueAnsVal2) X(pa_WrongAnsVal2)      \
    X(pa_Abstention3) X(pa_TrueAnsVal3) X(pa_WrongAnsVal3) X(pa_PartTrueAnsVal3) X(pa_PartWrongAnsVal3)                \
    X(pa_Abstention4) X(pa_TrueAnsVal4) X(pa_WrongAnsVal4) X(pa_Abstention5) X(pa_TruePosVal5) X(pa_WrongPosVal5)      \
    X(pa_EscWrongPosVal5) X(pa_Abstention6) X(pa_TrueSequenceVal6) X(pa_WrongSequenceVal6) X(pa_Abstention7)           \
    X(pa_TruePosVal7) X(pa_WrongPosVal7) X(pa_EscWrongPosVal7) X(pa_Abstention8) X(pa_TrueAnsVal8) X(pa_WrongAnsVal8)  \
    X(pa_Abstention9) X(pa_TrueAnsVal9) X(pa_WrongAnsVal9) X(pa_Abstention10) X(pa_TrueSequenceVal10)                  \
    X(pa_WrongSequenceVal10) X(pa_Abstention11) X(pa_EssayMinPoint) X(pa_EssayMaxPoint) X(pa_TipUsingPoints)           \
    X(ss_General_NoAnswerPoints) X(ss_General_RightAnswerPoints) X(ss_General_WrongAnswerPoints)
// ReadScoreSystem and WriteScoreSystem both expand these lists, so a field entered once is read
// and written under the same key. The list has to fit the type of the field: the reader binds it
// by reference to bool here, to double in the list above and to a 32-bit integer in the one below.
#define QV_SCORE_BOOLS(X)                                                                                              \
    X(pa_IsTrueAnsDef1) X(pa_IsWrongAnsDef1) X(pa_IsTrueAnsDef2) X(pa_IsWrongAnsDef2) X(pa_IsTrueAnsDef3)              \
    X(pa_IsWrongAnsDef3) X(pa_IsPartTrueAnsDef3) X(pa_IsPartWrongAnsDef3) X(pa_IsTrueAnsDef4) X(pa_IsWrongAnsDef4)     \
    X(pa_IsTrueSequenceDef6) X(pa_IsWrongSequenceDef6) X(pa_IsTrueSequenceDef10) X(pa_IsWrongSequenceDef10)            \
    X(pa_UsePercentRating)
#define QV_SCORE_INTS(X) X(pa_MarkCount) X(pa_PassLevel)

void ReadScoreSystem(TIn &in, TPredeterminedAnalyse &s)
{
#define QV_READ_FLOAT(name) in.Float(QStringLiteral(#name), s.name);
#define QV_READ_BOOL(name) in.Bool(QStringLiteral(#name), s.name);
#define QV_READ_INT(name) in.Int(QStringLiteral(#name), s.name);
    QV_SCORE_FLOATS(QV_READ_FLOAT)
    QV_SCORE_BOOLS(QV_READ_BOOL)
    QV_SCORE_INTS(QV_READ_INT)
#undef QV_READ_FLOAT
#undef QV_READ_BOOL
#undef QV_READ_INT
    std::uint8_t type = std::uint8_t(s.ss_ScoreSystemType);
    // The enumeration is read through a byte, as Byte needs a reference to one. The byte starts
    // with the present value, so a missing field leaves the type unchanged.
    in.Byte(QStringLiteral("ss_ScoreSystemType"), type);
    s.ss_ScoreSystemType = TScoreSystemType(type);
    ReadItems(in, QStringLiteral("pa_AnalyseItems"), s.pa_AnalyseItems, ReadOutcome);
}

// ---- the test

void ReadKeptPair(const QJsonValue &j, const QString &path, TTestKeptPair &p, TReadContext &ctx)
{
    // Called from ReadArray, which passes bare values, so it makes its own TIn and must call
    // Finish itself, as ReadItems does for collection items.
    TIn in(ctx, j, path);
    in.Byte(QStringLiteral("Code"), p.Code);
    in.Str(QStringLiteral("Text"), p.Text);
    in.Finish();
}

// Fills the test in place. Version is checked first, and TestKind and the limit flags are read
// before the fields that depend on them; that order has to be kept when fields are added. Apart
// from those dependent fields the order does not matter, since fields are found by name.
void ReadTest(TIn &in, TTest &t)
{
    TReadContext &ctx = in.Ctx();
    in.Int(QStringLiteral("Version"), t.Version);
    if (t.Version < kTestFileMinVersion || t.Version > kTestFileMaxVersion)
        Fail(in.PathOf(QStringLiteral("Version")), QStringLiteral("поддерживаются версии 12 и 13"));
    in.Byte(QStringLiteral("CodingLevel"), t.CodingLevel);
    in.Bool(QStringLiteral("IsValid"), t.IsValid);
    in.Date(QStringLiteral("Created"), t.Created);
    in.Date(QStringLiteral("Modified"), t.Modified);
    // The kind goes through SetTestKind instead of straight into the member, starting from the
    // present value when the field is missing. The blocks further down ask t.TestKind, so this has
    // to come before them.
    std::uint8_t kind = t.TestKind;
    in.Byte(QStringLiteral("TestKind"), kind);
    t.SetTestKind(kind);
    in.Int(QStringLiteral("TestQuestionCount"), t.TestQuestionCount);
    in.Int(QStringLiteral("TestRating"), t.TestRating);
    in.Str(QStringLiteral("TestName"), t.TestName);
    in.Str(QStringLiteral("AltName"), t.AltName);
    in.Str(QStringLiteral("TID"), t.TID);
    in.Str(QStringLiteral("Category"), t.Category);
    in.Str(QStringLiteral("SubCategory"), t.SubCategory);
    in.Int(QStringLiteral("KeptField12"), t.KeptField12);

    in.Bool(QStringLiteral("HasTimeLimit"), t.HasTimeLimit);
    if (t.HasTimeLimit)
        in.Date(QStringLiteral("TimeLimit"), t.TimeLimit);
    else
        in.NotStored(QStringLiteral("TimeLimit"), QStringLiteral("пока HasTimeLimit ложно"));
    in.Bool(QStringLiteral("IsSexLimit"), t.IsSexLimit);
    if (t.IsSexLimit)
        in.Byte(QStringLiteral("Sex"), t.Sex);
    else
        in.NotStored(QStringLiteral("Sex"), QStringLiteral("пока IsSexLimit ложно"));
    in.Bool(QStringLiteral("IsAgeLimit"), t.IsAgeLimit);
    if (t.IsAgeLimit) {
        in.Float(QStringLiteral("AgeMin"), t.AgeMin);
        in.Float(QStringLiteral("AgeMax"), t.AgeMax);
    } else {
        in.NotStored({"AgeMin", "AgeMax"}, QStringLiteral("пока IsAgeLimit ложно"));
    }

    // These small readers serve ReadArray, whose elements come without a key. They repeat the type
    // checks of TIn with the path passed in.
    auto str = [](const QJsonValue &j, const QString &path, QString &v) {
        if (!j.isString())
            Fail(path, QStringLiteral("ожидается строка"));
        v = j.toString();
    };
    // The limits are doubles, so one function serves bytes and 32-bit integers. NaN fails the
    // trunc comparison and the infinities fail the range test.
    auto whole = [](const QJsonValue &j, const QString &path, double min, double max) {
        const double d = j.toDouble();
        // The format 'f' with no decimals prints the limit as -2147483648; the default format
        // would give -2.14748e+09.
        if (!j.isDouble() || std::trunc(d) != d || d < min || d > max)
            Fail(path, QStringLiteral("ожидается целое число от %1 до %2").arg(min, 0, 'f', 0).arg(max, 0, 'f', 0));
        return d;
    };
    auto byte = [&whole](const QJsonValue &j, const QString &path, std::uint8_t &v) { v = std::uint8_t(whole(j, path, 0, 255)); };
    auto integer = [&whole](const QJsonValue &j, const QString &path, std::int32_t &v) {
        v = std::int32_t(whole(j, path, -2147483648.0, 2147483647.0));
    };
    // Takes the context by reference because ReadKeptPair builds a TIn of its own for each pair.
    auto pair = [&ctx](const QJsonValue &j, const QString &path, TTestKeptPair &p) { ReadKeptPair(j, path, p, ctx); };
    auto real = [](const QJsonValue &j, const QString &path, double &v) {
        if (!TIn::FloatOf(j, v))
            Fail(path, QStringLiteral("ожидается число"));
    };
    auto date = [](const QJsonValue &j, const QString &path, TDateTime &v) {
        if (!TIn::DateOf(j, v))
            Fail(path, QStringLiteral("ожидается дата или время"));
    };

    // Each Kept array must have exactly as many elements as the member it fills; the number is
    // taken from the type of the member, so changing the array's size changes what descriptions
    // are accepted.
    ReadArray(in, QStringLiteral("KeptField19"), t.KeptField19, str);
    in.Byte(QStringLiteral("HeaderCode"), t.HeaderCode);
    in.Byte(QStringLiteral("KeptField21"), t.KeptField21);
    in.Byte(QStringLiteral("KeptField22Byte"), t.KeptField22Byte);
    in.Str(QStringLiteral("KeptField22Text"), t.KeptField22Text);
    ReadArray(in, QStringLiteral("KeptField23"), t.KeptField23, pair);
    in.Byte(QStringLiteral("KeptField24First"), t.KeptField24First);
    in.Bool(QStringLiteral("AllowedInAgent"), t.AllowedInAgent);
    in.Byte(QStringLiteral("KeptField24Third"), t.KeptField24Third);
    in.Bool(QStringLiteral("HasRegistrationPassword"), t.HasRegistrationPassword);
    in.Str(QStringLiteral("RegistrationPassword"), t.RegistrationPassword);
    ReadArray(in, QStringLiteral("KeptField26"), t.KeptField26, pair);
    in.Bool(QStringLiteral("HasTestingPassword"), t.HasTestingPassword);
    in.Str(QStringLiteral("TestingPassword"), t.TestingPassword);
    in.Bool(QStringLiteral("IsBlocked"), t.IsBlocked);
    in.Bool(QStringLiteral("NotificationRequired"), t.NotificationRequired);
    ReadArray(in, QStringLiteral("KeptField29"), t.KeptField29, byte);
    ReadArray(in, QStringLiteral("KeptShortStrings"), t.KeptShortStrings, str);
    ReadArray(in, QStringLiteral("KeptLongStrings"), t.KeptLongStrings, str);
    ReadArray(in, QStringLiteral("KeptIntegers"), t.KeptIntegers, integer);
    ReadArray(in, QStringLiteral("KeptFloats"), t.KeptFloats, real);
    ReadArray(in, QStringLiteral("KeptDateTimes"), t.KeptDateTimes, date);

    // The newer blocks are always written, after which the reader takes these as false.
    const QString alwaysOwn = QStringLiteral("записывается как false: файл всегда содержит новые блоки, после которых "
                                             "читатель считает собственные настройки теста действующими");
    for (auto [name, flag] : {std::pair{"UseGlobalFeedbackSettings", &t.UseGlobalFeedbackSettings},
                              std::pair{"UseGlobalResultSettings", &t.UseGlobalResultSettings},
                              std::pair{"UseGlobalScoreSystem", &t.UseGlobalScoreSystem}}) {
        const QString key = QString::fromLatin1(name);
        // Read into a local so that the type is still checked. Whatever the description says, the
        // flag ends as false, and true merely adds a warning.
        bool value = false;
        in.Bool(key, value);
        if (value)
            in.Warn(in.PathOf(key), alwaysOwn);
        *flag = false;
    }
    in.Bool(QStringLiteral("AnswerRefusalEnabled"), t.AnswerRefusalEnabled);
    in.Bool(QStringLiteral("TipsEnabled"), t.TipsEnabled);
    in.Bool(QStringLiteral("ShowQuestionAnswerResult"), t.ShowQuestionAnswerResult);
    in.Bool(QStringLiteral("ShowAnswerCorrectionInfo"), t.ShowAnswerCorrectionInfo);
    in.Bool(QStringLiteral("ShowGettingPointsInfo"), t.ShowGettingPointsInfo);
    in.Bool(QStringLiteral("ShowMaxAvailablePointsInfo"), t.ShowMaxAvailablePointsInfo);
    in.Bool(QStringLiteral("ShowRightAnswerMessage"), t.ShowRightAnswerMessage);
    in.Str(QStringLiteral("RightAnswerMessage"), t.RightAnswerMessage);
    in.Bool(QStringLiteral("ShowWrongAnswerMessage"), t.ShowWrongAnswerMessage);
    in.Str(QStringLiteral("WrongAnswerMessage"), t.WrongAnswerMessage);
    in.Bool(QStringLiteral("PlayRightAnswerSound"), t.PlayRightAnswerSound);
    in.Str(QStringLiteral("RightAnswerSoundFileName"), t.RightAnswerSoundFileName);
    in.Bool(QStringLiteral("PlayWrongAnswerSound"), t.PlayWrongAnswerSound);
    in.Str(QStringLiteral("WrongAnswerSoundFileName"), t.WrongAnswerSoundFileName);
    in.Bool(QStringLiteral("LetFeedBack"), t.LetFeedBack);
    in.Bool(QStringLiteral("BackActionDisabled"), t.BackActionDisabled);
    in.Str(QStringLiteral("BackDisabledList"), t.BackDisabledList);

    in.Bool(QStringLiteral("ShowSessionResult"), t.ShowSessionResult);
    in.Bool(QStringLiteral("ShowSessionResultOutcomePage"), t.ShowSessionResultOutcomePage);
    in.Bool(QStringLiteral("ShowSessionResultAnswersPage"), t.ShowSessionResultAnswersPage);
    in.Bool(QStringLiteral("ShowSessionResultChartPage"), t.ShowSessionResultChartPage);
    in.Bool(QStringLiteral("AllowCopySessionResult"), t.AllowCopySessionResult);
    in.Bool(QStringLiteral("AllowSaveSessionResult"), t.AllowSaveSessionResult);
    in.Bool(QStringLiteral("AllowPreviewSessionReport"), t.AllowPreviewSessionReport);
    in.Bool(QStringLiteral("AllowPrintSessionReport"), t.AllowPrintSessionReport);
    in.Bool(QStringLiteral("SaveSessionData"), t.SaveSessionData);
    in.Bool(QStringLiteral("AutoSendSessionDataByEMail"), t.AutoSendSessionDataByEMail);
    in.Str(QStringLiteral("SupervisorEMail"), t.SupervisorEMail);
    in.Int(QStringLiteral("ResendEMailCount"), t.ResendEMailCount);
    in.Bool(QStringLiteral("AllowSendSessionDataByEMail"), t.AllowSendSessionDataByEMail);
    in.Bool(QStringLiteral("AllowUnloadSessionData"), t.AllowUnloadSessionData);
    in.Byte(QStringLiteral("TestSessionView"), t.TestSessionView);
    in.Bool(QStringLiteral("SaveUncompletedSessions"), t.SaveUncompletedSessions);
    in.Bool(QStringLiteral("SaveSessionAfterEachAnswer"), t.SaveSessionAfterEachAnswer);

    ReadPart(in, QStringLiteral("Purpose"), *t.Purpose, ReadTextData);
    ReadPart(in, QStringLiteral("Instruction"), *t.Instruction, ReadTextData);
    ReadPart(in, QStringLiteral("Developer"), *t.Developer, ReadDeveloper);
    in.Byte(QStringLiteral("KeptField62"), t.KeptField62);
    ReadPart(in, QStringLiteral("LegalInfo"), *t.LegalInfo, ReadTextData);
    in.Bool(QStringLiteral("ShuffleQuestions"), t.ShuffleQuestions);
    in.Bool(QStringLiteral("ShuffleAnswers"), t.ShuffleAnswers);
    ReadPart(in, QStringLiteral("Language"), *t.Language, ReadLanguage);
    ReadItems(in, QStringLiteral("Translations"), *t.Translations, ReadTranslation);
    ReadPart(in, QStringLiteral("Splash"), *t.Splash, ReadDataUnit);
    ReadItems(in, QStringLiteral("Questions"), *t.Questions, ReadQuestion);
    ReadItems(in, QStringLiteral("Answers"), *t.Answers, ReadAnswer);
    ReadItems(in, QStringLiteral("Sections"), *t.Sections, ReadSection);
    // Uses the kind as the test now holds it. Kind 1 takes Scheme, 2 takes KeptField72,
    // SectionSchemes and FinalAnalyses, 3 takes ScoreSystem, and 4 takes KeptField72 and
    // ScoreSystem. Blocks of another kind are warned about and skipped.
    const QString byKind = QStringLiteral("при TestKind %1").arg(t.TestKind);
    if (t.TestKind == 2 || t.TestKind == 4)
        in.Int(QStringLiteral("KeptField72"), t.KeptField72);
    else
        in.NotStored(QStringLiteral("KeptField72"), byKind);
    if (t.TestKind == 1)
        ReadPart(in, QStringLiteral("Scheme"), *t.Scheme, ReadScheme);
    else
        in.NotStored(QStringLiteral("Scheme"), byKind);
    if (t.TestKind == 2) {
        ReadItems(in, QStringLiteral("SectionSchemes"), *t.SectionSchemes, ReadScheme);
        ReadItems(in, QStringLiteral("FinalAnalyses"), *t.FinalAnalyses, ReadFinal);
    } else {
        in.NotStored({"SectionSchemes", "FinalAnalyses"}, byKind);
    }
    if (t.TestKind == 3 || t.TestKind == 4)
        ReadPart(in, QStringLiteral("ScoreSystem"), *t.ScoreSystem, ReadScoreSystem);
    else
        in.NotStored(QStringLiteral("ScoreSystem"), byKind);

    ReadPart(in, QStringLiteral("IntroText"), *t.IntroText, ReadTextData);
    // Here the flag does not govern the fields around it: the intro dates are read with HasIntro
    // off too, as are MaxRuns with RunLimitOn off and the period with PeriodLimitOn off. WriteTest
    // writes them in the same way.
    in.Bool(QStringLiteral("HasIntro"), t.HasIntro);
    in.Bool(QStringLiteral("IntroUntilDate"), t.IntroUntilDate);
    in.Date(QStringLiteral("IntroDate"), t.IntroDate);
    in.Bool(QStringLiteral("IntroAutoClose"), t.IntroAutoClose);
    in.Date(QStringLiteral("IntroAutoCloseTime"), t.IntroAutoCloseTime);
    in.Byte(QStringLiteral("ProfileMode"), t.ProfileMode);
    in.Int(QStringLiteral("ProfileCount"), t.ProfileCount);
    in.Byte(QStringLiteral("ProfileValueKind"), t.ProfileValueKind);
    in.Bool(QStringLiteral("BranchingOn"), t.BranchingOn);
    in.Byte(QStringLiteral("BranchingKind"), t.BranchingKind);
    ReadItems(in, QStringLiteral("BranchingRules"), *t.BranchingRules, ReadBranching);
    ReadPart(in, QStringLiteral("PreliminaryEstimate"), *t.PreliminaryEstimate, ReadEstimate);
    in.Str(QStringLiteral("KeptBlock5Text"), t.KeptBlock5Text);
    in.Int(QStringLiteral("KeptBlock5Integer"), t.KeptBlock5Integer);
    in.Bool(QStringLiteral("RunLimitOn"), t.RunLimitOn);
    in.Int(QStringLiteral("MaxRuns"), t.MaxRuns);
    in.Bool(QStringLiteral("PeriodLimitOn"), t.PeriodLimitOn);
    in.Date(QStringLiteral("PeriodFrom"), t.PeriodFrom);
    in.Date(QStringLiteral("PeriodTo"), t.PeriodTo);
    in.Byte(QStringLiteral("KeptBlock5AfterPeriod"), t.KeptBlock5AfterPeriod);
    in.Bool(QStringLiteral("AgentBan"), t.AgentBan);
    in.Byte(QStringLiteral("KeptBlock5Byte"), t.KeptBlock5Byte);
    ReadArray(in, QStringLiteral("KeptBlock5Long"), t.KeptBlock5Long, str);
}

// =======================================================================================
// Writing: fields that differ from a fresh record

class TOut {
public:
    // Collects the fields of one object. The typed methods insert a field just when it differs
    // from the default passed in, which works because the readers leave the target alone for a
    // missing field.
    QJsonObject O;
    void Bool(const char *key, bool v, bool def)
    {
        if (v != def)
            O.insert(QLatin1String(key), v);
    }
    // Takes 64 bits so that bytes, 32-bit integers and casted enumerations can all use the one
    // method.
    void Int(const char *key, std::int64_t v, std::int64_t def)
    {
        if (v != def)
            O.insert(QLatin1String(key), qint64(v));
    }
    void Float(const char *key, double v, double def)
    {
        // Compared by bits so that -0.0 against a default of 0.0 is still written, and a NaN equal
        // to its default is not.
        if (!SameBits(v, def))
            O.insert(QLatin1String(key), FloatToJson(v));
    }
    void Str(const char *key, const QString &v, const QString &def)
    {
        if (v != def)
            O.insert(QLatin1String(key), v);
    }
    void Date(const char *key, TDateTime v, TDateTime def)
    {
        // Values that are not finite have to go to FloatToJson, since DateToJson would give null
        // for them.
        if (!SameBits(v.Value, def.Value))
            O.insert(QLatin1String(key), std::isfinite(v.Value) ? DateToJson(v) : FloatToJson(v.Value));
    }
    void Obj(const char *key, const QJsonObject &o)
    {
        // An empty object means that the part equals its default as a whole, so it is dropped and
        // the parent stays short.
        if (!o.isEmpty())
            O.insert(QLatin1String(key), o);
    }
    void Arr(const char *key, const QJsonArray &a)
    {
        // Drops an array without elements. An item equal to its default still counts as an
        // element, because WriteItems adds it as {}.
        if (!a.isEmpty())
            O.insert(QLatin1String(key), a);
    }
    // Merges the fields of a base part.
    void Merge(const QJsonObject &part)
    {
        // Puts the fields of the base part on the same level as the others, which is where the
        // readers expect them. A key that is already present would be overwritten.
        for (auto it = part.constBegin(); it != part.constEnd(); ++it)
            O.insert(it.key(), it.value());
    }
};

// Writes one element for each item, even when nothing in it differs. Three items of which the
// second is all defaults give three elements with {} in the middle, so the number and order of the
// items survive.
template <class T, class F> QJsonArray WriteItems(const TNVCollection<T> &items, F writeItem)
{
    QJsonArray a;
    TNVCollection<T> fresh; // each item is compared with a fresh one at the same place
    // The fresh collection grows in step with the index, so item i is compared with the item that
    // Add makes as number i. Defaults that depend on the position would thus be left out
    // correctly.
    for (int i = 0; i < items.Count(); ++i)
        a.append(writeItem(*items.Items(i), *fresh.Add()));
    return a;
}

QJsonObject WriteDuplex(const TDuplexInteger &p, const TDuplexInteger &d)
{
    TOut o;
    o.Int("Value1", p.Value1, d.Value1);
    o.Int("Value2", p.Value2, d.Value2);
    o.Bool("Demo", p.Demo, d.Demo);
    return o.O;
}

QJsonObject WriteSynonym(const TKeyWordSynonym &s, const TKeyWordSynonym &d)
{
    TOut o;
    o.Str("Text", s.Text, d.Text);
    o.Float("Weight", s.Weight, d.Weight);
    return o.O;
}

TDateTime VariantDate(const QVariant &v)
{
    // A bound may hold a TDateTime, as ReadLimit stores it, or something convertible to a number.
    // An empty variant converts to 0.
    if (v.metaType() == QMetaType::fromType<TDateTime>())
        return v.value<TDateTime>();
    return TDateTime(v.toDouble());
}

// Stops after Kind or Condition in the same cases as ReadLimit. Output that reached further would
// come back as warnings about fields that are not stored.
QJsonObject WriteLimit(const TNVLimit &l, const TNVLimit &d)
{
    TOut o;
    o.Int("Kind", l.Kind, d.Kind);
    if (l.Kind == 0)
        return o.O;
    o.Int("Condition", l.Condition, d.Condition);
    if (l.Condition == 0 || ((l.Kind == 1 || l.Kind == 4) && l.Condition != 3 && l.Condition != 4))
        return o.O;
    // The masked value chooses the type of the payload, as in ReadLimit; a value outside 1 to 7
    // writes nothing more.
    switch (l.Kind & 127) {
    case 1:
        o.Str("Text", l.Text, d.Text);
        o.Int("MatchMode", l.MatchMode, d.MatchMode);
        if (l.MatchMode == 0) {
            o.Bool("CaseSensitive", l.CaseSensitive, d.CaseSensitive);
            o.Bool("WholeText", l.WholeText, d.WholeText);
        }
        o.Arr("Synonyms", WriteItems(*l.Synonyms, WriteSynonym));
        break;
    case 2:
        // The bounds are compared with zero and not with the default record. An empty variant
        // converts to 0 too, so neither an unset bound nor a zero one is written.
        o.Int("LowValue", l.LowValue.toInt(), 0);
        o.Int("HighValue", l.HighValue.toInt(), 0);
        break;
    case 3:
        o.Float("LowValue", l.LowValue.toDouble(), 0.0);
        o.Float("HighValue", l.HighValue.toDouble(), 0.0);
        break;
    case 4:
        o.Bool("LowValue", l.LowValue.toBool(), false);
        break;
    case 5:
    case 6:
    case 7:
        o.Date("LowValue", VariantDate(l.LowValue), TDateTime());
        o.Date("HighValue", VariantDate(l.HighValue), TDateTime());
        break;
    default:
        break;
    }
    return o.O;
}

// An item with ItemType 0 gives at most that one field, and one with PlaceType 0 at most two,
// whatever else the record still holds.
QJsonObject WriteDataUnit(const TNVDataUnit &u, const TNVDataUnit &d)
{
    TOut o;
    o.Int("ItemType", u.ItemType, d.ItemType);
    if (u.ItemType == 0)
        return o.O;
    o.Int("PlaceType", u.PlaceType, d.PlaceType);
    if (u.PlaceType == 0)
        return o.O;
    o.Str("Caption", u.Caption, d.Caption);
    o.Str("Descript", u.Descript, d.Descript);
    o.Str("ItemName", u.ItemName, d.ItemName);
    if (u.ItemType == 7)
        o.Str("ItemApp", u.ItemApp, d.ItemApp);
    o.Bool("IsAutoShow", u.IsAutoShow, d.IsAutoShow);
    return o.O;
}

// The document of type 2 is written in the most readable form that can be turned back into the
// same bytes. Text is compared with the empty string, so a text that is not empty is written even
// when the default record has the same one.
QJsonObject WriteTextData(const TNorvaneTextData &t, const TNorvaneTextData &d)
{
    TOut o;
    o.Int("TextType", t.TextType, d.TextType);
    switch (t.TextType) {
    case 0:
        o.Str("Text", t.Text, QString());
        break;
    case 1:
        o.Str("Text", t.Text, QString());
        o.Str("FormatName", t.FormatName, d.FormatName);
        break;
    case 2: {
        // A record without a data object is treated like one with no bytes, and then just its text
        // is written.
        const QByteArray bytes = t.Data ? t.Data->Data() : QByteArray();
        // The HTML form is used only when building the document again from the parsed parts gives
        // the very same bytes. If it does not, or the bytes cannot be parsed, the last branch
        // writes them as Base64, so nothing the HTML form cannot express is lost.
        const std::optional<TFormattedDocument> doc = ReadFormattedDocument(bytes);
        if (bytes.isEmpty()) {
            o.Str("Text", t.Text, QString());
        } else if (doc && BuildFormattedDocument(doc->Html, doc->Pictures) == bytes) {
            QJsonObject data;
            data.insert(QStringLiteral("Html"), doc->Html);
            QJsonArray pictures;
            for (const TEmbeddedPicture &p : doc->Pictures) {
                QJsonObject picture;
                picture.insert(QStringLiteral("Name"), p.Name);
                // Pictures are embedded as Base64 and never as "File", so the output does not
                // depend on files beside it for them.
                picture.insert(QStringLiteral("Bytes"), QString::fromLatin1(p.Bytes.toBase64()));
                pictures.append(picture);
            }
            if (!pictures.isEmpty())
                data.insert(QStringLiteral("Pictures"), pictures);
            o.O.insert(QStringLiteral("Data"), data);
            // Text equal to what the HTML yields is left out, because ReadDocumentData derives it
            // again. Different text is inserted directly, without the comparison of Str, so that
            // an empty one is written as well and stops the reader from deriving it.
            if (t.Text != PlainTextFromHtml(doc->Html))
                o.O.insert(QStringLiteral("Text"), t.Text);
        } else {
            // The reader derives no text for this form, so whatever is not empty has to be written
            // beside the bytes.
            o.O.insert(QStringLiteral("Data"), QString::fromLatin1(bytes.toBase64()));
            o.Str("Text", t.Text, QString());
        }
        break;
    }
    default:
        break;
    }
    return o.O;
}

QJsonObject WriteRepresentation(const TNVRepresentationItem &r, const TNVRepresentationItem &d)
{
    TOut o;
    // The merge keeps the text fields on the level of the representation, matching
    // ReadRepresentation, which reads them from the same object.
    o.Merge(WriteTextData(r, d));
    o.Arr("DataUnits", WriteItems(*r.DataUnits, WriteDataUnit));
    return o.O;
}

QJsonObject WriteDeveloper(const TDeveloper &v, const TDeveloper &d)
{
    TOut o;
    o.Str("Name", v.Name, d.Name);
    o.Str("Organisation", v.Organisation, d.Organisation);
    o.Str("WWW", v.WWW, d.WWW);
    o.Str("EMail", v.EMail, d.EMail);
    o.Str("OtherContacts", v.OtherContacts, d.OtherContacts);
    o.Str("Awards", v.Awards, d.Awards);
    o.Str("Additional", v.Additional, d.Additional);
    o.Str("CopyrightText", v.CopyrightText, d.CopyrightText);
    return o.O;
}

QJsonObject WriteLanguage(const TLanguageItem &l, const TLanguageItem &d)
{
    TOut o;
    o.Str("Name", l.Name, d.Name);
    o.Str("LocaleID", l.LocaleID, d.LocaleID);
    o.Str("Ext", l.Ext, d.Ext);
    return o.O;
}

QJsonObject WriteTranslation(const TTranslationItem &t, const TTranslationItem &d)
{
    TOut o;
    o.Obj("Language", WriteLanguage(*t.Language, *d.Language));
    // Inserted directly instead of through Arr, so an empty list that differs from the default is
    // written as [] and clears the list on reading.
    if (t.Strings != d.Strings)
        o.O.insert(QStringLiteral("Strings"), QJsonArray::fromStringList(t.Strings));
    return o.O;
}

// The ranges of KeyKind are those of ReadKey and have to change together with them. Values left in
// the record for another kind are not written.
QJsonObject WriteKey(const TNVKey &k, const TNVKey &d)
{
    TOut o;
    o.Int("KeyKind", k.KeyKind, d.KeyKind);
    if (k.KeyKind == 1)
        o.Int("AnswerIndex", k.AnswerIndex, d.AnswerIndex);
    if (k.KeyKind >= 2 && k.KeyKind <= 4)
        o.Arr("Pairs", WriteItems(*k.Pairs, WriteDuplex));
    if (k.KeyKind >= 5 && k.KeyKind <= 18)
        o.Obj("Limit", WriteLimit(*k.Limit, *d.Limit));
    if (k.KeyKind >= 12 && k.KeyKind <= 18)
        o.Arr("Limits", WriteItems(*k.Limits, WriteLimit));
    return o.O;
}

QJsonObject WriteAnswer(const TAnswer &a, const TAnswer &d)
{
    TOut o;
    o.Merge(WriteRepresentation(a, d));
    o.Str("Ident", a.Ident, d.Ident);
    o.Int("AnswerKind", a.AnswerKind, d.AnswerKind);
    o.Float("Value", a.Value, d.Value);
    return o.O;
}

QJsonObject WriteTip(const TTip &t, const TTip &d)
{
    TOut o;
    o.Merge(WriteRepresentation(t, d));
    o.Int("TipFlag", t.TipFlag, d.TipFlag);
    o.Str("Name", t.Name, d.Name);
    o.Float("Cost", t.Cost, d.Cost);
    return o.O;
}

QJsonObject WriteQuestion(const TQuestion &q, const TQuestion &d)
{
    TOut o;
    o.Merge(WriteRepresentation(q, d));
    o.Str("Ident", q.Ident, d.Ident);
    o.Int("Kind", q.Kind, d.Kind);
    o.Float("Weight", q.Weight, d.Weight);
    o.Str("AnswerList", q.AnswerList, d.AnswerList);
    o.Bool("QuestionFlag", q.QuestionFlag, d.QuestionFlag);
    o.Bool("HasTimeLimit", q.HasTimeLimit, d.HasTimeLimit);
    // A time limit left over while the flag is off is not written, as ReadQuestion would just warn
    // about it and drop it.
    if (q.HasTimeLimit)
        o.Int("TimeLimit", q.TimeLimit, d.TimeLimit);
    o.Str("LeftItems", q.LeftItems, d.LeftItems);
    o.Obj("Key", WriteKey(*q.Key, *d.Key));
    o.Obj("Feedback", WriteRepresentation(*q.Feedback, *d.Feedback));
    o.Arr("Tips", WriteItems(*q.Tips, WriteTip));
    o.Bool("HasIntro", q.HasIntro, d.HasIntro);
    if (q.HasIntro) {
        o.Obj("Intro", WriteTextData(*q.Intro, *d.Intro));
        o.Bool("IntroUntilDate", q.IntroUntilDate, d.IntroUntilDate);
        o.Date("IntroDate", q.IntroDate, d.IntroDate);
        o.Bool("IntroAutoClose", q.IntroAutoClose, d.IntroAutoClose);
        o.Date("IntroAutoCloseTime", q.IntroAutoCloseTime, d.IntroAutoCloseTime);
    }
    return o.O;
}

QJsonObject WriteSection(const TSection &s, const TSection &d)
{
    TOut o;
    o.Str("Name", s.Name, d.Name);
    o.Str("Description", s.Description, d.Description);
    o.Str("QuestionList", s.QuestionList, d.QuestionList);
    o.Bool("UseAll", s.UseAll, d.UseAll);
    o.Int("DrawCount", s.DrawCount, d.DrawCount);
    return o.O;
}

QJsonObject WriteSubItem(const TAnalyseSubItem &s, const TAnalyseSubItem &d)
{
    TOut o;
    o.Int("QuestionIndex", s.QuestionIndex, d.QuestionIndex);
    o.Int("AnswerIndex", s.AnswerIndex, d.AnswerIndex);
    o.Float("Weight", s.Weight, d.Weight);
    return o.O;
}

// Writes the pairs governed by IsSexLimit and IsAgeLimit just with their flag on, and
// ResultEstimation just with IsAttest off, as ReadOutcome expects.
QJsonObject WriteOutcome(const TAnalyseItem &a, const TAnalyseItem &d)
{
    TOut o;
    o.Bool("IsSexLimit", a.IsSexLimit, d.IsSexLimit);
    o.Bool("IsAgeLimit", a.IsAgeLimit, d.IsAgeLimit);
    if (a.IsSexLimit)
        o.Int("Sex", a.Sex, d.Sex);
    if (a.IsAgeLimit) {
        o.Float("AgeMin", a.AgeMin, d.AgeMin);
        o.Float("AgeMax", a.AgeMax, d.AgeMax);
    }
    o.Float("IntervalMin", a.IntervalMin, d.IntervalMin);
    o.Float("IntervalMax", a.IntervalMax, d.IntervalMax);
    o.Float("PresCoeff", a.PresCoeff, d.PresCoeff);
    o.Bool("IsAttest", a.IsAttest, d.IsAttest);
    if (!a.IsAttest)
        o.Float("ResultEstimation", a.ResultEstimation, d.ResultEstimation);
    o.Str("ResultFormulation", a.ResultFormulation, d.ResultFormulation);
    o.Obj("ResultDescription", WriteTextData(*a.ResultDescription, *d.ResultDescription));
    o.Obj("ResultLookAt", WriteDataUnit(*a.ResultLookAt, *d.ResultLookAt));
    return o.O;
}

QJsonObject WriteScheme(const TAnalyseScheme &s, const TAnalyseScheme &d)
{
    TOut o;
    o.Int("SchemeKind", s.SchemeKind, d.SchemeKind);
    if (s.SchemeKind == 0)
        return o.O;
    // The same split as in ReadScheme: sub-items belong to kinds 1 and 2, the outcomes to every
    // kind that gets past the return above.
    if (s.SchemeKind == 1 || s.SchemeKind == 2)
        o.Arr("SubItems", WriteItems(s.SubItems, WriteSubItem));
    o.Arr("AnalyseItems", WriteItems(s.AnalyseItems, WriteOutcome));
    o.Int("ModifierKind", s.ModifierKind, d.ModifierKind);
    if (s.ModifierKind != 0)
        o.Float("ModifierValue", s.ModifierValue, d.ModifierValue);
    return o.O;
}

QJsonObject WriteCombItem(const TFinalAnalyseCombItem &c, const TFinalAnalyseCombItem &d)
{
    TOut o;
    o.Int("SectionIndex", c.SectionIndex, d.SectionIndex);
    o.Float("MinValue", c.MinValue, d.MinValue);
    o.Float("MaxValue", c.MaxValue, d.MaxValue);
    o.Int("ValueKind", c.ValueKind, d.ValueKind);
    return o.O;
}

QJsonObject WriteFinal(const TFinalAnalyse &f, const TFinalAnalyse &d)
{
    TOut o;
    o.Int("FinalKind", f.FinalKind, d.FinalKind);
    o.Int("AggregateKind", f.AggregateKind, d.AggregateKind);
    // The base fields join the same object. WriteOutcome compares them with the base part of the
    // same default record d.
    o.Merge(WriteOutcome(f, d));
    if (f.FinalKind == 1)
        o.Arr("CombItems", WriteItems(f.CombItems, WriteCombItem));
    return o.O;
}

QJsonObject WriteBranching(const TBranchingItem &b, const TBranchingItem &d)
{
    TOut o;
    o.Int("QuestionIndex", b.QuestionIndex, d.QuestionIndex);
    o.Int("RightTarget", b.RightTarget, d.RightTarget);
    o.Int("WrongTarget", b.WrongTarget, d.WrongTarget);
    return o.O;
}

QJsonObject WritePEBranch(const TPEBranch &b, const TPEBranch &d)
{
    TOut o;
    o.Float("MinPercent", b.MinPercent, d.MinPercent);
    o.Float("MaxPercent", b.MaxPercent, d.MaxPercent);
    o.Str("Sections", b.Sections, d.Sections);
    return o.O;
}

QJsonObject WriteEstimate(const TPreliminaryEstimate &e, const TPreliminaryEstimate &d)
{
    TOut o;
    o.Int("PreliminarySection", e.PreliminarySection, d.PreliminarySection);
    o.Int("Basis", e.Basis, d.Basis);
    o.Arr("Branches", WriteItems(e.Branches, WritePEBranch));
    return o.O;
}

QJsonObject WriteScoreSystem(const TPredeterminedAnalyse &s, const TPredeterminedAnalyse &d)
{
    TOut o;
// Expands to a comparison of the member in both records under its own name, for example
// o.Float("pa_Abstention1", s.pa_Abstention1, d.pa_Abstention1).
#define QV_WRITE_FLOAT(name) o.Float(#name, s.name, d.name);
#define QV_WRITE_BOOL(name) o.Bool(#name, s.name, d.name);
#define QV_WRITE_INT(name) o.Int(#name, s.name, d.name);
    QV_SCORE_FLOATS(QV_WRITE_FLOAT)
    QV_SCORE_BOOLS(QV_WRITE_BOOL)
    QV_SCORE_INTS(QV_WRITE_INT)
#undef QV_WRITE_FLOAT
#undef QV_WRITE_BOOL
#undef QV_WRITE_INT
    o.Int("ss_ScoreSystemType", std::uint8_t(s.ss_ScoreSystemType), std::uint8_t(d.ss_ScoreSystemType));
    o.Arr("pa_AnalyseItems", WriteItems(s.pa_AnalyseItems, WriteOutcome));
    return o.O;
}

// Writes the array whole or not at all, since ReadArray insists on exactly N elements. If one of
// three values differs from the default, all three are written.
template <class T, size_t N, class F> void WriteArray(TOut &o, const char *key, const std::array<T, N> &v, const std::array<T, N> &d, F one)
{
    bool same = true;
    // The JSON forms are compared, not the values, so one callback serves both the test and the
    // output. Two NaN floats count as equal because both become the string "NaN".
    for (size_t i = 0; i < N; ++i)
        same = same && one(v[i]) == one(d[i]);
    if (same)
        return;
    QJsonArray a;
    for (size_t i = 0; i < N; ++i)
        a.append(one(v[i]));
    o.O.insert(QLatin1String(key), a);
}

QJsonValue KeptPairJson(const TTestKeptPair &p)
{
    TOut o;
    // The defaults are fixed here because WriteArray compares whole pairs by itself; an empty pair
    // becomes {} and still holds its place in the array.
    o.Int("Code", p.Code, 0);
    o.Str("Text", p.Text, QString());
    return o.O;
}

// The baseline of a description: a fresh test whose three "UseGlobal" flags are false.
void MakeBaseline(TTest &t)
{
    // ReadTest sets these flags to false for each description it reads. Against this baseline they
    // stay out of the output unless a test loaded from a file has one of them on.
    t.UseGlobalFeedbackSettings = false;
    t.UseGlobalResultSettings = false;
    t.UseGlobalScoreSystem = false;
}

// The counterpart of ReadTest: t is the test and d the baseline it is compared with. A field that
// is read there but not written here would get lost in a dump, and Diff could not notice that the
// file changed it, because both sides of that comparison come from this function.
QJsonObject WriteTest(const TTest &t, const TTest &d)
{
    TOut o;
    o.Int("Version", t.Version, d.Version);
    o.Int("CodingLevel", t.CodingLevel, d.CodingLevel);
    o.Bool("IsValid", t.IsValid, d.IsValid);
    o.Date("Created", t.Created, d.Created);
    o.Date("Modified", t.Modified, d.Modified);
    // Written as one of the first fields, but its place has no meaning: the readers find fields by
    // name.
    o.Int("TestKind", t.TestKind, d.TestKind);
    o.Int("TestQuestionCount", t.TestQuestionCount, d.TestQuestionCount);
    o.Int("TestRating", t.TestRating, d.TestRating);
    o.Str("TestName", t.TestName, d.TestName);
    o.Str("AltName", t.AltName, d.AltName);
    o.Str("TID", t.TID, d.TID);
    o.Str("Category", t.Category, d.Category);
    o.Str("SubCategory", t.SubCategory, d.SubCategory);
    o.Int("KeptField12", t.KeptField12, d.KeptField12);
    o.Bool("HasTimeLimit", t.HasTimeLimit, d.HasTimeLimit);
    if (t.HasTimeLimit)
        o.Date("TimeLimit", t.TimeLimit, d.TimeLimit);
    o.Bool("IsSexLimit", t.IsSexLimit, d.IsSexLimit);
    if (t.IsSexLimit)
        o.Int("Sex", t.Sex, d.Sex);
    o.Bool("IsAgeLimit", t.IsAgeLimit, d.IsAgeLimit);
    if (t.IsAgeLimit) {
        o.Float("AgeMin", t.AgeMin, d.AgeMin);
        o.Float("AgeMax", t.AgeMax, d.AgeMax);
    }
    auto str = [](const QString &s) { return QJsonValue(s); };
    auto num = [](auto v) { return QJsonValue(qint64(v)); };
    auto real = [](double v) { return FloatToJson(v); };
    // The same choice as in the Date method of TOut, needed here because the array elements are
    // not inserted one by one under a key.
    auto date = [](TDateTime v) { return std::isfinite(v.Value) ? DateToJson(v) : FloatToJson(v.Value); };
    WriteArray(o, "KeptField19", t.KeptField19, d.KeptField19, str);
    o.Int("HeaderCode", t.HeaderCode, d.HeaderCode);
    o.Int("KeptField21", t.KeptField21, d.KeptField21);
    o.Int("KeptField22Byte", t.KeptField22Byte, d.KeptField22Byte);
    o.Str("KeptField22Text", t.KeptField22Text, d.KeptField22Text);
    WriteArray(o, "KeptField23", t.KeptField23, d.KeptField23, KeptPairJson);
    o.Int("KeptField24First", t.KeptField24First, d.KeptField24First);
    o.Bool("AllowedInAgent", t.AllowedInAgent, d.AllowedInAgent);
    o.Int("KeptField24Third", t.KeptField24Third, d.KeptField24Third);
    o.Bool("HasRegistrationPassword", t.HasRegistrationPassword, d.HasRegistrationPassword);
    o.Str("RegistrationPassword", t.RegistrationPassword, d.RegistrationPassword);
    WriteArray(o, "KeptField26", t.KeptField26, d.KeptField26, KeptPairJson);
    o.Bool("HasTestingPassword", t.HasTestingPassword, d.HasTestingPassword);
    o.Str("TestingPassword", t.TestingPassword, d.TestingPassword);
    o.Bool("IsBlocked", t.IsBlocked, d.IsBlocked);
    o.Bool("NotificationRequired", t.NotificationRequired, d.NotificationRequired);
    WriteArray(o, "KeptField29", t.KeptField29, d.KeptField29, num);
    WriteArray(o, "KeptShortStrings", t.KeptShortStrings, d.KeptShortStrings, str);
    WriteArray(o, "KeptLongStrings", t.KeptLongStrings, d.KeptLongStrings, str);
    WriteArray(o, "KeptIntegers", t.KeptIntegers, d.KeptIntegers, num);
    WriteArray(o, "KeptFloats", t.KeptFloats, d.KeptFloats, real);
    WriteArray(o, "KeptDateTimes", t.KeptDateTimes, d.KeptDateTimes, date);

    // ReadTest never leaves this flag on, but a test loaded from a file may have it on, and then
    // the dump shows it.
    o.Bool("UseGlobalFeedbackSettings", t.UseGlobalFeedbackSettings, d.UseGlobalFeedbackSettings);
    o.Bool("AnswerRefusalEnabled", t.AnswerRefusalEnabled, d.AnswerRefusalEnabled);
    o.Bool("TipsEnabled", t.TipsEnabled, d.TipsEnabled);
    o.Bool("ShowQuestionAnswerResult", t.ShowQuestionAnswerResult, d.ShowQuestionAnswerResult);
    o.Bool("ShowAnswerCorrectionInfo", t.ShowAnswerCorrectionInfo, d.ShowAnswerCorrectionInfo);
    o.Bool("ShowGettingPointsInfo", t.ShowGettingPointsInfo, d.ShowGettingPointsInfo);
    o.Bool("ShowMaxAvailablePointsInfo", t.ShowMaxAvailablePointsInfo, d.ShowMaxAvailablePointsInfo);
    o.Bool("ShowRightAnswerMessage", t.ShowRightAnswerMessage, d.ShowRightAnswerMessage);
    o.Str("RightAnswerMessage", t.RightAnswerMessage, d.RightAnswerMessage);
    o.Bool("ShowWrongAnswerMessage", t.ShowWrongAnswerMessage, d.ShowWrongAnswerMessage);
    o.Str("WrongAnswerMessage", t.WrongAnswerMessage, d.WrongAnswerMessage);
    o.Bool("PlayRightAnswerSound", t.PlayRightAnswerSound, d.PlayRightAnswerSound);
    o.Str("RightAnswerSoundFileName", t.RightAnswerSoundFileName, d.RightAnswerSoundFileName);
    o.Bool("PlayWrongAnswerSound", t.PlayWrongAnswerSound, d.PlayWrongAnswerSound);
    o.Str("WrongAnswerSoundFileName", t.WrongAnswerSoundFileName, d.WrongAnswerSoundFileName);
    o.Bool("LetFeedBack", t.LetFeedBack, d.LetFeedBack);
    o.Bool("BackActionDisabled", t.BackActionDisabled, d.BackActionDisabled);
    o.Str("BackDisabledList", t.BackDisabledList, d.BackDisabledList);

    o.Bool("UseGlobalResultSettings", t.UseGlobalResultSettings, d.UseGlobalResultSettings);
    o.Bool("ShowSessionResult", t.ShowSessionResult, d.ShowSessionResult);
    o.Bool("ShowSessionResultOutcomePage", t.ShowSessionResultOutcomePage, d.ShowSessionResultOutcomePage);
    o.Bool("ShowSessionResultAnswersPage", t.ShowSessionResultAnswersPage, d.ShowSessionResultAnswersPage);
    o.Bool("ShowSessionResultChartPage", t.ShowSessionResultChartPage, d.ShowSessionResultChartPage);
    o.Bool("AllowCopySessionResult", t.AllowCopySessionResult, d.AllowCopySessionResult);
    o.Bool("AllowSaveSessionResult", t.AllowSaveSessionResult, d.AllowSaveSessionResult);
    o.Bool("AllowPreviewSessionReport", t.AllowPreviewSessionReport, d.AllowPreviewSessionReport);
    o.Bool("AllowPrintSessionReport", t.AllowPrintSessionReport, d.AllowPrintSessionReport);
    o.Bool("SaveSessionData", t.SaveSessionData, d.SaveSessionData);
    o.Bool("AutoSendSessionDataByEMail", t.AutoSendSessionDataByEMail, d.AutoSendSessionDataByEMail);
    o.Str("SupervisorEMail", t.SupervisorEMail, d.SupervisorEMail);
    o.Int("ResendEMailCount", t.ResendEMailCount, d.ResendEMailCount);
    o.Bool("AllowSendSessionDataByEMail", t.AllowSendSessionDataByEMail, d.AllowSendSessionDataByEMail);
    o.Bool("AllowUnloadSessionData", t.AllowUnloadSessionData, d.AllowUnloadSessionData);
    o.Int("TestSessionView", t.TestSessionView, d.TestSessionView);
    o.Bool("SaveUncompletedSessions", t.SaveUncompletedSessions, d.SaveUncompletedSessions);
    o.Bool("SaveSessionAfterEachAnswer", t.SaveSessionAfterEachAnswer, d.SaveSessionAfterEachAnswer);

    o.Obj("Purpose", WriteTextData(*t.Purpose, *d.Purpose));
    o.Obj("Instruction", WriteTextData(*t.Instruction, *d.Instruction));
    o.Obj("Developer", WriteDeveloper(*t.Developer, *d.Developer));
    o.Int("KeptField62", t.KeptField62, d.KeptField62);
    o.Obj("LegalInfo", WriteTextData(*t.LegalInfo, *d.LegalInfo));
    o.Bool("ShuffleQuestions", t.ShuffleQuestions, d.ShuffleQuestions);
    o.Bool("ShuffleAnswers", t.ShuffleAnswers, d.ShuffleAnswers);
    o.Obj("Language", WriteLanguage(*t.Language, *d.Language));
    o.Arr("Translations", WriteItems(*t.Translations, WriteTranslation));
    o.Obj("Splash", WriteDataUnit(*t.Splash, *d.Splash));
    o.Arr("Questions", WriteItems(*t.Questions, WriteQuestion));
    o.Arr("Answers", WriteItems(*t.Answers, WriteAnswer));
    o.Arr("Sections", WriteItems(*t.Sections, WriteSection));
    if (t.TestKind == 2 || t.TestKind == 4)
        o.Int("KeptField72", t.KeptField72, d.KeptField72);
    if (t.TestKind == 1)
        o.Obj("Scheme", WriteScheme(*t.Scheme, *d.Scheme));
    if (t.TestKind == 2) {
        o.Arr("SectionSchemes", WriteItems(*t.SectionSchemes, WriteScheme));
        o.Arr("FinalAnalyses", WriteItems(*t.FinalAnalyses, WriteFinal));
    }
    o.Bool("UseGlobalScoreSystem", t.UseGlobalScoreSystem, d.UseGlobalScoreSystem);
    // The score system is written just when the test uses its own. A test that relies on the
    // global one gets the flag instead, written in the step above.
    if ((t.TestKind == 3 || t.TestKind == 4) && !t.UseGlobalScoreSystem)
        o.Obj("ScoreSystem", WriteScoreSystem(*t.ScoreSystem, *d.ScoreSystem));

    o.Obj("IntroText", WriteTextData(*t.IntroText, *d.IntroText));
    o.Bool("HasIntro", t.HasIntro, d.HasIntro);
    o.Bool("IntroUntilDate", t.IntroUntilDate, d.IntroUntilDate);
    o.Date("IntroDate", t.IntroDate, d.IntroDate);
    o.Bool("IntroAutoClose", t.IntroAutoClose, d.IntroAutoClose);
    o.Date("IntroAutoCloseTime", t.IntroAutoCloseTime, d.IntroAutoCloseTime);
    o.Int("ProfileMode", t.ProfileMode, d.ProfileMode);
    o.Int("ProfileCount", t.ProfileCount, d.ProfileCount);
    o.Int("ProfileValueKind", t.ProfileValueKind, d.ProfileValueKind);
    o.Bool("BranchingOn", t.BranchingOn, d.BranchingOn);
    o.Int("BranchingKind", t.BranchingKind, d.BranchingKind);
    o.Arr("BranchingRules", WriteItems(*t.BranchingRules, WriteBranching));
    o.Obj("PreliminaryEstimate", WriteEstimate(*t.PreliminaryEstimate, *d.PreliminaryEstimate));
    o.Str("KeptBlock5Text", t.KeptBlock5Text, d.KeptBlock5Text);
    o.Int("KeptBlock5Integer", t.KeptBlock5Integer, d.KeptBlock5Integer);
    o.Bool("RunLimitOn", t.RunLimitOn, d.RunLimitOn);
    o.Int("MaxRuns", t.MaxRuns, d.MaxRuns);
    o.Bool("PeriodLimitOn", t.PeriodLimitOn, d.PeriodLimitOn);
    o.Date("PeriodFrom", t.PeriodFrom, d.PeriodFrom);
    o.Date("PeriodTo", t.PeriodTo, d.PeriodTo);
    o.Int("KeptBlock5AfterPeriod", t.KeptBlock5AfterPeriod, d.KeptBlock5AfterPeriod);
    o.Bool("AgentBan", t.AgentBan, d.AgentBan);
    o.Int("KeptBlock5Byte", t.KeptBlock5Byte, d.KeptBlock5Byte);
    WriteArray(o, "KeptBlock5Long", t.KeptBlock5Long, d.KeptBlock5Long, str);
    return o.O;
}

// =======================================================================================
// What the writers did to the description: the stored form against the given one

QString Shown(const QJsonValue &v)
{
    // An undefined value means that the field was left out of the JSON form, which for these
    // writers is the same as the default.
    if (v.isUndefined())
        return QStringLiteral("(значение по умолчанию)");
    // Strings are shown in quotes, objects and arrays as compact JSON. A JSON document cannot hold
    // a bare number or logical value, so such a value is wrapped in an array and the brackets are
    // cut off again: "[5]" becomes "5".
    QString text;
    if (v.isString())
        text = QLatin1Char('"') + v.toString() + QLatin1Char('"');
    else if (v.isObject())
        text = QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    else if (v.isArray())
        text = QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    else
        text = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    // Line breaks are shown as \r and \n so that each warning stays on one line.
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    // A long value is cut to 77 characters and three dots, 80 in all.
    if (text.size() > 80)
        text = text.left(77) + QStringLiteral("...");
    return text;
}

// Finds the likely cause by repeating the known conversions on the given value and comparing the
// result with the stored one. The first match wins, and the text at the end serves for differences
// that none of the tests explains.
QString Reason(const QString &key, const QJsonValue &given, const QJsonValue &stored)
{
    // Applies both when the kind itself differs and when the whole object is reported, in which
    // case the field is looked for inside the given value.
    if (key == QLatin1String("ItemType") || (given.isObject() && given.toObject().contains(QStringLiteral("ItemType"))))
        return QStringLiteral("медиа без файла (пустое ItemName) сохраняется как пустой элемент");
    if (key == QLatin1String("KeyKind") || (given.isObject() && given.toObject().contains(QStringLiteral("KeyKind"))))
        return QStringLiteral("ключ вида 1 с AnswerIndex меньше -1 читается как ключ вида 0");
    if (given.isString()) {
        const QString g = given.toString();
        const QString s = stored.toString();
        // Tested first, since a replaced character would also keep the comparisons below from
        // matching.
        if (!IsCp1251Representable(g))
            return QStringLiteral("символы вне кодировки Windows-1251 заменены");
        if (s == JoinWrappedLines(g))
            return QStringLiteral("строки склеены: перевод строки внутри абзаца записывается пробелом, пустые строки пропадают");
        // Repeats the round trip of a text of type 1: lines joined by a bar, then each bar turned
        // into CR LF, including bars that were in the text from the start.
        if (s == QString(JoinLinesWithBar(g)).replace(QLatin1Char('|'), QStringLiteral("\r\n")))
            return QStringLiteral("строки текста типа 1 соединяются знаком «|», и каждый «|» читается как перевод строки CR LF");
        // The length is counted in bytes of the Windows-1251 form. A string of 300 Latin letters
        // that comes back as its first 255 meets both conditions.
        if (ToCp1251(g).size() > 255 && g.startsWith(s))
            return QStringLiteral("короткая строка обрезана до 255 байт");
    }
    return QStringLiteral("записывающая процедура сохраняет его иначе");
}

// Walks both JSON forms together and adds a warning for each difference. An undefined side stands
// for the default. The key is passed along with the path because Reason and the ItemName case
// depend on it, and the elements of an array keep the key of the array.
void Diff(const QString &key, const QJsonValue &given, const QJsonValue &stored, const QString &path, QStringList &warnings)
{
    const auto report = [&](const QString &at, const QString &k, const QJsonValue &g, const QJsonValue &s) {
        warnings.append(QStringLiteral("поле «%1» записано как %2 вместо %3: %4").arg(at, Shown(s), Shown(g), Reason(k, g, s)));
    };
    // The given name is the absolute path that MediaPath made, so comparing the two strings
    // directly would report every medium. Only the bare names are compared, and a warning appears
    // when the file was stored under another name.
    if (key == QLatin1String("ItemName") && given.isString() && stored.isString()) {
        const QString bare = BareName(LocalPath(given.toString()));
        if (stored.toString() != bare)
            warnings.append(QStringLiteral("поле «%1»: файл сохранен под именем «%2»").arg(path, stored.toString()));
        return;
    }
    // A part missing on the stored side is compared as an empty object, so its fields are reported
    // one by one instead of as a whole.
    if (given.isObject() && (stored.isObject() || stored.isUndefined())) {
        const QJsonObject g = given.toObject();
        const QJsonObject s = stored.toObject();
        // These fields decide which others exist. When one differs, the fields that hang on it
        // differ as a consequence, so this one is reported and the rest of the object is passed
        // over. If KeyKind 1 came back as 0, there is no second warning about AnswerIndex.
        for (const char *name : {"ItemType", "PlaceType", "KeyKind", "TextType", "SchemeKind", "FinalKind"}) {
            const QString k = QString::fromLatin1(name);
            if (g.value(k) != s.value(k)) {
                report(Sub(path, k), k, g.value(k), s.value(k));
                return;
            }
        }
        // The keys of both sides are needed: a field equal to the default in the description but
        // changed by the file is present only on the stored side.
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
        // Elements are compared as far as both arrays reach, and a different length gives one more
        // warning. With three given and two stored, elements 0 and 1 are compared and then the
        // count is reported.
        for (qsizetype i = 0; i < std::min(g.size(), s.size()); ++i)
            Diff(key, g.at(i), s.at(i), At(path, i), warnings);
        if (g.size() != s.size())
            warnings.append(QStringLiteral("поле «%1»: записано элементов: %2 вместо %3").arg(path).arg(s.size()).arg(g.size()));
        return;
    }
    // Numbers are compared by bits, since == would hide a change between 0.0 and -0.0. NaN and the
    // infinities are strings in this form and go through the plain comparison.
    const bool same = (given.isDouble() && stored.isDouble()) ? SameBits(given.toDouble(), stored.toDouble()) : given == stored;
    if (!same)
        report(path, key, given, stored);
}

// =======================================================================================
// Messages of the stream and of the reader, collected instead of shown

class TCollectingHooks : public IUiHooks {
public:
    // Installs itself for its own lifetime, and the destructor puts the earlier hooks back, also
    // when an exception leaves the block. The initializer runs before the body, so previous_ gets
    // the hooks that were active before. Objects of this class have to end in the reverse order of
    // their creation.
    TCollectingHooks() : previous_(&UiHooks()) { SetUiHooks(this); }
    ~TCollectingHooks() override { SetUiHooks(previous_ == this ? nullptr : previous_); }
    QStringList Messages;
    void Beep() override {}
    // Keeps the text alone, so the callers can join the messages into an error. They also use an
    // empty list as the sign that nothing was reported.
    void ShowMessage(TMessageKind, const QString &, const QString &text) override { Messages.append(text); }
    // Answers with the default at once, so saving and loading do not wait for a user.
    bool AskYesNo(const QString &, const QString &, bool defaultYes) override { return defaultYes; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ProgressBegin(const QString &, int) override {}
    void ProgressStep() override {}
    void ProgressSetPosition(int) override {}
    void ProgressEnd() override {}
    void ProcessMessages() override {}

private:
    // Not owned; it must stay alive until the destructor hands it back.
    IUiHooks *previous_;
};

// Makes the target match the source, including its absence: a test without a companion folder
// removes the one left by an earlier build and returns true.
bool ReplaceFolder(const QString &source, const QString &target)
{
    // The old folder has to go first, as QDir's rename does not replace an existing target.
    if (QFileInfo(target).isDir() && !QDir(target).removeRecursively())
        return false;
    if (!QFileInfo(source).isDir())
        return true;
    return QDir().rename(source, target);
}

// Uses the standard library because its rename replaces an existing file, which QFile's rename
// refuses to do. With the error_code a failure comes back as false and not as an exception.
bool ReplaceFile(const QString &source, const QString &target)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(source.toStdString()), std::filesystem::path(target.toStdString()), error);
    return !error;
}

} // namespace

// =======================================================================================

void TestFromJson(const QJsonObject &json, TTest &test, const QString &baseFolder, QStringList &warnings)
{
    // The test should be fresh: fields the description leaves out keep whatever the test holds,
    // and list items are added to those already there.
    TReadContext ctx;
    ctx.Warnings = &warnings;
    // Without a "MediaFolder" field, media names are relative to the base folder.
    ctx.MediaFolder = QDir(baseFolder).absolutePath();
    TIn in(ctx, json, QString());
    QString mediaFolder;
    // Has to be read before ReadTest, which opens media files on the way. The reader holds the
    // context by reference, so the folder set below takes effect although the reader already
    // exists. An absolute MediaFolder is used as it is.
    in.Str(QStringLiteral("MediaFolder"), mediaFolder);
    if (!mediaFolder.isEmpty()) {
        // A missing folder is reported by the first medium it should hold.
        ctx.MediaFolder = QFileInfo(QDir(baseFolder).filePath(mediaFolder)).absoluteFilePath();
    }
    // Sets the three flags before reading, so the test starts from the same state as the baseline
    // it is later compared with.
    MakeBaseline(test);
    ReadTest(in, test);
    // Checks the keys of the top level, MediaFolder among them; the nested objects have been
    // checked by their own readers.
    in.Finish();
}

QJsonObject TestToJson(const TTest &test)
{
    // Made new for each call. The media folder is not part of the result, as the test does not
    // know it; DumpTestFile adds it.
    TTest baseline;
    MakeBaseline(baseline);
    return WriteTest(test, baseline);
}

TTestJsonJob BuildTestFileFromJson(const QByteArray &description, const QString &baseFolder, const QString &outFile)
{
    // Ok is set at the very end, so each early return just fills in Error. Warnings collected
    // before a failure stay in the job.
    TTestJsonJob job;
    if (description.size() > kMaxDescriptionSize) {
        job.Error = QStringLiteral("описание теста больше %1 байт").arg(kMaxDescriptionSize);
        return job;
    }
    // A syntax error is reported with its offset, as there is no field path to name before the
    // text is parsed.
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
        // Reading already opens pictures and checks that the media exist, so a missing file ends
        // the build before anything is written.
        TestFromJson(doc.object(), test, baseFolder, job.Warnings);
    } catch (const ETestJsonError &e) {
        job.Error = e.Message();
        return job;
    }
    // Both forms against one baseline: defaults taken from the clock must not differ.
    TTest baseline;
    MakeBaseline(baseline);
    // Taken from the filled test and not from the raw JSON, so defaults and skipped fields are
    // already settled. What Diff finds later comes from saving and loading alone.
    const QJsonObject given = WriteTest(test, baseline);

    const QFileInfo out(outFile);
    // The folder is created beside the output, so the renames at the end normally stay on one file
    // system and do not have to copy. Qt replaces the X characters with a unique ending and
    // removes the folder with its contents when the object goes out of scope, on the error paths
    // too.
    QTemporaryDir work(out.absolutePath() + QStringLiteral("/.quorvina-testfile-XXXXXX"));
    if (!work.isValid()) {
        job.Error = QStringLiteral("не удается создать временный каталог в «%1»").arg(out.absolutePath());
        return job;
    }
    // Uses the final file name, so the companion folder gets its final name as well.
    const QString written = work.filePath(out.fileName());
    // Declared outside the block because the comparison needs it after the message hooks have been
    // taken down.
    TTest stored;
    {
        TCollectingHooks hooks;
        try {
            test.SaveToFile(written);
        } catch (const ENVError &e) {
            job.Error = QStringLiteral("не удается записать тест «%1»: %2").arg(outFile, e.Message());
            return job;
        }
        // Problems with media are reported through the hooks and not by an exception, so one
        // message is enough to fail the build even though SaveToFile returned.
        if (!hooks.Messages.isEmpty()) {
            job.Error = QStringLiteral("медиафайлы не сохранены: %1").arg(hooks.Messages.join(QStringLiteral("; ")));
            return job;
        }
        // The message list is empty at this point, since the check above returns otherwise.
        // Whatever the error below joins was therefore said while loading.
        bool loaded = false;
        try {
            loaded = stored.LoadFromFile(written);
        } catch (const ENVError &e) {
            job.Error = QStringLiteral("записанный тест не читается: %1").arg(e.Message());
            return job;
        }
        // A false result is accepted for a blocked test: the description asked for IsBlocked, and
        // the loaded record is still compared.
        if (!loaded && !stored.IsBlocked) {
            job.Error = QStringLiteral("записанный тест не читается: %1").arg(hooks.Messages.join(QStringLiteral("; ")));
            return job;
        }
    }
    // Differences are warnings and not errors: the file is readable, but some values are stored in
    // another form than given.
    Diff(QString(), given, WriteTest(stored, baseline), QString(), job.Warnings);

    // The output is not touched before this point, so a failure in the steps above leaves an
    // earlier file and its folder as they were. The companion folder is moved first and the test
    // file last.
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
    // Tested before reading so that an oversized file is not loaded into memory.
    if (file.size() > kMaxDescriptionSize) {
        job.Error = QStringLiteral("описание теста больше %1 байт").arg(kMaxDescriptionSize);
        return job;
    }
    // Reads at most one byte more than allowed. Should the file have grown since the size was
    // taken, that extra byte makes BuildTestFileFromJson refuse it instead of parsing a cut text.
    const QByteArray text = file.read(kMaxDescriptionSize + 1);
    // Relative media names in the description are resolved against the folder of the description,
    // not against the current folder or that of the output.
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
        // Limited to the loading, so the earlier hooks are back in place before the JSON is made.
        TCollectingHooks hooks;
        bool loaded = false;
        try {
            loaded = test.LoadFromFile(testFile);
        } catch (const ENVError &e) {
            job.Error = QStringLiteral("тест «%1» не читается: %2").arg(testFile, e.Message());
            return job;
        }
        // A blocked test also gives false but its record is dumped all the same, with a warning.
        // Any other false result is an error explained by the collected messages.
        if (!loaded && !test.IsBlocked) {
            job.Error = QStringLiteral("тест «%1» не читается: %2").arg(testFile, hooks.Messages.join(QStringLiteral("; ")));
            return job;
        }
        if (!loaded)
            job.Warnings.append(QStringLiteral("тест заблокирован (IsBlocked)"));
    }
    QJsonObject json = TestToJson(test);
    // Gives the companion folder as an absolute path, so a description saved anywhere else still
    // finds its media when it is built again; TestFromJson resolves the media names against it.
    json.insert(QStringLiteral("MediaFolder"), CompanionFolder(QFileInfo(testFile).absoluteFilePath()));
    job.Output = QJsonDocument(json).toJson(QJsonDocument::Indented);
    job.Ok = true;
    return job;
}

} // namespace quorvina
