#pragma once
// The centre list "WebCentersA.dat" (the registered web-testing centres) and single-centre
// files ".dtc", both in the layout of the agent's small own files (foundation/UStorageFiles).
// The agent reads and writes the centre list and only reads centre files.
//
// A missing file or a foreign signature gives false and changes nothing. A damaged file
// raises EFileFormatError (and an unreadable one EFileAccessError) to the caller.

#include <QString>

namespace quorvina {

class TServerConn;

inline const QString WebCentersListName = QStringLiteral("WebCentersA.dat");
inline const QString DistantCenterExtension = QStringLiteral(".dtc");

inline const QString WebCentersListSignature = QStringLiteral("Quorvina Web Testing Centers");
inline const QString DistantCenterSignature = QStringLiteral("Quorvina Distant Testing Center");

// AppFolder + "WebCentersA.dat".
QString WebCentersListPath();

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
