#pragma once
// One routine per record for both directions of its stream form.
//
// A record describes its fields once, in stream order, through a TNVStreamIO; the same
// description writes the record (Writing) and reads it back (Reading), so the writer can
// never drift from the reader. Steps that only one direction takes are marked in the
// record with io.Writing() / io.Reading().
//
// The versioning rule: after the fields of a block, NextBlock() writes the byte 1 (and
// gives true) or reads the byte and gives whether it is non-zero; End() writes the final
// byte 0 or reads it (its value is not checked). So
//
//     io.Integer(A);
//     if (io.NextBlock()) {     // a newer block follows
//         io.Integer(B);
//         io.End();
//     }
//
// writes "A, 1, B, 0" and reads both "A, 0" (older files: B keeps its default) and
// "A, 1, B, 0".

#include "foundation/NVStream.h"

#include <QStringList>

#include <cstdint>
#include <optional>

namespace quorvina {

class TNVStreamIO {
public:
    TNVStreamIO(TNVFileStream *stream, bool writing) : s_(stream), writing_(writing) {}

    bool Writing() const { return writing_; }
    bool Reading() const { return !writing_; }
    TNVFileStream *Stream() const { return s_; }

    void Byte(std::uint8_t &v) { writing_ ? s_->WriteByte(v) : void(v = s_->ReadByte()); }
    void Boolean(bool &v) { writing_ ? s_->WriteBoolean(v) : void(v = s_->ReadBoolean()); }
    void Integer(std::int32_t &v) { writing_ ? s_->WriteInteger(v) : void(v = s_->ReadInteger()); }
    void Int64(std::int64_t &v) { writing_ ? s_->WriteInt64(v) : void(v = s_->ReadInt64()); }
    void Float(double &v) { writing_ ? s_->WriteFloat(v) : void(v = s_->ReadFloat()); }
    void DateTime(TDateTime &v) { writing_ ? s_->WriteDateTime(v) : void(v = s_->ReadDateTime()); }
    // A one-byte enumeration or counter stored as a 32-bit integer and read back into
    // its low byte.
    void ByteAsInteger(std::uint8_t &v)
    {
        if (writing_)
            s_->WriteInteger(v);
        else
            v = std::uint8_t(s_->ReadInteger() & 0xFF);
    }
    // Strings of kind 1 (short, cut to 255 bytes) and kind 2 (long).
    void Short(QString &v) { writing_ ? s_->WriteString(v, 1) : s_->ReadShortString(v); }
    void Long(QString &v) { writing_ ? s_->WriteString(v, 2) : s_->ReadLongString(v); }
    void Blob(TMemoryStream &v) { writing_ ? s_->WriteStream(&v) : s_->ReadStream(&v); }
    void Collection(TNorvaneCollection *items) { writing_ ? s_->WriteCollection(items) : s_->ReadCollection(items); }
    // A string list of kind 1 or 2; a missing list is written as nothing, and a count of
    // 0 or below reads as no list.
    void Strings(std::optional<QStringList> &list, int kind)
    {
        if (writing_) {
            if (list)
                s_->WriteStrings(&*list, kind);
        } else {
            list = s_->ReadStrings(kind);
        }
    }

    // An owned record inside this one: its own fields (and end byte) at this place, in
    // the same direction.
    template <class TPart> void Part(TPart &part) { part.StreamFields(*this); }

    // The versioning byte after a block: see above.
    bool NextBlock()
    {
        if (writing_) {
            s_->WriteByte(1);
            return true;
        }
        return s_->ReadByte() != 0;
    }
    void End()
    {
        if (writing_)
            s_->WriteByte(0);
        else
            s_->ReadByte();
    }

private:
    TNVFileStream *s_;
    bool writing_;
};

} // namespace quorvina
