/*
 * Frames the small own files and reads the storage descriptor through that framing. OpenOwnFile
 * and BeginOwnFile mirror each other field by field, so a change to one needs the same change in
 * the other. ReadStorageDescriptor receives the stream already standing at the payload and must
 * end the section itself.
 */
#include "foundation/UStorageFiles.h"

#include "foundation/NVClock.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UiHooks.h"

#include <QFileInfo>

namespace quorvina {

QString StorageDescriptorPath() { return AppFolder + StorageDescriptorName; }

std::unique_ptr<TNVFileStream> OpenOwnFile(const QString &path, const QString &signature)
{
    if (!QFileInfo(path).isFile())
        return nullptr;
    auto stream = std::make_unique<TNVFileStream>(path, TOpenMode::OpenRead);
    stream->FileName = path;
    stream->Seek(0);
    // The file stores no length for the signature, so the expected text sets how many bytes are
    // read: 16 for the descriptor.
    const QByteArray expected = signature.toLatin1();
    if (stream->ReadFixedStringBytes(int(expected.size())) != expected)
        return nullptr;
    stream->ReadInteger(); // the format number: any value is read the same way
    stream->BeginReadSection(smXorMaskB);
    // The header is written for information only.
    stream->ReadDateTime();
    // The values are dropped, but each read moves the stream on towards the payload.
    stream->ReadShortStringBytes(); // installation id
    stream->ReadShortStringBytes(); // product member id
    stream->ReadByte();
    return stream;
}

void BeginOwnFile(TNVFileStream &stream, const QString &signature)
{
    // Form 3 writes the bare characters; form 1 below is what ReadShortStringBytes reads back.
    stream.WriteString(signature, 3);
    stream.WriteInteger(kFileFormatNumber);
    stream.BeginSection();
    stream.WriteDateTime(Clock().Now());
    stream.WriteString(InstallationId, 1);
    stream.WriteString(ProductMemberId, 1);
    stream.WriteByte(0);
}

bool ReadStorageDescriptor(std::uint8_t &storageMode, std::uint8_t &databaseKind, QString &connectionString)
{
    TWaitCursor wait;
    const std::unique_ptr<TNVFileStream> stream = OpenOwnFile(StorageDescriptorPath(), StorageDescriptorSignature);
    if (!stream)
        return false;
    // Only the low byte is kept: a stored 258 gives 2.
    const auto mode = std::uint8_t(stream->ReadInteger() & 0xFF);
    const auto kind = std::uint8_t(stream->ReadInteger() & 0xFF);
    QString connection = TrimBlanks(stream->ReadLongString());
    stream->ReadByte(); // end of the record
    stream->EndReadSection();
    if (connection.isEmpty())
        connection = DefaultConnectionString;
    // Assigned after the last read, so an exception above leaves the caller's values untouched.
    storageMode = mode;
    databaseKind = kind;
    connectionString = connection;
    return true;
}

} // namespace quorvina
