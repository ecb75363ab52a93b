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
//       Password=secret[;Read Only=True][;SSL Mode=Disabled|Preferred|Required|VerifyCA]
//       [;SSL CA=file][;SSL Cert=file][;SSL Key=file][;Connect Timeout=seconds]
//
// TLS of a MariaDB connection: the Qt driver starts TLS only when it is given a CA, a
// client certificate or a key, and it then checks the server's certificate against that
// CA; it cannot check the server's name, nor insist on TLS by itself. Hence
//   Disabled            no TLS (SSL CA, SSL Cert and SSL Key are refused beside it);
//   Preferred, not set  TLS when SSL CA (or a client certificate) is given and the server
//                       offers it, else a plain connection;
//   Required, VerifyCA  SSL CA must be given; after opening, a connection on which TLS is
//                       not in force (a server that does not offer it) is closed and the
//                       connect fails;
//   VerifyFull and the other names of a host-name check are refused.
// The SSL file names reach the driver inside its option text, where ";" separates options
// and "=" a name from its value: a value holding either is refused, so no option can be
// slipped in through it.
//
// A Jet provider ("Microsoft.Jet.OLEDB.4.0") is recognised and refused with the message
// that the database file must be converted first.

#include <QString>

#include <optional>

namespace quorvina {

enum class TDatabaseProvider { SQLite, MariaDB };

// "SSL Mode" of a MariaDB connection; NotSet behaves as Preferred.
enum class TSslMode { NotSet, Disabled, Preferred, Required };

struct TConnectionParams {
    TDatabaseProvider Provider = TDatabaseProvider::SQLite;
    QString DataSource;          // SQLite: the database file
    QString Server;              // MariaDB
    int Port = 3306;
    QString Database;
    QString User;
    QString Password;
    bool PasswordGiven = false;  // the string has a Password (or Pwd) option, even an empty one
    bool ReadOnly = false;
    TSslMode SslMode = TSslMode::NotSet; // VerifyCA is read as Required
    QString SslCa, SslCert, SslKey;      // files; never hold ";" or "="
    int ConnectTimeout = 10;     // seconds
};

// The parsed string, or nullopt with *error set to the message for the person.
std::optional<TConnectionParams> ParseConnectionString(const QString &text, QString *error);

// True when a value may go into the driver's option text: it holds neither ";" nor "=".
bool IsSafeDriverOptionValue(const QString &value);

// The message for a Jet database (".mdb") that must be converted first.
QString JetConvertFirstMessage(const QString &file);
// True when the file begins with the header of a Jet database.
bool HasJetHeader(const QString &file);

// The connection string of the local database file: AppFolder + "Data/Quorvina4.sqlite".
QString LocalDatabaseConnectionString();

} // namespace quorvina
