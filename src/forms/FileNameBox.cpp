#include "forms/FileNameBox.h"

#include <algorithm>
#include <vector>

namespace forms {

namespace {

constexpr QChar kQuote = QLatin1Char('"');

qsizetype SkipSpaces(const QString& text, qsizetype at) {
  while (at < text.size() && text[at].isSpace()) ++at;
  return at;
}

// The ways to read text as quoted names: a name opens at a quote and closes at
// a quote that only spaces separate from the end or from the next opening one.
class QuotedReadings {
 public:
  explicit QuotedReadings(const QString& text)
      : text_(text), readable_(text.size() + 1, false), noneExist_(text.size() + 1, false) {
    for (qsizetype at = text.size() - 1; at >= 0; --at) {
      if (text[at] != kQuote) continue;
      for (qsizetype close = text.indexOf(kQuote, at + 2); close >= 0 && !readable_[at];
           close = text.indexOf(kQuote, close + 1)) {
        readable_[at] = Follows(close) >= 0;
      }
    }
    first_ = SkipSpaces(text, 0);
    if (first_ >= text.size() || !readable_[first_]) first_ = -1;
  }

  // The reading with the shortest names; empty when there is none.
  QStringList Shortest() const {
    QStringList names;
    for (qsizetype open = first_; open >= 0 && open < text_.size();) {
      qsizetype close = text_.indexOf(kQuote, open + 2);
      while (Follows(close) < 0) close = text_.indexOf(kQuote, close + 1);
      names << text_.mid(open + 1, close - open - 1);
      open = Follows(close);
    }
    return names;
  }

  // The first reading whose names all exist; empty when there is none.
  QStringList Existing(const FileNameBox::Exists& exists) {
    QStringList names;
    if (first_ >= 0) Find(first_, exists, names);
    return names;
  }

 private:
  // Where reading goes on after the closing quote at close: text_.size() at
  // the end, the next opening quote, or -1 when something else follows.
  qsizetype Follows(qsizetype close) const {
    const qsizetype next = SkipSpaces(text_, close + 1);
    if (next == text_.size()) return next;
    return readable_[next] ? next : -1;
  }

  bool Find(qsizetype open, const FileNameBox::Exists& exists, QStringList& names) {
    if (noneExist_[open]) return false;
    for (qsizetype close = text_.indexOf(kQuote, open + 2); close >= 0;
         close = text_.indexOf(kQuote, close + 1)) {
      const qsizetype next = Follows(close);
      if (next < 0) continue;
      const QString name = text_.mid(open + 1, close - open - 1);
      if (!exists(name)) continue;
      names << name;
      if (next == text_.size() || Find(next, exists, names)) return true;
      names.removeLast();
    }
    noneExist_[open] = true;
    return false;
  }

  const QString& text_;
  std::vector<bool> readable_;   // a name opens at this quote and the rest can be read
  std::vector<bool> noneExist_;  // no reading from this quote on has only existing names
  qsizetype first_;
};

}  // namespace

namespace {

// The names from first on as TextFor writes them among others: each in
// quotes, a space before all but the list's first.
QString Quoted(const QStringList& names, qsizetype first) {
  qsizetype length = 0;
  for (qsizetype i = first; i < names.size(); ++i) length += names[i].size() + 3;
  QString text;
  text.reserve(length);
  for (qsizetype i = first; i < names.size(); ++i) {
    if (i > 0) text += QLatin1Char(' ');
    text += kQuote;
    text += names[i];
    text += kQuote;
  }
  return text;
}

}  // namespace

QString FileNameBox::TextFor(const QStringList& names) {
  if (names.size() == 1) return names.first();
  return Quoted(names, 0);
}

namespace {

// Shortened for a text of wholeSize characters of which end holds the last
// ones, at least limit of them when the whole is longer than limit.
QString ShortenedEnd(const QString& end, qsizetype wholeSize, qsizetype limit) {
  if (wholeSize <= limit) return end;
  static const QString kEllipsis = QStringLiteral("\u2026 ");
  // A quote, a space and a quote: the end of one name and the next one's start.
  const QString between = QStringLiteral("\" \"");
  // Where the whole text's last limit characters, less the ellipsis, begin in end.
  const qsizetype from = end.size() - limit + kEllipsis.size() - 2;
  const qsizetype at = end.indexOf(between, std::max<qsizetype>(from, 0));
  if (at < 0) return kEllipsis + end.right(limit - kEllipsis.size());
  return kEllipsis + end.mid(at + 2);
}

}  // namespace

QString FileNameBox::Shortened(const QString& text, qsizetype limit) {
  return ShortenedEnd(text, text.size(), limit);
}

QString FileNameBox::ShortenedFor(const QStringList& names, qsizetype limit) {
  if (names.size() <= 1) return Shortened(TextFor(names), limit);
  // Each name is written in quotes with a space before all but the first.
  qsizetype wholeSize = -1;
  for (const QString& name : names) wholeSize += name.size() + 3;
  if (wholeSize <= limit) return TextFor(names);
  qsizetype first = names.size();
  qsizetype endSize = 0;
  while (first > 0 && endSize < limit) endSize += names[--first].size() + 3;
  return ShortenedEnd(Quoted(names, first), wholeSize, limit);
}

QStringList FileNameBox::Names(const QString& text, const Exists& exists) {
  if (text.isEmpty()) return {};
  if (!text.contains(kQuote) || exists(text)) return {text};
  QuotedReadings readings(text);
  QStringList names = readings.Existing(exists);
  if (names.isEmpty()) names = readings.Shortest();
  if (names.isEmpty()) names = QStringList{text};
  return names;
}

bool FileNameBox::IsPattern(const QString& name) {
  return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

}  // namespace forms
