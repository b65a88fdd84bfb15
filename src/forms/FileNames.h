// File names as text. A Linux file name is bytes, not always UTF-8 (names
// out of old archives and disks written in other code pages): each byte that
// is not part of UTF-8 is carried in the text as one character of its own,
// U+DC80 to U+DCFF (which UTF-8 never yields), so that the text leads back to
// the very same bytes, and no other file is opened than the one named.
#pragma once

#include <QByteArray>
#include <QString>

namespace forms {

class FileNames {
 public:
  static QString FromBytes(const QByteArray& bytes);
  static QByteArray ToBytes(const QString& name);
  // For the eye: each byte that is not UTF-8 as \x and its two hex digits.
  static QString Readable(const QString& name);
};

}  // namespace forms
