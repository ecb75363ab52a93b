#pragma once
// Exceptions raised by the foundation's readers and ciphers.
//
// Every reader of the agent's own files raises one of these; callers that show a
// window catch ENVError and show Message() to the person, leaving data on disk as it was.

#include <QByteArray>
#include <QString>
#include <exception>

namespace quorvina {

// The text of the format error raised for damaged, truncated or foreign data.
inline constexpr const char *kInvalidFileFormat = "Invalid file format";
// The text raised by the Base64 decoder for a character outside its alphabet.
inline constexpr const char *kInvalidBase64Character = "Invalid Base64 Character";

class ENVError : public std::exception {
public:
    explicit ENVError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString &Message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// "Invalid file format": a short read, a count or length beyond the bytes left,
// or a section that cannot be deciphered.
class EFileFormatError : public ENVError {
public:
    EFileFormatError() : ENVError(QString::fromLatin1(kInvalidFileFormat)) {}
};

// The block cipher's own form of the format error (a short block, a bad count byte).
class ECipherException : public EFileFormatError {
public:
    ECipherException() = default;
};

// "Invalid Base64 Character".
class EBase64Error : public ENVError {
public:
    EBase64Error() : ENVError(QString::fromLatin1(kInvalidBase64Character)) {}
};

// A file that cannot be opened, created or written.
class EFileAccessError : public ENVError {
public:
    using ENVError::ENVError;
};

} // namespace quorvina
