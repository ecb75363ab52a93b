// The reading half of the JSON form of a test: a description object into a TTest,
// every field checked for its type and range, every unknown field refused by its path.

#include "testmodel/QVTestJson.h"
#include "testmodel/QVTestJsonInternal.h"

#include "foundation/NVCodec.h"
#include "foundation/UCommonFuncs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

#include <limits>

namespace quorvina {

using namespace testjson;

namespace {

// =======================================================================================
// Reading: one object of the description at a path

struct TReadContext {
    // Built by CanonicalOrClean, so links are already resolved. It has to stay in that form,
    // because MediaPath compares resolved file paths against it, and an unresolved root reached
    // through a link would make files inside it look foreign.
    QString Root;        // the description's folder, canonical: no medium comes from outside it
    // Starts as the base folder and is replaced in TestFromJson when the description names a
    // "MediaFolder". Relative media names are resolved against it, while the containment test uses
    // Root, so a link from here to another place under Root is accepted.
    QString MediaFolder; // absolute, inside Root
    // May stay null, in which case TIn::Warn drops the message and reading goes on unchanged.
    QStringList *Warnings = nullptr;
};

// The canonical form of a path; for a path that does not exist, its clean absolute form.
QString CanonicalOrClean(const QString &path)
{
    // canonicalFilePath follows links but returns an empty string for a path that does not exist.
    // The fallback removes ".." and doubled separators textually, so a path that is not there yet
    // can still be compared with the root.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// A cursor over one JSON object that remembers which keys were asked for. Getters leave their
// target untouched when the key is absent, so the value already in the record serves as the
// default. A nested object gets its own TIn with a longer path and the same context, and Finish
// must be called on each once its reads are done.
class TIn {
public:
    // The path is used for messages and warnings, and it is empty for the top object. The code
    // after a Fail call here and below is written on the assumption that Fail does not return.
    TIn(TReadContext &ctx, const QJsonValue &value, QString path) : ctx_(ctx), path_(std::move(path))
    {
        // toObject gives an empty object for a value of another type, so without this test a
        // number or a null in place of an object would pass for a record with every field left
        // out.
        if (!value.isObject())
            Fail(path_, QStringLiteral("ожидается объект"));
        obj_ = value.toObject();
    }

    TReadContext &Ctx() { return ctx_; }
    const QString &Path() const { return path_; }
    QString PathOf(const QString &key) const { return Sub(path_, key); }

    // Asking for a key is what makes it known: it goes into used_ even when the object lacks it. A
    // getter that reads obj_ without passing through Has or Value would leave its key to be
    // refused by Finish.
    bool Has(const QString &key)
    {
        used_.insert(key);
        return obj_.contains(key);
    }
    // An absent key comes back as an undefined value, which fails the later type tests as a wrong
    // type would. Callers for which the field is optional therefore ask Has first.
    QJsonValue Value(const QString &key)
    {
        used_.insert(key);
        return obj_.value(key);
    }

    void Bool(const QString &key, bool &v)
    {
        if (!Has(key))
            return;
        // There is no conversion: 0, 1 and "true" are refused, because toBool would quietly turn
        // any of them into false.
        const QJsonValue j = obj_.value(key);
        if (!j.isBool())
            Fail(PathOf(key), QStringLiteral("ожидается true или false"));
        v = j.toBool();
    }
    // Does not mark the key as known, so callers go through Has first. The bounds are inclusive,
    // and the int32 and byte ranges used here are exact as doubles, so comparing in double loses
    // nothing.
    std::int64_t Whole(const QString &key, std::int64_t min, std::int64_t max)
    {
        const QJsonValue j = obj_.value(key);
        const double d = j.toDouble();
        if (!j.isDouble() || !std::isfinite(d) || std::trunc(d) != d || d < double(min) || d > double(max))
            Fail(PathOf(key), QStringLiteral("ожидается целое число от %1 до %2").arg(min).arg(max));
        // The cast comes after the range test because converting a double outside the target's
        // range is undefined behaviour in C++.
        return std::int64_t(d);
    }
    void Int(const QString &key, std::int32_t &v)
    {
        if (Has(key))
            v = std::int32_t(Whole(key, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    }
    void Byte(const QString &key, std::uint8_t &v)
    {
        // 256 is refused here rather than wrapped round to 0 by the narrowing cast.
        if (Has(key))
            v = std::uint8_t(Whole(key, 0, 255));
    }
    // Static and free of any path, so that ReadTest can use it on array elements, which have no
    // key of their own. The result is false for an unsuitable value, v is then left alone, and the
    // caller words the error.
    static bool FloatOf(const QJsonValue &j, double &v)
    {
        if (j.isDouble()) {
            v = j.toDouble();
            return true;
        }
        // JSON has no literals for NaN and the infinities, so three exact, case-sensitive strings
        // stand for them. toString gives an empty string for a bool, null, array or object, which
        // matches none of the three and ends in false.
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
    // Accepts two forms: a number, handed to TDateTime as it is, or a string parsed by
    // DateFromText. As with FloatOf, v keeps its old value when the result is false.
    static bool DateOf(const QJsonValue &j, TDateTime &v)
    {
        if (j.isDouble()) {
            v = TDateTime(j.toDouble());
            return true;
        }
        // Refuses bools, nulls, arrays and objects before the text parser sees them, since
        // toString would hand it an empty string for each.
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
        // Has registers the key, so a field that has no place in the current state earns a warning
        // instead of being refused by Finish as unknown. The value is not looked at, so its type
        // is not checked either.
        if (Has(key))
            Warn(PathOf(key), QStringLiteral("не записывается в файл, %1; значение пропущено").arg(why));
    }
    // The names are plain Latin-1 literals, and each one present in the object gets its own
    // warning with the same reason.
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
    QJsonArray Array(const QString &key)
    {
        // Value marks the key, and an absent key fails the array test, so optional arrays need a
        // Has call beforehand.
        const QJsonValue j = Value(key);
        if (!j.isArray())
            Fail(PathOf(key), QStringLiteral("ожидается массив"));
        return j.toArray();
    }
    // Every field of the object was known.
    void Finish()
    {
        // Must run after the last read of this object, because any key not yet asked for counts as
        // unknown. This is what catches a misspelt name, which would otherwise silently leave the
        // default in place.
        for (auto it = obj_.constBegin(); it != obj_.constEnd(); ++it)
            if (!used_.contains(it.key()))
                Fail(PathOf(it.key()), QStringLiteral("неизвестное поле"));
    }

private:
    // Held by reference, so the context must outlive the reader. TestFromJson relies on this: it
    // changes MediaFolder after creating the top TIn, and the nested readers see the new folder.
    TReadContext &ctx_;
    QString path_;
    QJsonObject obj_;
    QSet<QString> used_;
};

// A fixed number of values of one kind.
template <class T, size_t N, class F> void ReadArray(TIn &in, const QString &key, std::array<T, N> &values, F readOne)
{
    // An absent key leaves the N values as they were. A present one must supply them all, as there
    // is no partial fill.
    if (!in.Has(key))
        return;
    const QJsonArray a = in.Array(key);
    // The element count is part of the record's layout: for N = 3, arrays of two or four elements
    // are both refused.
    if (size_t(a.size()) != N)
        Fail(in.PathOf(key), QStringLiteral("ожидается массив из %1 элементов").arg(N));
    // readOne receives the raw value, its path with a zero-based index and the slot to fill. It
    // has to do its own type checking, since no TIn is made for an element here.
    for (size_t i = 0; i < N; ++i)
        readOne(a.at(qsizetype(i)), At(in.PathOf(key), qsizetype(i)), values[i]);
}

void ReadStrings(TIn &in, const QString &key, QStringList &list)
{
    if (!in.Has(key))
        return;
    const QJsonArray a = in.Array(key);
    // A present array replaces the list, even when it is empty, whereas an absent key keeps the
    // existing strings. ReadItems below differs in that it appends.
    list.clear();
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!a.at(i).isString())
            Fail(At(in.PathOf(key), i), QStringLiteral("ожидается строка"));
        list.append(a.at(i).toString());
    }
}

// Appends one item per element in array order and does not clear the collection first. Whatever
// readItem does not find in the element keeps the value the item had when Add returned it.
template <class T, class F> void ReadItems(TIn &in, const QString &key, TNVCollection<T> &items, F readItem)
{
    if (!in.Has(key))
        return;
    const QJsonArray a = in.Array(key);
    for (qsizetype i = 0; i < a.size(); ++i) {
        // The reader is created before the item is added, so an element that is not an object
        // fails before the collection grows.
        TIn sub(in.Ctx(), a.at(i), At(in.PathOf(key), i));
        readItem(sub, *items.Add());
        // Closes the element here, so readItem functions must not call Finish themselves. This
        // lets one reader call another on the same object, as ReadQuestion does with
        // ReadRepresentation.
        sub.Finish();
    }
}

// Fills an existing sub-record in place, so fields the nested object omits keep their values. A
// key that is present with null is an error, not a way to say "absent", because TIn insists on an
// object.
template <class T, class F> void ReadPart(TIn &in, const QString &key, T &part, F readPart)
{
    if (!in.Has(key))
        return;
    TIn sub(in.Ctx(), in.Value(key), in.PathOf(key));
    readPart(sub, part);
    sub.Finish();
}

// A media file name: relative to the media folder, never leaving it by "..", and, links
// followed, a file inside the description's folder (with its ".files" folder, which the
// writer copies along, when it has one).
QString MediaPath(TIn &in, const QString &key, const QString &name)
{
    // The checks run from cheap to costly: the name as text, the file's existence, the resolved
    // location of the file and of its companion folder, and last the size. The result is an
    // absolute path.
    const QString path = in.PathOf(key);
    // The ".." test compares whole segments between slashes: "img/../a.png" is refused while
    // "img/a..b.png" passes. Backslashes are refused outright because splitting on "/" would not
    // see segments separated by them, and the colon rules out drive letters.
    if (name.contains(QLatin1Char(':')) || name.contains(QLatin1Char('\\')) || QDir::isAbsolutePath(name)
        || name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        Fail(path, QStringLiteral("имя файла «%1» должно быть относительным, без «..», «:» и «\\»").arg(name));
    // isFile is false for a folder and for a missing entry, and both end in the same message.
    const QFileInfo file(QDir(in.Ctx().MediaFolder).filePath(name));
    if (!file.isFile())
        Fail(path, QStringLiteral("файл «%1» не найден").arg(file.filePath()));
    const auto refuse = [&](const QString &outside) {
        Fail(path, QStringLiteral("«%1» ведет за пределы каталога описания «%2»: медиафайлы берутся только из него")
                       .arg(outside, in.Ctx().Root));
    };
    // The name test above works on text and cannot see links. Comparing the canonical path catches
    // a link that has a plain relative name but points outside the root.
    if (!IsInsideFolder(CanonicalOrClean(file.absoluteFilePath()), in.Ctx().Root))
        refuse(file.absoluteFilePath());
    // A companion folder may itself be a link, so it gets the same test as the file. A file
    // without one passes straight on.
    const QFileInfo companion(CompanionFolder(file.absoluteFilePath()));
    if (companion.exists() && !IsInsideFolder(CanonicalOrClean(companion.absoluteFilePath()), in.Ctx().Root))
        refuse(companion.absoluteFilePath());
    // A file of exactly the limit is accepted. ReadMediaBytes depends on this test coming first,
    // since it loads the whole file into memory.
    if (file.size() > kMaxMediaFileSize)
        Fail(path, QStringLiteral("файл «%1» больше %2 байт").arg(file.filePath()).arg(kMaxMediaFileSize));
    // The path is absolute but links in it are not resolved, so the name stays the one the
    // description gave.
    return file.absoluteFilePath();
}

QByteArray ReadMediaBytes(TIn &in, const QString &key, const QString &name)
{
    // An empty name resolves to the media folder itself, which is not a file, so it is refused
    // here. ReadDataUnit, where an empty name is legal, handles that case before calling
    // MediaPath.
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
    // By default Qt skips characters that are not Base64, so a damaged string would decode to
    // wrong bytes without an error; the option makes it fail instead. toLatin1 turns characters
    // outside Latin-1 into "?", which is not in the alphabet, so they are caught as well.
    const auto decoded = QByteArray::fromBase64Encoding(j.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        Fail(in.PathOf(key), QStringLiteral("неправильная строка Base64"));
    return *decoded;
}

// ---- common value records

void ReadDuplex(TIn &in, TDuplexInteger &p)
{
    in.Int(QStringLiteral("Value1"), p.Value1);
    in.Int(QStringLiteral("Value2"), p.Value2);
    in.Bool(QStringLiteral("Demo"), p.Demo);
}

void ReadSynonym(TIn &in, TKeyWordSynonym &s)
{
    in.Str(QStringLiteral("Text"), s.Text);
    in.Float(QStringLiteral("Weight"), s.Weight);
}

// Which fields count depends on Kind and then on Condition, so these two are read first and in
// that order. Fields that do not apply are passed to NotStored, which keeps Finish from refusing
// them.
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
    // For Kind 1 and 4 just Conditions 3 and 4 carry a value; for other kinds any non-zero
    // Condition does. So Kind 1 with Condition 2 skips the text fields with a warning, while Kind
    // 2 with Condition 2 goes on to read its bounds.
    if (l.Condition == 0 || ((l.Kind == 1 || l.Kind == 4) && l.Condition != 3 && l.Condition != 4)) {
        in.NotStored({"Text", "LowValue", "HighValue", "MatchMode", "CaseSensitive", "WholeText", "Synonyms"}, noPayload);
        return;
    }
    // The top bit does not affect the type of the value: Kind 130 gives payload 2 and is read as
    // whole numbers, just like Kind 2. The test above looks at the full Kind, not at this masked
    // value.
    const int payload = l.Kind & 127;
    if (payload == 1) {
        in.Str(QStringLiteral("Text"), l.Text);
        // Read before the two flags because they belong to MatchMode 0 alone; with any other mode
        // they are skipped with a warning.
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
    // The two bounds share one body, with the target picked by name. The type follows the payload:
    // 2 is a whole number, 3 a float, 4 a bool, and 5 to 7 a date or time.
    for (const char *name : {"LowValue", "HighValue"}) {
        const QString key = QString::fromLatin1(name);
        QVariant &target = key == QLatin1String("LowValue") ? l.LowValue : l.HighValue;
        // A logical criterion has a single value, kept in LowValue.
        if (payload == 4 && key == QLatin1String("HighValue")) {
            in.NotStored(key, QStringLiteral("у логического критерия"));
            continue;
        }
        // Payload 1 has returned above, so this covers 0 and anything over 7, such as Kind 128,
        // whose masked value is 0.
        if (payload < 2 || payload > 7) {
            in.NotStored(key, noPayload);
            continue;
        }
        // Needed because the getters below fill a local that starts at a default. Without this
        // test an absent bound would overwrite the stored variant with 0 or false.
        if (!in.Has(key))
            continue;
        if (payload == 2) {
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
            // fromValue is used because TDateTime is not one of the types QVariant has a
            // constructor for.
            TDateTime v;
            in.Date(key, v);
            target = QVariant::fromValue(v);
        }
    }
}

// ItemType is read first and PlaceType second, and a zero in either ends the record early. On
// those early returns the remaining members keep what they held before.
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
    // Read into a local because the description gives a relative name while the record holds the
    // absolute path that MediaPath returns. An absent ItemName therefore clears the member instead
    // of keeping its old value.
    QString name;
    in.Str(QStringLiteral("ItemName"), name);
    u.ItemName = name.isEmpty() ? QString() : MediaPath(in, QStringLiteral("ItemName"), name);
    if (u.ItemType == 7)
        in.Str(QStringLiteral("ItemApp"), u.ItemApp);
    else
        in.NotStored(QStringLiteral("ItemApp"), QStringLiteral("пока ItemType не 7"));
    in.Bool(QStringLiteral("IsAutoShow"), u.IsAutoShow);
}

// "Data" comes in two forms: a Base64 string with the finished document bytes, or an object from
// which the document is built out of Html and Pictures. ReadTextData calls this just when the key
// is present.
void ReadDocumentData(TIn &in, TNorvaneTextData &t)
{
    const QString key = QStringLiteral("Data");
    const QJsonValue j = in.Value(key);
    if (j.isString()) {
        t.Data->Assign(Base64Of(in, key, j));
        return;
    }
    // Any value that is neither a string nor an object is refused by this constructor.
    TIn doc(in.Ctx(), j, in.PathOf(key));
    QString html;
    doc.Str(QStringLiteral("Html"), html);
    std::vector<TEmbeddedPicture> pictures;
    if (doc.Has(QStringLiteral("Pictures"))) {
        const QJsonArray a = doc.Array(QStringLiteral("Pictures"));
        for (qsizetype i = 0; i < a.size(); ++i) {
            // Pictures are read by a loop of their own because they go into a plain vector, which
            // ReadItems does not take.
            TIn p(in.Ctx(), a.at(i), At(doc.PathOf(QStringLiteral("Pictures")), i));
            TEmbeddedPicture picture;
            p.Str(QStringLiteral("Name"), picture.Name);
            const bool hasBytes = p.Has(QStringLiteral("Bytes"));
            const bool hasFile = p.Has(QStringLiteral("File"));
            // Equal flags mean that both fields are present or both are missing, and either case
            // is refused, so the branch below can take exactly one source.
            if (hasBytes == hasFile)
                Fail(p.Path(), QStringLiteral("нужно ровно одно из полей «Bytes» и «File»"));
            if (hasBytes) {
                picture.Bytes = Base64Of(p, QStringLiteral("Bytes"), p.Value(QStringLiteral("Bytes")));
            } else {
                QString file;
                p.Str(QStringLiteral("File"), file);
                picture.Bytes = ReadMediaBytes(p, QStringLiteral("File"), file);
                // A picture taken from a file may leave out its Name and gets one from the file
                // name. For inline Bytes there is nothing to derive it from, so the Name stays as
                // read.
                if (picture.Name.isEmpty())
                    picture.Name = BareName(file);
            }
            p.Finish();
            pictures.push_back(std::move(picture));
        }
    }
    doc.Finish();
    // The document is built after doc.Finish, so an unknown field is reported before any of this
    // work is done.
    t.Data->Assign(BuildFormattedDocument(html, pictures));
    // The plain text is derived from the HTML if the description gives none. With a Base64
    // document nothing is derived, and Text keeps its earlier value unless it is given.
    if (!in.Has(QStringLiteral("Text")))
        t.Text = PlainTextFromHtml(html);
}

// TextType decides which of the three other fields apply: 0 takes Text; 1 takes Text and
// FormatName; 2 takes Data and Text. It is read first for that reason, and if absent the record's
// present type decides.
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
        // Data goes before Text: ReadDocumentData may fill Text from the HTML, and the Str call
        // that follows replaces it if the description has its own. In the reverse order the result
        // would depend on Has alone.
        if (in.Has(QStringLiteral("Data")))
            ReadDocumentData(in, t);
        in.Str(QStringLiteral("Text"), t.Text);
        break;
    default:
        // A type above 2 is kept as given and its content is skipped with warnings; it is not an
        // error.
        in.NotStored({"Text", "FormatName", "Data"}, QStringLiteral("при TextType %1").arg(t.TextType));
        break;
    }
}

// The text fields and DataUnits lie in the same JSON object as the fields of the answer, tip or
// question built on this record. There is no Finish here because the caller still has its own keys
// to read.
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
    // The strings of a translation replace the existing list as a whole, while the language is
    // updated field by field.
    ReadPart(in, QStringLiteral("Language"), *t.Language, ReadLanguage);
    ReadStrings(in, QStringLiteral("Strings"), t.Strings);
}

// ---- question content

void ReadKey(TIn &in, TNVKey &k)
{
    // The kind selects the parts of the key: 1 has AnswerIndex, 2 to 4 have Pairs, 5 to 18 have
    // Limit, and 12 to 18 have Limits as well. KeyKind 13 thus reads both Limit and Limits, and
    // KeyKind 0 or 19 reads none of them.
    in.Byte(QStringLiteral("KeyKind"), k.KeyKind);
    // Built after KeyKind is read so that the warnings name the value actually in force.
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

// Flags are read before the fields they govern, since each branch looks at the value just stored.
// If a flag is absent, the state of the newly added question decides, so a TimeLimit given without
// HasTimeLimit may be skipped with a warning.
void ReadQuestion(TIn &in, TQuestion &q)
{
    ReadRepresentation(in, q);
    in.Str(QStringLiteral("Ident"), q.Ident);
    in.Byte(QStringLiteral("Kind"), q.Kind);
    in.Float(QStringLiteral("Weight"), q.Weight);
    in.Str(QStringLiteral("AnswerList"), q.AnswerList);
    in.Bool(QStringLiteral("QuestionFlag"), q.QuestionFlag);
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
    // The five intro fields are read together or skipped together. Within the intro, the two dates
    // are read whatever their own flags IntroUntilDate and IntroAutoClose say.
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

// Shared by schemes, the score system and final analyses, so a change here affects all three
// forms. Like the other readers it leaves Finish to its caller.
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
    // The condition runs opposite to the other flags: the estimation is read when IsAttest is
    // false.
    if (!a.IsAttest)
        in.Float(QStringLiteral("ResultEstimation"), a.ResultEstimation);
    else
        in.NotStored(QStringLiteral("ResultEstimation"), QStringLiteral("пока IsAttest истинно"));
    in.Str(QStringLiteral("ResultFormulation"), a.ResultFormulation);
    ReadPart(in, QStringLiteral("ResultDescription"), *a.ResultDescription, ReadTextData);
    ReadPart(in, QStringLiteral("ResultLookAt"), *a.ResultLookAt, ReadDataUnit);
}

// SchemeKind 0 is an empty scheme and nothing more is read. Kinds 1 and 2 take SubItems, while
// AnalyseItems and the modifier are read for any non-zero kind, so kind 3 has outcomes but no
// sub-items.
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
    // ModifierValue has a meaning with a non-zero ModifierKind, hence the kind is read just before
    // it.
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
    // A final analysis is itself an outcome, so its outcome fields stand beside FinalKind in the
    // same object and not in a nested one.
    ReadOutcome(in, f);
    // Combination items belong to FinalKind 1; for other kinds they are skipped with a warning.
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

// ---- score system: fields 1 to 54 and 56 to 60 by name (QV_SCORE_* in the internal header)

void ReadScoreSystem(TIn &in, TPredeterminedAnalyse &s)
{
// #name turns the member's name into the JSON key, so renaming a score member also renames its
// field in the description format. The three lists supply the names, and the macros are undefined
// straight after use.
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
    // Goes through a byte because the getter needs a std::uint8_t to write to. Starting from the
    // current type keeps it when the key is absent, and any value from 0 to 255 is converted
    // without a check against the named enumerators.
    in.Byte(QStringLiteral("ss_ScoreSystemType"), type);
    s.ss_ScoreSystemType = TScoreSystemType(type);
    ReadItems(in, QStringLiteral("pa_AnalyseItems"), s.pa_AnalyseItems, ReadOutcome);
}

// ---- the test

void ReadKeptPair(const QJsonValue &j, const QString &path, TTestKeptPair &p, TReadContext &ctx)
{
    // ReadArray hands over a bare value, so this function makes its own reader and must call
    // Finish itself, unlike the readers passed to ReadItems and ReadPart.
    TIn in(ctx, j, path);
    in.Byte(QStringLiteral("Code"), p.Code);
    in.Str(QStringLiteral("Text"), p.Text);
    in.Finish();
}

// Reads the top object in a fixed order where the order matters: Version first, so that an
// unsupported one stops the work early, TestKind before the parts that depend on it, and each
// limit flag before its values.
void ReadTest(TIn &in, TTest &t)
{
    TReadContext &ctx = in.Ctx();
    in.Int(QStringLiteral("Version"), t.Version);
    // Tests the resulting member, not the key, so a missing Version is judged by the value the
    // test already had.
    if (t.Version < kTestFileMinVersion || t.Version > kTestFileMaxVersion)
        Fail(in.PathOf(QStringLiteral("Version")), QStringLiteral("поддерживаются версии 12 и 13"));
    in.Byte(QStringLiteral("CodingLevel"), t.CodingLevel);
    in.Bool(QStringLiteral("IsValid"), t.IsValid);
    in.Date(QStringLiteral("Created"), t.Created);
    in.Date(QStringLiteral("Modified"), t.Modified);
    // The setter takes a value, so the byte is read into a copy first. It is called even when the
    // key is absent, then with the present kind.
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

    // These small readers have the shape ReadArray expects: value, path, target. They repeat the
    // checks of the TIn getters because an array element has no key to look up.
    auto str = [](const QJsonValue &j, const QString &path, QString &v) {
        if (!j.isString())
            Fail(path, QStringLiteral("ожидается строка"));
        v = j.toString();
    };
    // Infinities fail the range test and NaN fails the trunc comparison, so no separate finiteness
    // test is needed. The bounds are doubles and are printed with format 'f' and no decimals,
    // which keeps -2147483648 from appearing in exponent form.
    auto whole = [](const QJsonValue &j, const QString &path, double min, double max) {
        const double d = j.toDouble();
        if (!j.isDouble() || std::trunc(d) != d || d < min || d > max)
            Fail(path, QStringLiteral("ожидается целое число от %1 до %2").arg(min, 0, 'f', 0).arg(max, 0, 'f', 0));
        return d;
    };
    auto byte = [&whole](const QJsonValue &j, const QString &path, std::uint8_t &v) { v = std::uint8_t(whole(j, path, 0, 255)); };
    // The bounds are the int32 limits, so the narrowing cast cannot go out of range.
    auto integer = [&whole](const QJsonValue &j, const QString &path, std::int32_t &v) {
        v = std::int32_t(whole(j, path, -2147483648.0, 2147483647.0));
    };
    // Captures the context because ReadKeptPair has to construct a TIn.
    auto pair = [&ctx](const QJsonValue &j, const QString &path, TTestKeptPair &p) { ReadKeptPair(j, path, p, ctx); };
    auto real = [](const QJsonValue &j, const QString &path, double &v) {
        if (!TIn::FloatOf(j, v))
            Fail(path, QStringLiteral("ожидается число"));
    };
    auto date = [](const QJsonValue &j, const QString &path, TDateTime &v) {
        if (!TIn::DateOf(j, v))
            Fail(path, QStringLiteral("ожидается дата или время"));
    };

    ReadArray(in, QStringLiteral("KeptField19"), t.KeptField19, str);
    in.Byte(QStringLiteral("HeaderCode"), t.HeaderCode);
    in.Byte(QStringLiteral("KeptField21"), t.KeptField21);
    in.Byte(QStringLiteral("KeptField22Byte"), t.KeptField22Byte);
    in.Str(QStringLiteral("KeptField22Text"), t.KeptField22Text);
    ReadArray(in, QStringLiteral("KeptField23"), t.KeptField23, pair);
    in.Byte(QStringLiteral("KeptField24First"), t.KeptField24First);
    in.Bool(QStringLiteral("AllowedInAgent"), t.AllowedInAgent);
    in.Byte(QStringLiteral("KeptField24Third"), t.KeptField24Third);
    // Unlike the time, sex and age limits above, the password text is read whatever the flag says.
    // The same holds for the testing password below.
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
    // Each pair joins a JSON name with a pointer to the member, so the three settings share one
    // body.
    for (auto [name, flag] : {std::pair{"UseGlobalFeedbackSettings", &t.UseGlobalFeedbackSettings},
                              std::pair{"UseGlobalResultSettings", &t.UseGlobalResultSettings},
                              std::pair{"UseGlobalScoreSystem", &t.UseGlobalScoreSystem}}) {
        const QString key = QString::fromLatin1(name);
        // Read into a local so that a wrong type is still refused. A plain false passes without
        // comment; true gives a warning, and the member ends up false either way.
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
    // Made after SetTestKind, so the reason in the warnings shows the kind that the branches below
    // test.
    const QString byKind = QStringLiteral("при TestKind %1").arg(t.TestKind);
    // The kind selects the analysis parts: 1 takes Scheme, 2 takes SectionSchemes and
    // FinalAnalyses, 3 and 4 take ScoreSystem, and 2 and 4 take KeptField72. With TestKind 4 a
    // given Scheme is therefore skipped with a warning while ScoreSystem and KeptField72 are read.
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
    // Here HasIntro does not govern the fields around it: the intro text and its dates are read
    // even when it is false, unlike the intro of a question in ReadQuestion.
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
    // The rules are read whether or not BranchingOn is set, so a description can carry rules that
    // are switched off. The run and period limits below are treated the same way.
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

} // namespace

// Fixes the folders first, then sets the starting state of the test and fills it from the JSON.
// Fields are written straight into the test, so after a failure during reading it may be partly
// filled and should not be used. Warnings are appended to the caller's list without clearing it.
void TestFromJson(const QJsonObject &json, TTest &test, const QString &baseFolder, QStringList &warnings)
{
    TReadContext ctx;
    ctx.Warnings = &warnings;
    // The base folder is resolved for the containment checks, while MediaFolder below keeps its
    // plain absolute form. The checks resolve the other side themselves, so the two forms do not
    // clash.
    ctx.Root = CanonicalOrClean(baseFolder);
    ctx.MediaFolder = QDir(baseFolder).absolutePath();
    // The reader keeps a reference to ctx, so the change of MediaFolder below reaches it and the
    // nested readers. The empty path marks the top of the description.
    TIn in(ctx, json, QString());
    QString mediaFolder;
    // Read before the test itself because media files met during ReadTest are resolved against
    // this folder.
    in.Str(QStringLiteral("MediaFolder"), mediaFolder);
    if (!mediaFolder.isEmpty()) {
        // A missing folder is reported by the first medium it should hold; a folder
        // outside the description's folder, reached by "..", an absolute name or a link,
        // is refused before any medium is read.
        ctx.MediaFolder = QFileInfo(QDir(baseFolder).filePath(mediaFolder)).absoluteFilePath();
        // The folder is compared in resolved form. An absolute name passes through QDir::filePath
        // unchanged and is judged here too, so one that lies inside the root is accepted.
        if (!IsInsideFolder(CanonicalOrClean(ctx.MediaFolder), ctx.Root))
            Fail(QStringLiteral("MediaFolder"),
                 QStringLiteral("каталог «%1» лежит вне каталога описания «%2»: медиафайлы берутся только из него")
                     .arg(mediaFolder, ctx.Root));
    }
    // Has to come before ReadTest: the getters keep what is in the record when a key is absent, so
    // this is the state that omitted fields end up with. Afterwards it would overwrite what was
    // read.
    MakeBaseline(test);
    ReadTest(in, test);
    // Closes the top object once both MediaFolder and the fields of the test have been asked for;
    // any key left over is refused.
    in.Finish();
}

} // namespace quorvina
