#pragma once
// Text codec of the agent's files: QString in memory, Windows-1251 bytes on disk.
//
// Every byte value decodes to a character, so reading never fails. A character that
// Windows-1251 cannot hold is written as "?" (one "?" per character, surrogate pairs
// included).

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace quorvina {

QByteArray ToCp1251(QStringView text);
QString FromCp1251(const char *data, qsizetype length);
inline QString FromCp1251(const QByteArray &bytes) { return FromCp1251(bytes.constData(), bytes.size()); }

// True when every character of text has a Windows-1251 byte.
bool IsCp1251Representable(QStringView text);

} // namespace quorvina
