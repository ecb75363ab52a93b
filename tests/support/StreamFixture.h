#pragma once
// Writing bytes through a stream and reading them back, in a temporary folder.

#include "foundation/NVStream.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace quorvina::testkit {

class TStreamFiles {
public:
    QTemporaryDir Dir;

    QString Path(const QString &name) const { return Dir.filePath(name); }

    // The bytes a writer puts into a fresh file.
    QByteArray Write(const std::function<void(TNVFileStream &)> &writer, const QString &name = QStringLiteral("out.dat"))
    {
        {
            TNVFileStream s(Path(name), TOpenMode::Create);
            s.FileName = Path(name);
            writer(s);
            s.Commit();
        }
        return ReadFileBytes(Path(name));
    }

    // A record of class T read from the given bytes; the reader must stop at its end.
    template <class T> std::unique_ptr<T> ReadRecord(const QByteArray &bytes)
    {
        auto record = std::make_unique<T>();
        auto in = Read(bytes);
        record->LoadFromStream(in.get());
        EXPECT_EQ(in->BytesLeft(), 0) << "the reader stopped at the record's end";
        return record;
    }

    // A stream reading the given bytes.
    std::unique_ptr<TNVFileStream> Read(const QByteArray &bytes, const QString &name = QStringLiteral("in.dat"))
    {
        WriteFileBytes(Path(name), bytes);
        auto s = std::make_unique<TNVFileStream>(Path(name), TOpenMode::OpenRead);
        s->FileName = Path(name);
        return s;
    }
};

} // namespace quorvina::testkit
