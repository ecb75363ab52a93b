/*
 * Implements the shared test helpers that redirect the registry store, read, write and date files,
 * and compare bytes with golden files. Golden comparison builds on the same byte and hex helpers,
 * so a file written in update mode reads back as the bytes it came from. The registry guard
 * changes a process-wide environment variable and the global options object, and so must outlive
 * the code that relies on them.
 */
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include "foundation/UProductInfo.h"
#include "foundation/USettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/time.h>

namespace quorvina::testkit {

TTempRegistry::TTempRegistry()
{
    // Kept apart from the value because qgetenv returns empty bytes both for an unset variable and
    // for one set to nothing.
    hadValue_ = qEnvironmentVariableIsSet("QUORVINA_REGISTRY_DIR");
    saved_ = qgetenv("QUORVINA_REGISTRY_DIR");
    qputenv("QUORVINA_REGISTRY_DIR", Dir.path().toLocal8Bit());
    SetAgentProductIdentity();
    OptionsRegistry = std::make_unique<TRegistry>();
}

TTempRegistry::~TTempRegistry()
{
    OptionsRegistry = std::make_unique<TRegistry>();
    if (hadValue_)
        qputenv("QUORVINA_REGISTRY_DIR", saved_);
    else
        qunsetenv("QUORVINA_REGISTRY_DIR");
}

// Turns "0a 1B\n" into the two bytes 0A 1B.
QByteArray FromHex(const char *hex)
{
    QByteArray compact(hex);
    compact.replace(' ', "").replace('\n', "").replace('\t', "");
    return QByteArray::fromHex(compact);
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray ReadFileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

void WriteFileDated(const QString &path, const QByteArray &bytes, const QDateTime &when)
{
    WriteFileBytes(path, bytes);
    // The write above has closed its file by now, so no later flush can move the date. ReadWrite
    // keeps the contents, where WriteOnly would truncate them.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime)) << path.toStdString();
}

void DateFolder(const QString &path, const QDateTime &when)
{
    // Sets access and modification time alike, in whole seconds; milliseconds in when are dropped.
    const timeval times[2] = {{time_t(when.toSecsSinceEpoch()), 0}, {time_t(when.toSecsSinceEpoch()), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0) << path.toStdString();
}

::testing::AssertionResult MatchesGolden(const QString &name, const QByteArray &bytes)
{
    const QString path = QStringLiteral(QUORVINA_GOLDEN_DIR "/") + name + QStringLiteral(".hex");
    // 32 bytes a line, so a diff of a golden file shows where the bytes moved.
    QByteArray text;
    // The last line holds what remains: 70 bytes give lines of 32, 32 and 6.
    for (qsizetype i = 0; i < bytes.size(); i += 32)
        text += bytes.mid(i, 32).toHex(' ') + '\n';
    if (qEnvironmentVariable("QUORVINA_UPDATE_GOLDEN") == QLatin1String("1")) {
        WriteFileBytes(path, text);
        return ::testing::AssertionSuccess() << "golden file written";
    }
    if (!QFileInfo::exists(path))
        return ::testing::AssertionFailure() << "no golden file " << path.toStdString()
                                             << " (run with QUORVINA_UPDATE_GOLDEN=1 to create it)";
    const QByteArray expected = FromHex(ReadFileBytes(path).constData());
    if (expected == bytes)
        return ::testing::AssertionSuccess();
    qsizetype at = 0;
    // Stops at the shorter length when one side is a prefix of the other: 64 matching bytes
    // against a golden 70 report byte 64.
    while (at < expected.size() && at < bytes.size() && expected[at] == bytes[at])
        ++at;
    return ::testing::AssertionFailure() << name.toStdString() << ": " << bytes.size() << " bytes, golden "
                                         << expected.size() << ", first difference at byte " << at;
}

} // namespace quorvina::testkit
