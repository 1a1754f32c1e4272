#pragma once
// Windows-1252, the code page of the system's text files. Decoded and encoded at the boundary with
// one table: 0x80-0x9F by Microsoft's table (its five unassigned bytes map to the C1 controls of
// the same number so they survive a round trip); characters without a byte become "?".
#include <QByteArray>
#include <QChar>
#include <QString>

namespace vx {

QString fromCp1252(const QByteArray& bytes);
QString fromCp1252(const char* data, qsizetype size);
QByteArray toCp1252(const QString& text);
QChar cp1252ToChar(unsigned char byte);
// The byte for a character, or '?' when it has none.
char charToCp1252(QChar c);
// True when the character has a byte of its own.
bool hasCp1252Byte(QChar c);

} // namespace vx
