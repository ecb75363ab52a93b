#pragma once
// The storage descriptor "Storage.dat" (whether and how to reach a shared database) and
// the opener that the agent's small own files share (the descriptor here, the centre list
// and centre files in testmodel/QVCenterFiles).
//
// Each such file: a signature without a length, an Int32 format number, then one section
// of mode 101 that begins with the common header (saved at, installation id, product
// member id, byte 0) and ends with a byte 0. The agent only reads the descriptor.
//
// A missing file or a foreign signature gives false and changes nothing. A damaged file
// raises EFileFormatError (and an unreadable one EFileAccessError) to the caller.

#include <QString>

#include <cstdint>
#include <memory>

namespace quorvina {

class TNVFileStream;

inline const QString StorageDescriptorName = QStringLiteral("Storage.dat");
inline const QString StorageDescriptorSignature = QStringLiteral("Quorvina Storage");

// AppFolder + "Storage.dat".
QString StorageDescriptorPath();

// Opens one of the small own files for reading and reads up to the end of its section
// header. Nothing (no stream) for a missing file or a foreign signature.
std::unique_ptr<TNVFileStream> OpenOwnFile(const QString &path, const QString &signature);

// Writes the signature, the format number and the section header of a small own file;
// the caller writes the payload, ends the section with smXorMaskB and commits.
void BeginOwnFile(TNVFileStream &stream, const QString &signature);

// Reads "Storage.dat": the storage mode (0 local data files, 1 local database file, 2 the
// connection string), the database kind and the connection string (trimmed; empty gives
// DefaultConnectionString). Any format number is accepted. The three values change only
// when the whole descriptor has been read.
bool ReadStorageDescriptor(std::uint8_t &storageMode, std::uint8_t &databaseKind, QString &connectionString);

} // namespace quorvina
