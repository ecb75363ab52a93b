/*
 * Reads and writes binary files of little-endian numbers, Windows-1251 texts, blobs and
 * collections whose records load and save themselves. Between BeginSection and EndSection, writes
 * gather in SectionBuffer and then go out as one enciphered long string; BeginReadSection
 * deciphers such a string into the same buffer, and reads take from it until EndReadSection.
 * InSection is the switch that ReadBuffer, WriteBuffer and the text readers go by, so the begin
 * and end calls must be paired. A created file takes its final name only on Commit; a stream
 * destroyed before that discards what was written. The free functions at the end copy attachments
 * and whole folders.
 */
#include "foundation/NVStream.h"

#include "foundation/NVCipher.h"
#include "foundation/NVClock.h"
#include "foundation/NVCodec.h"
#include "foundation/NVPath.h"
#include "foundation/UCommonTypes.h"
#include "foundation/UiHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace quorvina {
namespace {

// How often a long collection load lets pending window messages run.
constexpr std::int64_t kMessageIntervalMs = 50;
// The most records counted between two readings of the clock.
constexpr std::uint32_t kMostRecordsPerClock = 64;

// The text is taken by value, so the XOR modes can change it in place without touching the
// caller's copy. A mode not listed leaves the text plain, and Decipher passes such modes here too,
// so they read back unchanged.
QByteArray Encipher(QByteArray text, int mode)
{
    switch (mode) {
    case smPassPhrase1:
        return EncryptTextWithPassPhrase(text, FirstPassPhraseBytes());
    case smPassPhrase2:
        return EncryptTextWithPassPhrase(text, SecondPassPhraseBytes());
    case smXorMaskA:
        XorTextWithMaskInPlace(text, 1);
        return text;
    case smXorMaskB:
        XorTextWithMaskInPlace(text, 2);
        return text;
    default:
        return text;
    }
}

// The pass-phrase cipher's two steps one after the other, the Base64 text let go before
// the blocks are deciphered: a section never holds its text, its decoded bytes and its
// plain bytes at once.
QByteArray DecipherPassPhrase(QByteArray text, const QByteArray &passPhrase)
{
    std::uint8_t key[16];
    DeriveKeyFromPassPhrase(key, 16, passPhrase);
    const QByteArray decoded = DecodeBase64(text);
    text = QByteArray();
    // The last argument picks the direction: false deciphers. The key is derived anew for each
    // section from the pass phrase alone.
    return RijndaelCryptBytes(decoded, key, 16, false);
}

QByteArray Decipher(QByteArray text, int mode)
{
    switch (mode) {
    case smPassPhrase1:
        return DecipherPassPhrase(std::move(text), FirstPassPhraseBytes());
    case smPassPhrase2:
        return DecipherPassPhrase(std::move(text), SecondPassPhraseBytes());
    default:
        return Encipher(std::move(text), mode); // the XOR undoes itself
    }
}

// The characters of the bytes 0x80 to 0xFF.
const QChar *HighHalfCharacters()
{
    // Built once on first use. The string is static and const, so the returned pointer stays valid
    // for the whole run. Byte 0xC0, for example, is found at index 0xC0 - 0x80 = 64.
    static const QString high = [] {
        char bytes[128];
        for (int i = 0; i < 128; ++i)
            bytes[i] = char(0x80 + i);
        return FromCp1251(bytes, 128);
    }();
    return high.constData();
}

// True when text holds exactly the characters of the Windows-1251 bytes.
bool SameText(const QString &text, const char *bytes, qsizetype length)
{
    // Windows-1251 gives one character per byte, so the lengths can be compared directly before
    // any character is looked at.
    if (text.size() != length)
        return false;
    const QChar *chars = text.constData();
    const QChar *high = HighHalfCharacters();
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        // Bytes below 0x80 have the same code in Unicode; the others go through the table.
        if (chars[i] != (b < 0x80 ? QChar(b) : high[b - 0x80]))
            return false;
    }
    return true;
}

QByteArray CutTo255(QByteArray bytes)
{
    // The length of a short string is stored in one byte, so 255 is the most it can state; of 300
    // bytes the last 45 are dropped.
    if (bytes.size() > 255)
        bytes.truncate(255);
    return bytes;
}

bool MaskMatches(const QString &mask, const QString &name)
{
    // Taken as a real wildcard, "*.*" would demand a dot and miss a name such as "README"; here it
    // means every file. An empty mask matches none.
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
        return true;
    if (mask.isEmpty())
        return false;
    return QRegularExpression::fromWildcard(mask, Qt::CaseInsensitive).match(name).hasMatch();
}

// "The same file" for attachments: same size, modification time to the millisecond and
// permission bits.
bool SameFile(const QString &a, const QString &b)
{
    // Works together with CopyFileReplacing, which gives the copy its source's time and
    // permissions; without that a stored file would not be recognised the next time. The contents
    // are not compared.
    const QFileInfo fa(a), fb(b);
    return fa.size() == fb.size()
        && fa.lastModified().toMSecsSinceEpoch() == fb.lastModified().toMSecsSinceEpoch()
        && fa.permissions() == fb.permissions();
}

} // namespace

// ---------------------------------------------------------------------------------------
// Opening and the file itself

TNVFileStream::TNVFileStream(const QString &path, TOpenMode mode) : mode_(mode)
{
    if (mode == TOpenMode::Create) {
        // QSaveFile writes to a temporary file and renames it on commit, so an existing file stays
        // whole until then. With the fallback off, opening fails where no temporary file can be
        // made, instead of overwriting the target directly.
        auto out = std::make_unique<QSaveFile>(path);
        out->setDirectWriteFallback(false);
        if (!out->open(QIODevice::WriteOnly))
            throw EFileAccessError(QStringLiteral("Невозможно создать файл \"%1\"\r%2").arg(path, out->errorString()));
        file_ = std::move(out);
    } else {
        auto in = std::make_unique<QFile>(path);
        if (!in->open(QIODevice::ReadOnly))
            throw EFileAccessError(QStringLiteral("Невозможно открыть файл \"%1\"\r%2").arg(path, in->errorString()));
        // Kept because the size is asked for again and again by the length checks while reading,
        // and a file open for reading is not expected to grow.
        fileSize_ = in->size();
        file_ = std::move(in);
    }
}

TNVFileStream::~TNVFileStream()
{
    // After a successful Commit the file is closed and nothing happens here. Otherwise the
    // temporary file is discarded, which is what protects the old file when saving stops with an
    // exception.
    if (auto *save = dynamic_cast<QSaveFile *>(file_.get()); save && save->isOpen())
        save->cancelWriting();
}

void TNVFileStream::Commit()
{
    auto *save = dynamic_cast<QSaveFile *>(file_.get());
    // Nothing to do for a stream opened for reading or one already committed, so a second call is
    // harmless.
    if (!save || !save->isOpen())
        return;
    const QString name = save->fileName();
    if (!save->commit())
        throw EFileAccessError(QStringLiteral("Невозможно записать файл \"%1\"\r%2").arg(name, save->errorString()));
}

qint64 TNVFileStream::Position() const { return file_->pos(); }

qint64 TNVFileStream::Size() const { return mode_ == TOpenMode::OpenRead ? fileSize_ : file_->size(); }

void TNVFileStream::Seek(qint64 position)
{
    if (!file_->seek(position))
        throw EFileAccessError(QStringLiteral("Ошибка позиционирования в файле \"%1\"").arg(file_->fileName()));
}

qint64 TNVFileStream::FileBytesLeft() const
{
    const qint64 left = Size() - file_->pos();
    // A seek may go past the end of the file; that counts as nothing left, not as a negative
    // number.
    return left > 0 ? left : 0;
}

void TNVFileStream::Need(qint64 count) const
{
    // Lengths come from the file as signed numbers, so a negative one is refused here as well as
    // one that is too large.
    if (count < 0 || count > BytesLeft())
        throw EFileFormatError();
}

void TNVFileStream::ReadBuffer(void *buffer, qint64 count)
{
    if (count <= 0)
        return;
    Need(count);
    // Fewer bytes than asked for are possible even after Need, for example when the file was
    // shortened after opening; the result is then treated as a broken file.
    const qint64 got = InSection ? SectionBuffer.Read(buffer, count) : file_->read(static_cast<char *>(buffer), count);
    if (got != count)
        throw EFileFormatError();
}

void TNVFileStream::WriteBuffer(const void *buffer, qint64 count)
{
    if (count <= 0)
        return;
    if (InSection) {
        SectionBuffer.Write(buffer, count);
        return;
    }
    if (file_->write(static_cast<const char *>(buffer), count) != count)
        throw EFileAccessError(QStringLiteral("Ошибка записи файла \"%1\"\r%2").arg(file_->fileName(), file_->errorString()));
}

template <typename T> void TNVFileStream::WriteValue(T value)
{
    unsigned char raw[sizeof(T)];
    // Fixes the byte order whatever the processor: the 32-bit value 258 is written as 02 01 00 00.
    qToLittleEndian<T>(value, raw);
    WriteBuffer(raw, sizeof(T));
}

QByteArray TNVFileStream::ReadCounted(qint64 length)
{
    if (length <= 0)
        return {};
    Need(length); // before allocating: a hostile length never reaches the allocator
    QByteArray bytes(length, Qt::Uninitialized);
    ReadBuffer(bytes.data(), length);
    return bytes;
}

// ---------------------------------------------------------------------------------------
// Sections

void TNVFileStream::BeginSection() { InSection = true; }

void TNVFileStream::EndSection(int mode)
{
    // Switched off first, or WriteStringBytes below would put the enciphered text back into the
    // section buffer instead of the file.
    InSection = false;
    QByteArray text = std::move(SectionBuffer.Data());
    SectionBuffer.Clear();
    const QByteArray enciphered = Encipher(std::move(text), mode);
    // Measured after enciphering, because the Base64 text of the pass-phrase modes is longer than
    // the plain bytes, and this is the length that must fit the 32-bit prefix.
    if (enciphered.size() > std::numeric_limits<std::int32_t>::max())
        throw EFileAccessError(QStringLiteral("Раздел файла \"%1\" слишком велик").arg(file_->fileName()));
    WriteStringBytes(enciphered, 2);
}

void TNVFileStream::BeginReadSection(int mode)
{
    SectionBuffer.Clear();
    // Read while InSection is still false, so the bytes come from the file. InSection is set only
    // once deciphering has succeeded; an exception before that leaves the stream in file mode. The
    // mode must be the one given to EndSection.
    QByteArray text = ReadLongStringBytes();
    SectionBuffer.Assign(Decipher(std::move(text), mode));
    InSection = true;
}

void TNVFileStream::EndReadSection()
{
    InSection = false;
    SectionBuffer.Clear();
}

// ---------------------------------------------------------------------------------------
// Writing

void TNVFileStream::WriteString(const QString &s, int kind)
{
    if (kind < 1 || kind > 4)
        return;
    WriteStringBytes(ToCp1251(s), kind);
}

void TNVFileStream::WriteStringBytes(const QByteArray &bytes, int kind)
{
    // "Ab" is written as 02 41 62 by kind 1 and as 02 00 00 00 41 62 by kind 2. Kinds 3 and 4 both
    // give 41 62 with no length, so whoever reads them must know the count; kind 3 cuts at 255
    // bytes, kind 4 does not.
    switch (kind) {
    case 1: {
        const QByteArray cut = CutTo255(bytes);
        WriteByte(std::uint8_t(cut.size()));
        WriteBuffer(cut.constData(), cut.size());
        break;
    }
    case 2:
        if (bytes.size() > std::numeric_limits<std::int32_t>::max())
            throw EFileAccessError(QStringLiteral("Строка слишком велика для записи"));
        WriteInteger(std::int32_t(bytes.size()));
        WriteBuffer(bytes.constData(), bytes.size());
        break;
    case 3: {
        const QByteArray cut = CutTo255(bytes);
        WriteBuffer(cut.constData(), cut.size());
        break;
    }
    case 4:
        WriteBuffer(bytes.constData(), bytes.size());
        break;
    default:
        break;
    }
}

void TNVFileStream::WriteByte(std::uint8_t value) { WriteBuffer(&value, 1); }
void TNVFileStream::WriteInteger(std::int32_t value) { WriteValue<std::int32_t>(value); }
void TNVFileStream::WriteInt64(std::int64_t value) { WriteValue<std::int64_t>(value); }

void TNVFileStream::WriteFloat(double value)
{
    std::uint64_t bits;
    // Copies the bit pattern of the double into an integer, so that it gets the same byte order
    // treatment as the other numbers.
    std::memcpy(&bits, &value, sizeof bits);
    WriteValue<std::uint64_t>(bits);
}

void TNVFileStream::WriteDateTime(TDateTime value) { WriteFloat(value.Value); }

void TNVFileStream::WriteStream(TMemoryStream *blob)
{
    // A null blob writes nothing, not even a zero length. ReadStream likewise reads nothing for
    // null, so both sides must agree on whether there is a blob.
    if (!blob)
        return;
    WriteInt64(blob->Size());
    blob->SetPosition(0);
    if (blob->Size() > 0) {
        WriteBuffer(blob->Data().constData(), blob->Size());
        blob->SetPosition(blob->Size());
    }
}

void TNVFileStream::WriteCollection(TNorvaneCollection *items)
{
    if (!items)
        return;
    // The count goes first and the records follow without separators, so each record must load
    // exactly the bytes it saved or all later ones shift.
    WriteInteger(items->Count());
    for (int i = 0; i < items->Count(); ++i)
        items->Item(i)->SaveToStream(this);
}

void TNVFileStream::WriteStrings(const QStringList *list, int kind)
{
    if (!list || (kind != 1 && kind != 2))
        return;
    // An empty list is still written, as a count of 0, while a null list or another kind leaves no
    // trace in the file. ReadStrings returns nullopt for that 0, so an empty list does not come
    // back as a list.
    WriteInteger(std::int32_t(list->size()));
    for (const QString &s : *list)
        WriteString(s, kind);
}

// ---------------------------------------------------------------------------------------
// Reading

void TNVFileStream::ReadShortString(QString &s)
{
    try {
        ReadTextInto(ReadByte(), s);
    } catch (...) {
        // The string may hold the text of an earlier load; it is emptied on failure so that the
        // old value cannot pass for the one just read.
        s.clear();
        throw;
    }
}

void TNVFileStream::ReadLongString(QString &s)
{
    try {
        ReadTextInto(ReadInteger(), s);
    } catch (...) {
        s.clear();
        throw;
    }
}

void TNVFileStream::ReadFixedString(int count, QString &s)
{
    s.clear();
    s = FromCp1251(ReadFixedStringBytes(count));
}

QString TNVFileStream::ReadText(qint64 length)
{
    if (length <= 0)
        return {};
    Need(length);
    if (InSection) { // decode in place: no copy of the bytes
        const char *at = SectionBuffer.Data().constData() + SectionBuffer.Position();
        // The position moves on before decoding. The buffer itself does not change, so the pointer
        // taken above stays good.
        SectionBuffer.SetPosition(SectionBuffer.Position() + length);
        return FromCp1251(at, length);
    }
    return FromCp1251(ReadCounted(length));
}

void TNVFileStream::ReadTextInto(qint64 length, QString &s)
{
    if (length <= 0) {
        s.clear();
        return;
    }
    Need(length);
    if (InSection) { // compared and decoded in place: no copy of the bytes
        const char *at = SectionBuffer.Data().constData() + SectionBuffer.Position();
        SectionBuffer.SetPosition(SectionBuffer.Position() + length);
        // A string that already holds this text is left alone, which spares a new allocation and
        // keeps its data shared with other copies. Loading the same values again therefore costs
        // only the comparison.
        if (!SameText(s, at, length))
            s = FromCp1251(at, length);
        return;
    }
    const QByteArray bytes = ReadCounted(length);
    if (!SameText(s, bytes.constData(), length))
        s = FromCp1251(bytes);
}

QString TNVFileStream::ReadShortString() { return ReadText(ReadByte()); }
QString TNVFileStream::ReadLongString() { return ReadText(ReadInteger()); }

QByteArray TNVFileStream::ReadShortStringBytes() { return ReadCounted(ReadByte()); }
QByteArray TNVFileStream::ReadLongStringBytes() { return ReadCounted(ReadInteger()); }

QByteArray TNVFileStream::ReadFixedStringBytes(int count)
{
    // Unlike the counted readers, a count beyond the end gives an empty result instead of an
    // exception, and the position does not move.
    if (count <= 0 || count > BytesLeft())
        return {};
    return ReadCounted(count);
}

TDateTime TNVFileStream::ReadDateTime() { return TDateTime(ReadFloat()); }

void TNVFileStream::ReadStream(TMemoryStream *blob)
{
    if (!blob)
        return;
    const std::int64_t size = ReadInt64();
    // A size of zero or less leaves the blob with its earlier contents and position.
    if (size <= 0)
        return;
    // Read whole before the blob changes; an empty blob (the usual one) takes the bytes as
    // they are, exactly their size and without a second copy.
    QByteArray bytes = ReadCounted(size);
    if (blob->Size() == 0 && blob->Position() == 0)
        blob->Assign(std::move(bytes));
    else
        blob->Write(bytes.constData(), bytes.size());
    blob->SetPosition(0);
}

void TNVFileStream::ReadCollection(TNorvaneCollection *items)
{
    if (!items)
        return;
    const std::int32_t count = ReadInteger();
    if (count > BytesLeft()) // every record takes at least one byte
        throw EFileFormatError();
    TCollectionUpdate update(*items);
    // Comes after the count has been checked, so an impossible count leaves the old records in
    // place. A negative count passes that check and simply results in an empty collection.
    items->Clear();
    // The list of records takes no more bytes than are left to read.
    if (count > 0)
        items->Reserve(int(std::min<qint64>(count, BytesLeft() / qint64(sizeof(void *)))));
    for (std::int32_t i = 0; i < count; ++i) {
        CountRecord();
        // The record is added before it is loaded, so after an exception the collection holds the
        // records read so far and the one that failed.
        items->AddNew()->LoadFromStream(this);
    }
}

void TNVFileStream::ReadClockForMessages()
{
    const std::int64_t now = Clock().MonotonicMs();
    // Skipped on the first call, when there is no earlier reading to compare with. Starting from
    // 1, quick runs give 2, 4, 8 and so on up to 64; a run of 64 that takes a millisecond or more
    // brings it down to 32.
    if (messagesRan_) {
        // A whole run of records within the clock's millisecond: count more of them before
        // the next reading; a run that took longer: fewer.
        if (now - lastClock_ < 1)
            recordsPerClock_ = std::min(recordsPerClock_ * 2, kMostRecordsPerClock);
        else if (recordsPerClock_ > 1)
            recordsPerClock_ /= 2;
    }
    lastClock_ = now;
    recordsBeforeClock_ = recordsPerClock_ - 1;
    bytesLeftAtClock_ = BytesLeft();
    // The first reading runs the messages at once, later ones when 50 ms have gone by. The time is
    // noted before the messages run, so what they take counts towards the next interval.
    if (!messagesRan_ || now - lastMessages_ >= kMessageIntervalMs) {
        messagesRan_ = true;
        lastMessages_ = now;
        UiHooks().ProcessMessages();
    }
}

std::optional<QStringList> TNVFileStream::ReadStrings(int kind)
{
    if (kind != 1 && kind != 2)
        return std::nullopt;
    const std::int32_t count = ReadInteger();
    if (count <= 0)
        return std::nullopt;
    const qint64 smallest = kind == 1 ? 1 : 4; // a length byte or a length integer
    // Multiplied in 64 bits: 1,073,741,824 long strings need at least 4,294,967,296 bytes, which
    // would overflow a 32-bit product and slip past the check.
    if (qint64(count) * smallest > BytesLeft())
        throw EFileFormatError();
    QStringList list;
    list.reserve(qsizetype(std::min<qint64>(count, BytesLeft() / qint64(sizeof(QString)))));
    for (std::int32_t i = 0; i < count; ++i)
        list.append(kind == 1 ? ReadShortString() : ReadLongString());
    return list;
}

// ---------------------------------------------------------------------------------------
// Attachments and folders

bool TNVFileStream::StoreAttachment(QString &fileName)
{
    if (!HasFolderPart(fileName))
        return true; // a bare name (or none) is stored already

    const QString source = LocalPath(fileName);
    if (!QFileInfo::exists(source)) {
        ShowStreamWarning(QStringLiteral("Файл \"%1\" не существует").arg(fileName), false);
        return false;
    }

    // Attachments lie in a folder beside the document, named after it with the extension ".files",
    // and the record keeps only the bare name. The stream's FileName must therefore be set before
    // this is called.
    const QString folder = ChangeFileExt(LocalPath(FileName), QStringLiteral(".files"));
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        ShowStreamWarning(QStringLiteral("Невозможно создать каталог %1").arg(folder), false);
        return false;
    }

    const QString bare = BareName(source);
    QString target = folder + QLatin1Char('/') + bare;
    if (QFileInfo::exists(target)) {
        // Storing the same file again reuses the copy already there instead of adding a numbered
        // one.
        if (SameFile(source, target)) {
            fileName = bare;
            return true;
        }
        const qsizetype dot = bare.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot < 0 ? bare : bare.left(dot);
        const QString ext = dot < 0 ? QString() : bare.mid(dot);
        // A different file of the same name gets the first free number from 2 on: "photo.jpg"
        // becomes "photo2.jpg", then "photo3.jpg". A name without a dot gets the number at its
        // end.
        for (int n = 2;; ++n) {
            target = folder + QLatin1Char('/') + stem + QString::number(n) + ext;
            if (!QFileInfo::exists(target))
                break;
        }
    }

    bool ok = CopyFileReplacing(source, target);
    if (ok) {
        // A saved web page keeps its pictures in such a folder. It follows the name of the copy,
        // so "page.htm" stored as "page2.htm" gets "page2.files".
        const QString companion = ChangeFileExt(source, QStringLiteral(".files"));
        if (QFileInfo(companion).isDir())
            ok = CopyFolder(companion, ChangeFileExt(target, QStringLiteral(".files")), QStringLiteral("*.*"));
    }
    // A failed copy empties the name, while the earlier exits for a missing source or folder leave
    // it as it was. If only the companion folder failed, the copied file itself remains.
    fileName = ok ? BareName(target) : QString();
    return ok;
}

bool CopyFileReplacing(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        // A negative count is a read error and 0 is the end of the file. Cancelling leaves an
        // existing target as it was.
        if (n < 0 || (n > 0 && out.write(chunk.constData(), n) != n)) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
    }
    if (!out.commit())
        return false;

    // Set only after the commit, since writing gives the new file the current time. If the time or
    // the permissions cannot be set, the result is false although the new contents are already in
    // place.
    const QDateTime modified = QFileInfo(source).lastModified();
    QFile stamp(target);
    const bool stamped = stamp.open(QIODevice::ReadOnly) && stamp.setFileTime(modified, QFileDevice::FileModificationTime);
    stamp.close();
    return stamped && QFile::setPermissions(target, in.permissions());
}

bool CopyFolder(const QString &source, const QString &destination, const QString &mask)
{
    // A path ending in "." covers the entries "." and ".."; these and an empty path count as done,
    // with nothing copied.
    if (source.isEmpty() || source.endsWith(QLatin1Char('.')))
        return true;
    if (!QFileInfo(source).isDir())
        return false;
    if (!QFileInfo(destination).isDir() && !QDir().mkpath(destination))
        return false;

    const QDir dir(source);
    // Links are left out here and among the folders below, so a link to a parent folder cannot
    // make the recursion endless.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &file : files) {
        if (!file.isFile() || file.isSymLink() || !MaskMatches(mask, file.fileName()))
            continue;
        if (!CopyFileReplacing(file.filePath(), destination + QLatin1Char('/') + file.fileName()))
            return false;
    }
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &sub : folders) {
        if (sub.isSymLink())
            continue;
        // The mask is applied to file names only. Every subfolder is entered and created, even
        // when none of its files match. The first failure ends the whole copy and leaves what was
        // copied so far.
        if (!CopyFolder(sub.filePath(), destination + QLatin1Char('/') + sub.fileName(), mask))
            return false;
    }
    return true;
}

void ShowStreamWarning(const QString &text, bool beep)
{
    if (beep)
        UiHooks().Beep();
    UiHooks().ShowMessage(TMessageKind::Warning, CaptionWarning, text);
}

} // namespace quorvina
