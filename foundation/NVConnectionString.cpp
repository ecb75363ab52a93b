/*
 * Turns a connection string into TConnectionParams in stages: SplitPairs cuts the text into pairs,
 * the provider is picked from them, a table of setters is built for that provider, and the pairs
 * are run through it. Checks that involve several options together come last, so the order of
 * options in the text does not affect them. The first failure ends the parse with nullopt and a
 * message, so a caller gets no partly filled result. The Jet header test and the local database
 * string stand apart from that path.
 */
#include "foundation/NVConnectionString.h"

#include "foundation/UCommonDefs.h"

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <map>

namespace quorvina {
namespace {

// Splits "A=1;B=\"x;y\"" into pairs; false when a pair has no "=" or a quote is not closed.
bool SplitPairs(const QString &text, std::vector<std::pair<QString, QString>> &pairs, QString *error)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Empty pairs are skipped, so "A=1;;B=2;" gives two pairs. A blank text gives none and
        // still succeeds; the caller then reports the missing provider.
        while (i < n && (text[i] == QLatin1Char(';') || text[i].isSpace()))
            ++i;
        if (i >= n)
            break;
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
        // The "=" must come before the next ";". In "A;B=2" the ";" is at 1 and the "=" at 3, so
        // "A" is refused instead of "A;B" being taken as a name.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            *error = QStringLiteral("Неверная строка подключения: ожидается \"имя=значение\" в \"%1\"")
                         .arg(text.mid(i, semi < 0 ? -1 : semi - i).trimmed());
            return false;
        }
        const QString name = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        QString value;
        if (i < n && text[i] == QLatin1Char('"')) {
            // A quoted value ends at the next quote, with no escape for a quote inside it. Its
            // inner blanks are kept, while the unquoted branch trims them.
            const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0) {
                *error = QStringLiteral("Неверная строка подключения: не закрыта кавычка в значении \"%1\"").arg(name);
                return false;
            }
            value = text.mid(i + 1, close - i - 1);
            i = close + 1;
            // Only white space may stand between the closing quote and the ";", so B="x"y is
            // refused. The loop stops on the ";" itself, which the next round skips.
            while (i < n && text[i] != QLatin1Char(';')) {
                if (!text[i].isSpace()) {
                    *error = QStringLiteral("Неверная строка подключения: лишние символы после значения \"%1\"").arg(name);
                    return false;
                }
                ++i;
            }
        } else {
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            // Only ";" ends an unquoted value, so a further "=" belongs to it: "A=b=c" gives the
            // value "b=c".
            value = text.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end < 0 ? n : end;
        }
        // Repeated names are kept in text order. The setters run in that order too, so the last
        // one wins.
        pairs.emplace_back(name, value);
    }
    return true;
}

// An unknown word gives false and leaves out as it was, so a refused option does not disturb its
// field.
bool ParseBool(const QString &value, bool &out)
{
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("1")) {
        out = true;
        return true;
    }
    if (v == QLatin1String("false") || v == QLatin1String("no") || v == QLatin1String("0")) {
        out = false;
        return true;
    }
    return false;
}

// simplified() also folds inner runs of white space, so "Data   Source" finds the key "data
// source". Keys of the option table must therefore be lower case with single spaces.
QString Normalised(const QString &name) { return name.simplified().toLower(); }

// The spellings of "SSL Mode" in connection strings of other MariaDB and MySQL clients.
std::optional<TSslMode> SslModeOf(const QString &value)
{
    // Dropping "_" and spaces makes "VERIFY_CA" and "Verify CA" both match "verifyca". The
    // host-name modes give nullopt here like any unknown word; the caller tells them apart with
    // ChecksHostName.
    QString m = value.trimmed().toLower();
    m.remove(QLatin1Char('_'));
    m.remove(QLatin1Char(' '));
    if (m == QLatin1String("disabled") || m == QLatin1String("none"))
        return TSslMode::Disabled;
    if (m == QLatin1String("preferred"))
        return TSslMode::Preferred;
    if (m == QLatin1String("required") || m == QLatin1String("verifyca"))
        return TSslMode::Required;
    return std::nullopt;
}

// Folds the spelling the same way as SslModeOf, and the two must stay in step. An empty text gives
// false, so a string without SSL Mode passes the later check.
bool ChecksHostName(const QString &value)
{
    QString m = value.trimmed().toLower();
    m.remove(QLatin1Char('_'));
    m.remove(QLatin1Char(' '));
    return m == QLatin1String("verifyfull") || m == QLatin1String("verifyidentity");
}

} // namespace

bool IsSafeDriverOptionValue(const QString &value)
{
    return !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('='));
}

QString JetConvertFirstMessage(const QString &file)
{
    return QStringLiteral("База данных \"%1\" создана в формате Microsoft Jet (MDB), который эта версия программы "
                          "не открывает.\rПреобразуйте ее сначала в базу данных SQLite или MariaDB.")
        .arg(file);
}

bool HasJetHeader(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The name compared is 15 bytes long from offset 4, hence the minimum of 19 bytes. A shorter
    // file, or one that cannot be opened, counts as not Jet.
    const QByteArray head = f.read(32);
    // Bytes 4..19 name the engine: "Standard Jet DB" (Access 97 to 2003) or "Standard ACE DB".
    return head.size() >= 19 && (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
}

QString LocalDatabaseConnectionString()
{
    return QStringLiteral("Provider=SQLite;Data Source=") + AppFolder + DataFolder + QStringLiteral("/Quorvina4.sqlite");
}

std::optional<TConnectionParams> ParseConnectionString(const QString &text, QString *error)
{
    // Lets the code below write *error without testing it when the caller passes null.
    QString dummy;
    if (!error)
        error = &dummy;
    std::vector<std::pair<QString, QString>> pairs;
    if (!SplitPairs(text, pairs, error))
        return std::nullopt;

    // The provider is looked up before the other options, wherever it stands in the text, because
    // it decides which names are known.
    QString provider;
    for (const auto &[name, value] : pairs)
        if (Normalised(name) == QLatin1String("provider"))
            provider = value.trimmed();
    const QString p = provider.toLower();

    TConnectionParams params;
    // Compared by prefix, so a version suffix such as ".4.0" does not matter. This comes before
    // the general refusal so that the person is told to convert the file, not merely that the
    // provider is unsupported.
    if (p.startsWith(QLatin1String("microsoft.jet.oledb")) || p.startsWith(QLatin1String("microsoft.ace.oledb"))) {
        QString source;
        for (const auto &[name, value] : pairs)
            if (Normalised(name) == QLatin1String("data source"))
                source = value;
        *error = JetConvertFirstMessage(source);
        return std::nullopt;
    }
    if (p == QLatin1String("sqlite") || p == QLatin1String("qsqlite")) {
        params.Provider = TDatabaseProvider::SQLite;
    } else if (p == QLatin1String("mariadb") || p == QLatin1String("mysql") || p == QLatin1String("qmysql")) {
        params.Provider = TDatabaseProvider::MariaDB;
    } else if (provider.isEmpty()) {
        *error = QStringLiteral("В строке подключения не указан поставщик данных (Provider). Допустимы SQLite и MariaDB.");
        return std::nullopt;
    } else {
        *error = QStringLiteral("Поставщик данных \"%1\" не поддерживается. Допустимы SQLite и MariaDB.").arg(provider);
        return std::nullopt;
    }

    using Setter = std::function<bool(const QString &)>;
    // Capturing the reference parameter binds the setter to the caller's field itself, so it stays
    // valid after text_ returns. The setters must not outlive params and the locals they write to.
    auto text_ = [](QString &field) { return Setter([&field](const QString &v) { field = v; return true; }); };
    // The range is tested before the field is written: a Port of 70000 fails 1..65535, and text
    // that is no int leaves ok false. Either way the field keeps its earlier value.
    auto int_ = [](int &field, int low, int high) {
        return Setter([&field, low, high](const QString &v) {
            bool ok = false;
            const int n = v.toInt(&ok);
            if (!ok || n < low || n > high)
                return false;
            field = n;
            return true;
        });
    };
    auto bool_ = [](bool &field) { return Setter([&field](const QString &v) { return ParseBool(v, field); }); };
    // Takes the value of Persist Security Info, which is checked as a boolean but has no effect on
    // the result.
    bool ignoredFlag = false;
    QString sslModeText; // as the string spells it

    std::map<QString, Setter> options;
    // Already evaluated above; it is listed so that the lookup below does not refuse it as
    // unknown.
    options[QStringLiteral("provider")] = [](const QString &) { return true; };
    if (params.Provider == TDatabaseProvider::SQLite) {
        options[QStringLiteral("data source")] = text_(params.DataSource);
        options[QStringLiteral("persist security info")] = bool_(ignoredFlag);
        // "share deny none;read" holds a ";", so it can only arrive here from a quoted value.
        options[QStringLiteral("mode")] = [&params](const QString &v) {
            const QString m = v.trimmed().toLower();
            if (m == QLatin1String("read") || m == QLatin1String("readonly") || m == QLatin1String("share deny none;read"))
                params.ReadOnly = true;
            else if (m == QLatin1String("readwrite") || m == QLatin1String("read write") || m == QLatin1String("share deny none"))
                params.ReadOnly = false;
            else
                return false;
            return true;
        };
        // Shares its field with Mode: when a string has both, the one later in the text decides.
        options[QStringLiteral("read only")] = bool_(params.ReadOnly);
    } else {
        for (const char *alias : {"server", "host", "data source"})
            options[QString::fromLatin1(alias)] = text_(params.Server);
        options[QStringLiteral("port")] = int_(params.Port, 1, 65535);
        for (const char *alias : {"database", "initial catalog"})
            options[QString::fromLatin1(alias)] = text_(params.Database);
        for (const char *alias : {"user id", "uid", "user"})
            options[QString::fromLatin1(alias)] = text_(params.User);
        for (const char *alias : {"password", "pwd"})
            options[QString::fromLatin1(alias)] = [&params](const QString &v) {
                params.Password = v;
                params.PasswordGiven = true;
                return true;
            };
        options[QStringLiteral("read only")] = bool_(params.ReadOnly);
        // A host-name mode is let through here and stored as Required, so that the check after the
        // loop can refuse it with a message that gives the reason. sslModeText keeps the person's
        // own spelling for those messages.
        options[QStringLiteral("ssl mode")] = [&params, &sslModeText](const QString &v) {
            const auto mode = SslModeOf(v);
            if (!mode && !ChecksHostName(v))
                return false;
            params.SslMode = mode.value_or(TSslMode::Required);
            sslModeText = v.trimmed();
            return true;
        };
        options[QStringLiteral("ssl ca")] = text_(params.SslCa);
        options[QStringLiteral("ssl cert")] = text_(params.SslCert);
        options[QStringLiteral("ssl key")] = text_(params.SslKey);
        options[QStringLiteral("connect timeout")] = int_(params.ConnectTimeout, 1, 600);
        options[QStringLiteral("persist security info")] = bool_(ignoredFlag);
    }

    // The setters run only now that the table is complete. An unknown name and a bad value both
    // stop the parse, so nothing in the string is silently ignored.
    for (const auto &[name, value] : pairs) {
        const auto it = options.find(Normalised(name));
        if (it == options.end()) {
            *error = QStringLiteral("Параметр \"%1\" строки подключения не поддерживается.").arg(name);
            return std::nullopt;
        }
        if (!it->second(value)) {
            *error = QStringLiteral("Недопустимое значение \"%1\" параметра \"%2\" строки подключения.").arg(value, name);
            return std::nullopt;
        }
    }

    if (params.Provider == TDatabaseProvider::MariaDB) {
        // What goes into the driver's option text.
        for (const auto &[name, value] : pairs) {
            // Looks at the pairs and not at the final fields, so an unsuitable file name is
            // refused even when a later duplicate replaced it.
            const QString n = Normalised(name);
            if ((n == QLatin1String("ssl ca") || n == QLatin1String("ssl cert") || n == QLatin1String("ssl key"))
                && !IsSafeDriverOptionValue(value)) {
                *error = QStringLiteral("Недопустимое значение параметра \"%1\" строки подключения: символы \";\" и \"=\" "
                                        "в нем не допускаются.")
                             .arg(name.simplified());
                return std::nullopt;
            }
        }
        // A blank path counts as not given, so "SSL CA=" beside SSL Mode=Disabled is no conflict.
        const bool sslFiles = !params.SslCa.trimmed().isEmpty() || !params.SslCert.trimmed().isEmpty()
                              || !params.SslKey.trimmed().isEmpty();
        // Must precede the test for a missing CA: VerifyFull was stored as Required, and without
        // SSL CA it would otherwise get the advice to add one, which would not help.
        if (ChecksHostName(sslModeText)) {
            *error = QStringLiteral("Режим \"%1\" параметра \"SSL Mode\" не поддерживается: драйвер базы данных не сверяет "
                                    "имя сервера с его сертификатом. Допустимы Disabled, Preferred, Required и VerifyCA.")
                         .arg(sslModeText);
            return std::nullopt;
        }
        if (params.SslMode == TSslMode::Disabled && sslFiles) {
            *error = QStringLiteral("Параметр \"SSL Mode=%1\" строки подключения не сочетается с параметрами SSL CA, SSL Cert "
                                    "и SSL Key.")
                         .arg(sslModeText);
            return std::nullopt;
        }
        // VerifyCA arrives here as Required too. Preferred and an unset mode pass with or without
        // a CA.
        if (params.SslMode == TSslMode::Required && params.SslCa.trimmed().isEmpty()) {
            *error = QStringLiteral("Для параметра \"SSL Mode=%1\" укажите в строке подключения SSL CA — файл сертификата "
                                    "центра сертификации, которым проверяется сервер: без него драйвер базы данных не "
                                    "включает TLS.")
                         .arg(sslModeText);
            return std::nullopt;
        }
    }

    // Trimming serves the test only; DataSource keeps any outer blanks that were given inside
    // quotes.
    if (params.Provider == TDatabaseProvider::SQLite && params.DataSource.trimmed().isEmpty()) {
        *error = QStringLiteral("В строке подключения не указан файл базы данных (Data Source).");
        return std::nullopt;
    }
    if (params.Provider == TDatabaseProvider::MariaDB && (params.Server.trimmed().isEmpty() || params.Database.trimmed().isEmpty())) {
        *error = QStringLiteral("В строке подключения к MariaDB необходимо указать сервер (Server) и базу данных (Database).");
        return std::nullopt;
    }
    return params;
}

} // namespace quorvina
