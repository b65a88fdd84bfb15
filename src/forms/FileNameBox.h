// The text of the Open dialog's file-name box: one name, or several names each
// in double quotes, separated by spaces, as the dialog writes a selection there.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace forms {

class FileNameBox {
 public:
  // Whether a name, as typed (relative to the folder shown, or absolute), names
  // something that exists.
  using Exists = std::function<bool(const QString& name)>;

  // The text the dialog writes for names chosen in its list.
  static QString TextFor(const QStringList& names);
  // What the box shows of text, written by TextFor, until it is typed in:
  // text itself when it holds no more than limit characters, else its last
  // quoted names within limit after an ellipsis. A box lays out and draws all
  // it holds, which for the names of a folder of thousands takes seconds.
  static QString Shortened(const QString& text, qsizetype limit);
  // Shortened(TextFor(names), limit), made of the names at the end alone.
  static QString ShortenedFor(const QStringList& names, qsizetype limit);

  // The names a text stands for. A file's name may hold quotes itself, so the
  // quoted form is read only where it fits: a text that names an existing file
  // as a whole is that one name; of the ways to read it as quoted names, the
  // first whose names all exist, else the one with the shortest names; a text
  // that cannot be read as quoted names is one name.
  static QStringList Names(const QString& text, const Exists& exists);

  // Whether a typed name is a pattern such as *.wav rather than a name.
  static bool IsPattern(const QString& name);
};

}  // namespace forms
