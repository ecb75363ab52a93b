// quorvina-dbschema: makes an empty shared database of the network mode, or prints the
// statements that make one.
//
//   quorvina-dbschema create [--force] "CONNECTION STRING"
//   quorvina-dbschema sql sqlite|mariadb
//
// The password of a MariaDB account never comes from the command line, where other users
// of the system can read it: it is the value of the environment variable
// QUORVINA_DB_PASSWORD when that is set (an empty value: no password), else it is asked
// for on the terminal without echo. A connection string with a password is refused.
//
// Exit codes: 0 done, 1 failed, 2 wrong command line.

#include "foundation/NVConnectionString.h"
#include "foundation/NVPath.h"
#include "foundation/NVSchema.h"
#include "foundation/NVSqlConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QStringList>

#include <cstdio>
#include <optional>

#include <termios.h>
#include <unistd.h>

using namespace quorvina;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// One connection name serves the whole run. Qt keeps connections in a global registry under it, so
// each path that adds one also removes it.
const char *const ConnectionName = "quorvina-dbschema";
const char *const PasswordVariable = "QUORVINA_DB_PASSWORD";

void Out(const QString &text) { std::fputs(qUtf8Printable(text + QLatin1Char('\n')), stdout); }
void Err(const QString &text) { std::fputs(qUtf8Printable(text + QLatin1Char('\n')), stderr); }

QString UsageText()
{
    return QStringLiteral(
        "Использование:\n"
        "  quorvina-dbschema create [--force] \"СТРОКА СОЕДИНЕНИЯ\"\n"
        "      создает пустую базу данных сетевого режима со всеми таблицами.\n"
        "      SQLite: создается файл, указанный в Data Source; существующий непустой файл\n"
        "      заменяется только с ключом --force.\n"
        "      MariaDB: таблицы создаются в существующей базе Database, в которой их еще нет.\n"
        "      Пароль в строке соединения не указывается: он берется из переменной окружения\n"
        "      QUORVINA_DB_PASSWORD (пустое значение — вход без пароля), а без нее\n"
        "      запрашивается с терминала.\n"
        "  quorvina-dbschema sql sqlite|mariadb\n"
        "      выводит SQL-команды, создающие эти таблицы.\n"
        "\n"
        "Примеры строк соединения:\n"
        "  Provider=SQLite;Data Source=/var/lib/quorvina/Quorvina4.sqlite\n"
        "  Provider=MariaDB;Server=127.0.0.1;Port=3306;Database=quorvina;User ID=user");
}

// Prints the problem, if there is one, and then the help text to stderr, so that redirected output
// of the sql command stays free of it. Callers return its result directly as the exit code.
int Usage(const QString &problem)
{
    if (!problem.isEmpty())
        Err(QStringLiteral("quorvina-dbschema: ") + problem);
    Err(UsageText());
    return ExitUsage;
}

int Fail(const QString &message)
{
    Err(QStringLiteral("quorvina-dbschema: ") + message);
    return ExitFailed;
}

// Needs no database: the statements come from the dialect alone. Each is closed with a semicolon
// and followed by a blank line, as Out adds a second line end.
int PrintStatements(const QString &dialectName)
{
    // Has no starting value: each branch below either sets it or leaves the function.
    TSqlDialect dialect;
    const QString name = dialectName.toLower();
    if (name == QLatin1String("sqlite"))
        dialect = TSqlDialect::SQLite;
    else if (name == QLatin1String("mariadb") || name == QLatin1String("mysql"))
        dialect = TSqlDialect::MariaDB;
    else
        return Usage(QStringLiteral("неизвестный вид базы данных \"%1\" (нужно sqlite или mariadb)").arg(dialectName));
    for (const QString &statement : CreateSchemaStatements(dialect))
        Out(statement + QStringLiteral(";\n"));
    return ExitOk;
}

// Removes an SQLite file with its journal files.
bool RemoveSqliteFile(const QString &file)
{
    // A journal left beside the old file could be applied by SQLite to a new database of the same
    // name. The results are ignored because these files usually do not exist.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
    // A file that is already absent counts as success; false means only that an existing one could
    // not be deleted.
    return !QFileInfo::exists(file) || QFile::remove(file);
}

int CreateSqlite(const TConnectionParams &params, bool force)
{
    const QString file = LocalPath(params.DataSource.trimmed());
    if (file.isEmpty())
        return Fail(QStringLiteral("в строке соединения не указан файл базы данных (Data Source)."));
    const QFileInfo info(file);
    // Stops at a folder or another special entry under that name, which --force must not remove
    // either.
    if (info.exists() && !info.isFile())
        return Fail(QStringLiteral("\"%1\" существует и не является файлом.").arg(file));
    // The parent folder is not created, so a mistyped path is reported instead of producing a
    // database in an unexpected place.
    if (!info.absoluteDir().exists())
        return Fail(QStringLiteral("папка \"%1\" не существует.").arg(QDir::toNativeSeparators(info.absolutePath())));
    // An empty file of 0 bytes is treated as free and used without --force; from 1 byte on the key
    // is needed.
    if (info.exists() && info.size() > 0) {
        if (!force)
            return Fail(QStringLiteral("файл \"%1\" уже существует и не пуст. Чтобы заменить его новой пустой базой данных, "
                                       "укажите ключ --force.")
                            .arg(file));
        if (!RemoveSqliteFile(file))
            return Fail(QStringLiteral("не удалось удалить существующий файл \"%1\".").arg(file));
    }

    QString error;
    bool done = false;
    {
        // The handle lives in its own block because removeDatabase expects that no QSqlDatabase
        // object still refers to the connection.
        QSqlDatabase db;
        if (!CreateSqliteFile(file, QString::fromLatin1(ConnectionName), db, &error)) {
            // This path leaves from inside the block, where db still exists, so the handle is
            // emptied by hand before the connection is removed.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QString::fromLatin1(ConnectionName));
            RemoveSqliteFile(file);
            return Fail(error);
        }
        done = CreateDatabaseSchema(db, TSqlDialect::SQLite, &error);
        db.close();
    }
    QSqlDatabase::removeDatabase(QString::fromLatin1(ConnectionName));
    if (!done) {
        // A half-made database is deleted, so the next attempt does not meet a non-empty file and
        // ask for --force. This comes after the connection is gone, when the file is no longer
        // held open.
        RemoveSqliteFile(file);
        return Fail(error);
    }
    Out(QStringLiteral("Создана база данных SQLite \"%1\": таблиц %2.").arg(file).arg(DatabaseSchema().size()));
    return ExitOk;
}

// Reads a line from the terminal with the echo off; nullopt when there is no terminal.
std::optional<QString> AskPassword(const QString &prompt)
{
    // Input from a pipe or a file is not taken as a password. The caller gets nullopt, which
    // differs from an empty string, a valid answer meaning no password.
    if (!::isatty(STDIN_FILENO))
        return std::nullopt;
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0)
        return std::nullopt;
    // The echo goes off before the prompt shows, so nothing typed once it is there is
    // echoed or thrown away by the change.
    termios silent = saved;
    silent.c_lflag &= tcflag_t(~ECHO);
    // With ECHO off the Enter key would not show either; ECHONL still prints the line end, so
    // later messages start on a new line.
    silent.c_lflag |= ECHONL;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    // The prompt goes to stderr, which keeps it visible when standard output is redirected.
    std::fputs(qUtf8Printable(prompt), stderr);
    std::fflush(stderr);
    QByteArray line;
    // c is an int so that EOF stays distinct from every byte, including 0xFF. The line end is
    // consumed but not stored.
    for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';)
        line.append(char(c));
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (line.endsWith('\r'))
        line.chop(1);
    // The terminal delivers bytes in the encoding of the user's locale, so they are decoded with
    // that and not as fixed UTF-8.
    return QString::fromLocal8Bit(line);
}

// The password of the MariaDB account: the environment variable, else the terminal.
std::optional<QString> AccountPassword(const TConnectionParams &params)
{
    // Tests whether the variable is set, not whether it has text: set but empty means signing in
    // without a password, and no question is asked.
    if (qEnvironmentVariableIsSet(PasswordVariable))
        return qEnvironmentVariable(PasswordVariable);
    return AskPassword(QStringLiteral("Пароль пользователя %1 на сервере %2:%3: ").arg(params.User, params.Server).arg(params.Port));
}

// Takes the parameters by value because the password is filled in here. force changes nothing on
// the server; it only adds a remark to the refusal when tables already exist.
int CreateMariaDb(TConnectionParams params, bool force)
{
    // Checked before the password, so nobody types one for a connection string that cannot be
    // used.
    if (params.Database.trimmed().isEmpty())
        return Fail(QStringLiteral("в строке соединения не указана база данных (Database)."));
    const std::optional<QString> password = AccountPassword(params);
    if (!password)
        return Fail(QStringLiteral("нет терминала, чтобы запросить пароль: задайте его переменной окружения %1 "
                                   "(пустое значение — вход без пароля).")
                        .arg(QString::fromLatin1(PasswordVariable)));
    params.Password = *password;
    QString error;
    bool done = false;
    QStringList existing;
    {
        QSqlDatabase db;
        if (OpenSqlConnection(params, QString::fromLatin1(ConnectionName), db, &error)) {
            existing = ExistingSchemaTables(db);
            // Even one table of the schema already present stops the creation, so an existing
            // database is neither completed nor altered.
            if (existing.isEmpty())
                done = CreateDatabaseSchema(db, TSqlDialect::MariaDB, &error);
            db.close();
        }
        db = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(QString::fromLatin1(ConnectionName));
    // Comes before the check of done: with tables found, nothing was attempted, so done is false
    // and error has no text to show.
    if (!existing.isEmpty())
        return Fail(QStringLiteral("база данных \"%1\" уже содержит таблицы %2. Таблицы на сервере не удаляются и не "
                                   "заменяются%3; создайте новую пустую базу данных.")
                        .arg(params.Database, existing.join(QStringLiteral(", ")),
                             force ? QStringLiteral(" (ключ --force относится только к файлам SQLite)") : QString()));
    if (!done)
        return Fail(error);
    Out(QStringLiteral("Созданы таблицы в базе данных \"%1\" на сервере %2:%3: таблиц %4.")
            .arg(params.Database, params.Server)
            .arg(params.Port)
            .arg(DatabaseSchema().size()));
    return ExitOk;
}

// Checks everything that can be judged from the arguments alone, then hands over to the function
// for the database type. --force may stand before or after the connection string.
int Create(const QStringList &args)
{
    bool force = false;
    QStringList rest;
    for (const QString &arg : args) {
        if (arg == QLatin1String("--force"))
            force = true;
        else if (arg.startsWith(QLatin1String("--")))
            return Usage(QStringLiteral("неизвестный ключ %1").arg(arg));
        else
            rest << arg;
    }
    // Left unquoted, a part such as Data Source=a.sqlite reaches the program as two arguments,
    // hence the hint about quotes when there is more than one.
    if (rest.size() != 1)
        return Usage(rest.isEmpty() ? QStringLiteral("не указана строка соединения")
                                    : QStringLiteral("строка соединения должна быть одним аргументом (заключите ее в кавычки)"));

    QString error;
    const std::optional<TConnectionParams> params = ParseConnectionString(rest.front(), &error);
    if (!params)
        return Fail(error);
    // Refused before any connection is made and with the exit code for a wrong command line, even
    // though the string itself was parsed successfully.
    if (params->PasswordGiven)
        return Usage(QStringLiteral("пароль в командной строке не указывается: ее видят другие пользователи системы. Уберите "
                                    "из строки соединения параметр Password и задайте пароль переменной окружения %1 или "
                                    "введите его по запросу.")
                         .arg(QString::fromLatin1(PasswordVariable)));
    if (params->ReadOnly)
        return Fail(QStringLiteral("строка соединения открывает базу данных только для чтения (Read Only или Mode=Read); "
                                   "создать в ней таблицы нельзя."));
    return params->Provider == TDatabaseProvider::SQLite ? CreateSqlite(*params, force) : CreateMariaDb(*params, force);
}

} // namespace

int main(int argc, char *argv[])
{
    // Must exist before arguments() is called and before Qt SQL loads a driver, which may come
    // from a plugin.
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return Usage({});
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        // Help that was asked for goes to stdout with code 0; the same text after a mistake goes
        // to stderr with code 2.
        Out(UsageText());
        return ExitOk;
    }
    if (command == QLatin1String("create"))
        return Create(args);
    if (command == QLatin1String("sql")) {
        if (args.size() != 1)
            return Usage(QStringLiteral("укажите вид базы данных: sqlite или mariadb"));
        return PrintStatements(args.front());
    }
    return Usage(QStringLiteral("неизвестная команда \"%1\"").arg(command));
}
