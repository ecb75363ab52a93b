#pragma once
// The structured file stream of every file the agent writes in its own format.
//
// Typed little-endian fields, four kinds of string, blobs, collections of records,
// string lists and sections: a run of fields collected in memory and written as one
// enciphered text. Strings are QString in memory and Windows-1251 bytes on disk.
//
// Every count and length read is checked against the bytes left (in the open section,
// else in the file) before anything is allocated, and what is reserved ahead for a count
// never takes more bytes than are left: damaged or hostile files raise EFileFormatError
// ("Invalid file format") in bounded time and memory. A section being read is held once
// (its enciphered text is let go as soon as it has been decoded).
//
// Collection reads keep the program responsive: pending window messages run at the first
// record the stream reads and then whenever 50 ms have passed. The clock is not read for
// every record: a record counter runs between readings. It starts at one record, doubles
// while a whole run of records passes within a millisecond and halves when it does not
// (at most 64 records), and the clock is read in any case once 256 KiB have been read
// since the last reading, so a run of large records cannot hold the messages back.
//
// A stream opened with TOpenMode::Create writes to a temporary file beside the target;
// Commit() puts it in place in one rename, so the target always holds either the old
// or the new complete file. A stream destroyed without Commit() leaves the old file.

#include "foundation/NVDateTime.h"
#include "foundation/NVErrors.h"
#include "foundation/NVMemoryStream.h"

#include <QString>
#include <QStringList>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

class QFileDevice;

namespace quorvina {

class TNorvaneCollection;

// Section modes: which cipher a section uses.
enum TSectionMode : int {
    smPassPhrase1 = 1,  // pass-phrase cipher, first phrase; Base64 text (test files, crypto level 0)
    smXorMaskA = 2,     // XOR mask A (test files, crypto level 1)
    smXorMaskB = 101,   // XOR mask B (the agent's data files)
    smPassPhrase2 = 102 // pass-phrase cipher, second phrase
};

enum class TOpenMode {
    Create,  // a new file replaces the old one on Commit()
    OpenRead // reading; other programs may keep the file open
};

// The format number every structured file of the agent carries after its signature.
inline constexpr std::int32_t kFileFormatNumber = 1;

class TNVFileStream {
public:
    // Opens the file; raises EFileAccessError when it cannot be opened or created.
    TNVFileStream(const QString &path, TOpenMode mode);
    ~TNVFileStream();
    TNVFileStream(const TNVFileStream &) = delete;
    TNVFileStream &operator=(const TNVFileStream &) = delete;

    // Collects the fields of the open section.
    TMemoryStream SectionBuffer;
    // True between BeginSection and EndSection, and between BeginReadSection and EndReadSection.
    bool InSection = false;
    // The path of the file, assigned by whoever opens the stream.
    QString FileName;

    // A written file is put in place (create mode); raises EFileAccessError on failure.
    void Commit();

    // The file itself, outside any section.
    qint64 Position() const;
    qint64 Size() const;
    void Seek(qint64 position);
    // Bytes that remain to be read: in the open section, else in the file.
    qint64 BytesLeft() const { return InSection ? SectionBuffer.BytesLeft() : FileBytesLeft(); }
    void ReadBuffer(void *buffer, qint64 count);
    void WriteBuffer(const void *buffer, qint64 count);

    void BeginSection();
    void EndSection(int mode);
    void BeginReadSection(int mode);
    void EndReadSection();

    // Kinds: 1 short (length byte, cut to 255), 2 long (integer length), 3 fixed
    // (bytes only, cut to 255), 4 raw (bytes only). Other kinds write nothing.
    void WriteString(const QString &s, int kind);
    void WriteStringBytes(const QByteArray &bytes, int kind);
    void WriteByte(std::uint8_t value);
    void WriteBoolean(bool value) { WriteByte(value ? 1 : 0); }
    void WriteInteger(std::int32_t value);
    void WriteInt64(std::int64_t value);
    void WriteFloat(double value);
    void WriteDateTime(TDateTime value);
    // Size as Int64, then every byte of the blob.
    void WriteStream(TMemoryStream *blob);
    // Nothing for a missing collection; else the count and each record's stream form.
    void WriteCollection(TNorvaneCollection *items);
    // Nothing for a missing list; else the count and each string of the kind (1 or 2).
    void WriteStrings(const QStringList *list, int kind);

    // Copies a referenced file into the companion ".files" folder of this stream's file
    // and replaces the reference by its bare name. False when the reference is unusable.
    bool StoreAttachment(QString &fileName);

    // The string readers give an empty result when reading fails. A text equal to what s
    // holds already (a record's default, say) is kept as it is, not decoded again.
    void ReadShortString(QString &s);
    void ReadLongString(QString &s);
    // The next count bytes; empty (and no error) when fewer remain, so a file shorter
    // than a signature reads as foreign.
    void ReadFixedString(int count, QString &s);
    QString ReadShortString();
    QString ReadLongString();
    QByteArray ReadShortStringBytes();
    QByteArray ReadLongStringBytes();
    QByteArray ReadFixedStringBytes(int count);

    std::uint8_t ReadByte() { return ReadValue<std::uint8_t>(); }
    bool ReadBoolean() { return ReadByte() != 0; }
    std::int32_t ReadInteger() { return ReadValue<std::int32_t>(); }
    std::int64_t ReadInt64() { return ReadValue<std::int64_t>(); }
    double ReadFloat()
    {
        const std::uint64_t bits = ReadValue<std::uint64_t>();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    TDateTime ReadDateTime();
    // Reads N (Int64); N > 0 bytes are written into the blob at its position, which then
    // becomes 0. A size of 0 or below leaves the blob untouched.
    void ReadStream(TMemoryStream *blob);
    // Nothing for a missing collection; else empties it and reads the counted records,
    // letting window messages run (see the top of this file).
    void ReadCollection(TNorvaneCollection *items);
    // No list (nullopt) for a count of 0 or below.
    std::optional<QStringList> ReadStrings(int kind);

private:
    qint64 FileBytesLeft() const;
    void Need(qint64 count) const; // raises EFileFormatError unless count bytes remain
    // A little-endian number; inside a section straight from its bytes (the hot path of
    // parsing), else through ReadBuffer.
    template <typename T> T ReadValue()
    {
        unsigned char raw[sizeof(T)];
        const qint64 at = SectionBuffer.Position();
        if (InSection && SectionBuffer.Size() - at >= qint64(sizeof(T))) {
            std::memcpy(raw, SectionBuffer.Data().constData() + at, sizeof(T));
            SectionBuffer.SetPosition(at + qint64(sizeof(T)));
        } else {
            ReadBuffer(raw, sizeof(T));
        }
        return qFromLittleEndian<T>(raw);
    }
    template <typename T> void WriteValue(T value);
    QByteArray ReadCounted(qint64 length);
    QString ReadText(qint64 length);
    void ReadTextInto(qint64 length, QString &s);

    // Counts one record of a collection read; reads the clock and lets window messages
    // run when it is time (see the top of this file).
    void CountRecord()
    {
        if (recordsBeforeClock_ == 0 || bytesLeftAtClock_ - BytesLeft() >= kBytesBetweenClockReadings)
            ReadClockForMessages();
        else
            --recordsBeforeClock_;
    }
    void ReadClockForMessages();

    std::unique_ptr<QFileDevice> file_;
    TOpenMode mode_;
    qint64 fileSize_ = 0; // of a file opened for reading

    static constexpr qint64 kBytesBetweenClockReadings = 256 * 1024;
    std::uint32_t recordsBeforeClock_ = 0; // records to count before the clock is read
    std::uint32_t recordsPerClock_ = 1;
    std::int64_t lastClock_ = 0;           // the last reading
    std::int64_t lastMessages_ = 0;        // when messages last ran
    bool messagesRan_ = false;
    qint64 bytesLeftAtClock_ = 0;
};

// Recursive copy of Source into Destination; files matching Mask ("*.*" matches every
// name) are copied with their modification time and permissions. Symbolic links are
// neither followed nor copied.
bool CopyFolder(const QString &source, const QString &destination, const QString &mask);

// The stream module's warning box ("Предупреждение"), with an optional beep first.
void ShowStreamWarning(const QString &text, bool beep);

// Copies a file so that the target holds the old or the new complete file at every moment;
// the copy takes the source's modification time and permission bits.
bool CopyFileReplacing(const QString &source, const QString &target);

} // namespace quorvina
