/*
 * Turns file name bytes into text and back without loss. FromBytes walks the bytes with Sequence,
 * which accepts one well-formed UTF-8 character at a time, and carries each refused byte as the
 * lone unit 0xdc00 plus its value. ToBytes finds those units again and encodes the stretches
 * between them. Readable spells them out for display only: its result does not lead back to the
 * bytes.
 */
#include "forms/FileNames.h"

namespace forms {

namespace {

// No mark below 0xdc80 is needed, since Sequence accepts every byte under 0x80.
constexpr char16_t kFirstByteMark = 0xdc80;
constexpr char16_t kLastByteMark = 0xdcff;

bool IsByteMark(char16_t c) { return c >= kFirstByteMark && c <= kLastByteMark; }

// The length of the UTF-8 sequence at `at` and its code point; 0 when the
// bytes there are not one.
int Sequence(const QByteArray& bytes, qsizetype at, char32_t& code) {
  const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
  const unsigned char lead = byte(0);
  int length = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1f;
    least = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0f;
    least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (int i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3f);
  }
  // Overlong forms are refused: e0 80 80 gives 0, below 0x800. So are surrogates: ed b2 80 would
  // decode to U+DC80 and be taken for the mark of the byte 0x80.
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

}  // namespace

QString FileNames::FromBytes(const QByteArray& bytes) {
  QString name;
  name.reserve(bytes.size());
  for (qsizetype at = 0; at < bytes.size();) {
    char32_t code = 0;
    const int length = Sequence(bytes, at, code);
    if (length == 0) {
      name += QChar(static_cast<char16_t>(0xdc00 + static_cast<unsigned char>(bytes[at])));
      // Only the one refused byte is passed over, as the next may start a character: c3 41 becomes
      // U+DCC3 and "A".
      ++at;
      continue;
    }
    name += QString::fromUcs4(&code, 1);
    at += length;
  }
  return name;
}

QByteArray FileNames::ToBytes(const QString& name) {
  QByteArray bytes;
  bytes.reserve(name.size());
  qsizetype from = 0;
  // The pass at i == size has no mark to write; it encodes what follows the last one.
  for (qsizetype i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsByteMark(name[i].unicode())) continue;
    // A mark that follows a high surrogate is half of a character.
    if (i < name.size() && i > 0 && name[i - 1].isHighSurrogate()) continue;
    bytes += name.mid(from, i - from).toUtf8();
    if (i < name.size()) bytes += static_cast<char>(name[i].unicode() - 0xdc00);
    from = i + 1;
  }
  return bytes;
}

QString FileNames::Readable(const QString& name) {
  QString shown;
  shown.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    if (IsByteMark(c) && !(i > 0 && name[i - 1].isHighSurrogate())) {
      // U+DCE9 is shown as \xE9.
      shown += QStringLiteral("\\x") +
               QString::number(c - 0xdc00, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    } else {
      shown += name[i];
    }
  }
  return shown;
}

}  // namespace forms
