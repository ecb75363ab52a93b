#pragma once
// An in-memory byte stream with a position: the blobs of records and the buffer of an
// open section. Writing at the position overwrites and extends; reading advances.

#include <QByteArray>
#include <cstring>

namespace quorvina {

class TMemoryStream {
public:
    QByteArray &Data() { return data_; }
    const QByteArray &Data() const { return data_; }
    qint64 Size() const { return data_.size(); }
    qint64 Position() const { return position_; }
    void SetPosition(qint64 position) { position_ = position < 0 ? 0 : position; }
    qint64 BytesLeft() const { return position_ < data_.size() ? data_.size() - position_ : 0; }

    void Clear()
    {
        data_.clear();
        position_ = 0;
    }
    // Replaces the content and sets the position to 0.
    void Assign(QByteArray bytes)
    {
        data_ = std::move(bytes);
        position_ = 0;
    }
    void Write(const void *bytes, qint64 count)
    {
        if (count <= 0)
            return;
        const qint64 end = position_ + count;
        if (end > data_.size())
            data_.resize(end);
        std::memcpy(data_.data() + position_, bytes, size_t(count));
        position_ = end;
    }
    // Reads up to count bytes; returns how many were read.
    qint64 Read(void *bytes, qint64 count)
    {
        const qint64 n = count < BytesLeft() ? count : BytesLeft();
        if (n <= 0)
            return 0;
        std::memcpy(bytes, data_.constData() + position_, size_t(n));
        position_ += n;
        return n;
    }

private:
    QByteArray data_;
    qint64 position_ = 0;
};

} // namespace quorvina
