#pragma once
// Three small files of the agent's own structured format: the storage descriptor
// "Storage.dat" (whether and how to reach a shared database), the centre list
// "WebCentersA.dat" (the registered web-testing centres) and single-centre files ".dtc".
//
// Each: a signature without a length, an Int32 format number, then one section of mode
// 101 that begins with the common header (saved at, installation id, product member id,
// byte 0) and ends with a byte 0. The agent only reads the descriptor and centre files;
// it reads and writes the centre list.
//
// A missing file or a foreign signature gives false and changes nothing. A damaged file
// raises EFileFormatError (and an unreadable one EFileAccessError) to the caller.

#include <QString>

#include <cstdint>

namespace quorvina {

class TServerConn;

inline const QString StorageDescriptorName = QStringLiteral("Storage.dat");
inline const QString WebCentersListName = QStringLiteral("WebCentersA.dat");
inline const QString DistantCenterExtension = QStringLiteral(".dtc");

inline const QString StorageDescriptorSignature = QStringLiteral("Quorvina Storage");
inline const QString WebCentersListSignature = QStringLiteral("Quorvina Web Testing Centers");
inline const QString DistantCenterSignature = QStringLiteral("Quorvina Distant Testing Center");

// AppFolder + "Storage.dat" and AppFolder + "WebCentersA.dat".
QString StorageDescriptorPath();
QString WebCentersListPath();

// Reads "Storage.dat": the storage mode (0 local data files, 1 local database file, 2 the
// connection string), the database kind and the connection string (trimmed; empty gives
// DefaultConnectionString). Any format number is accepted. The three values change only
// when the whole descriptor has been read.
bool ReadStorageDescriptor(std::uint8_t &storageMode, std::uint8_t &databaseKind, QString &connectionString);

// Refills WebCenters from "WebCentersA.dat". WebCenters changes only when the whole list
// has been read. Stored passwords that cannot be opened read empty, with one warning
// (CenterPasswordsLostMessage) for the whole load.
bool LoadWebCentersList();

// Writes WebCenters to "WebCentersA.dat", the passwords protected. The previous file is
// first copied to "WebCentersA.~da"; when that fails, the access message is shown and
// nothing is written (false). The new file replaces the old one in one step; on an error
// (raised to the caller) the old file stays.
bool SaveWebCentersList();

// Reads the centre of a ".dtc" file into center. False when center is missing, the file
// is missing or foreign, or a password of the file's centre is too long to be stored
// protected (a warning names the limit); center then keeps its values.
bool ImportDistantCenter(const QString &fileName, TServerConn *center);

// The warning shown once when stored centre passwords cannot be opened.
QString CenterPasswordsLostMessage();

} // namespace quorvina
