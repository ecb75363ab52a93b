#pragma once
// Connection strings of the database storage modes.
//
// A connection string is a list of "Name=Value" pairs separated by ";" (a value may be
// put in double quotes to hold ";"). Names are compared without regard to letter case.
// Only two providers are accepted, each with its own list of options; any other provider
// or option is refused with a clear message, so nothing in a stored descriptor can make
// the program load another driver or pass an option it does not know.
//
//   Provider=SQLite;Data Source=/path/file.sqlite[;Mode=Read][;Persist Security Info=False]
//   Provider=MariaDB (or MySQL);Server=host;Port=3306;Database=name;User ID=user;
//       Password=secret[;Read Only=True][;SSL Mode=Required|Disabled|Preferred]
//       [;SSL CA=file][;SSL Cert=file][;SSL Key=file][;Connect Timeout=seconds]
//
// A Jet provider ("Microsoft.Jet.OLEDB.4.0") is recognised and refused with the message
// that the database file must be converted first.

#include <QString>

#include <optional>

namespace quorvina {

enum class TDatabaseProvider { SQLite, MariaDB };

struct TConnectionParams {
    TDatabaseProvider Provider = TDatabaseProvider::SQLite;
    QString DataSource;          // SQLite: the database file
    QString Server;              // MariaDB
    int Port = 3306;
    QString Database;
    QString User;
    QString Password;
    bool ReadOnly = false;
    QString SslMode;             // "", "Required", "Disabled", "Preferred"
    QString SslCa, SslCert, SslKey;
    int ConnectTimeout = 10;     // seconds
};

// The parsed string, or nullopt with *error set to the message for the person.
std::optional<TConnectionParams> ParseConnectionString(const QString &text, QString *error);

// The message for a Jet database (".mdb") that must be converted first.
QString JetConvertFirstMessage(const QString &file);
// True when the file begins with the header of a Jet database.
bool HasJetHeader(const QString &file);

// The connection string of the local database file: AppFolder + "Data/Quorvina4.sqlite".
QString LocalDatabaseConnectionString();

} // namespace quorvina
