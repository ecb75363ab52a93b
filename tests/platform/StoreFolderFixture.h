#pragma once
// Test helpers of the platform suite: environment variables set for one test and
// restored after it, and a fixture that points the registry store at a fresh folder.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace quorvina::testkit {

// Sets (or, with nullopt, removes) an environment variable until destroyed.
class TScopedEnv {
public:
    TScopedEnv(const char *name, const std::optional<QString> &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }
    ~TScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    TScopedEnv(const TScopedEnv &) = delete;
    TScopedEnv &operator=(const TScopedEnv &) = delete;

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

// Each test gets QUORVINA_REGISTRY_DIR = <fresh temporary folder>/Norvane (not yet made).
class TStoreFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.isValid());
        env_.emplace("QUORVINA_REGISTRY_DIR", Folder());
    }
    void TearDown() override { env_.reset(); }

    QString Folder() const { return temp_.path() + QStringLiteral("/Norvane"); }
    QString StoreFile() const { return Folder() + QStringLiteral("/registry.json"); }
    QString KeyFile() const { return Folder() + QStringLiteral("/secret.key"); }

    // The permission bits of a file or folder (-1 when missing).
    static int ModeOf(const QString &path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return int(st.st_mode & 0777);
    }

private:
    QTemporaryDir temp_;
    std::optional<TScopedEnv> env_;
};

} // namespace quorvina::testkit
