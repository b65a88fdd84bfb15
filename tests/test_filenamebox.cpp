// How the Open dialog's file-name box is read.
#include <gtest/gtest.h>

#include <set>

#include "forms/FileNameBox.h"
#include "support/QtPrinters.h"

using forms::FileNameBox;

namespace {

struct Reading {
  const char* name;
  const char* text;
  std::set<QString> existing;
  QStringList expect;
};

// The set plays the part of the folder: a name exists when it is in the set, so no files are
// needed.
QStringList NamesOf(const QString& text, const std::set<QString>& existing) {
  return FileNameBox::Names(text, [&](const QString& name) { return existing.count(name) > 0; });
}

TEST(FileNameBox, ReadsQuotesOnlyWhereTheyFit) {
  // Existence settles a text that can be cut in more than one way: "a" "b.mp3" is one name when a
  // file is called a" "b.mp3, and two names when none is. A whole text that names a file wins over
  // the list it looks like. Text that is not made of complete quoted names comes back unchanged as
  // one name.
  const Reading cases[] = {
      {"empty", "", {}, {}},
      {"one name", "a.mp3", {}, {"a.mp3"}},
      {"spaces around a name are part of it", " a.mp3 ", {}, {" a.mp3 "}},
      {"a quote inside a name", "say \"hi\".mp3", {}, {"say \"hi\".mp3"}},
      {"a path with quotes", "/m/say \"hi\".mp3", {}, {"/m/say \"hi\".mp3"}},
      {"several names", "\"a.mp3\" \"b.mp3\"", {"a.mp3", "b.mp3"}, {"a.mp3", "b.mp3"}},
      {"several names, one missing", "\"a.mp3\" \"gone.mp3\"", {"a.mp3"}, {"a.mp3", "gone.mp3"}},
      {"no space between names", "\"a.mp3\"\"b.mp3\"", {}, {"a.mp3", "b.mp3"}},
      {"a quoted name holding quotes", "\"say \"hi\".mp3\"", {}, {"say \"hi\".mp3"}},
      {"a name that begins with a quote", "\"x.mp3\" \"\"q.mp3\"", {}, {"x.mp3", "\"q.mp3"}},
      {"a name holding quote, space, quote, which exists",
       "\"c.mp3\" \"a\" \"b.mp3\"",
       {"c.mp3", "a\" \"b.mp3"},
       {"c.mp3", "a\" \"b.mp3"}},
      {"the same when nothing exists: the shortest names",
       "\"c.mp3\" \"a\" \"b.mp3\"",
       {},
       {"c.mp3", "a", "b.mp3"}},
      {"a file named like a list", "\"a\" \"b\"", {"\"a\" \"b\"", "a", "b"}, {"\"a\" \"b\""}},
      {"a list left open", "\"a.mp3\" \"b.mp3", {}, {"\"a.mp3\" \"b.mp3"}},
      {"a name after the last quote", "\"a.mp3\" b.mp3", {}, {"\"a.mp3\" b.mp3"}},
      {"an empty pair", "\"\"", {}, {"\"\""}},
  };
  for (const Reading& c : cases) {
    std::set<QString> existing;
    for (const QString& name : c.existing) existing.insert(name);
    EXPECT_EQ(NamesOf(QString::fromUtf8(c.text), existing), c.expect) << c.name;
  }
}

TEST(FileNameBox, WhatTheDialogWritesReadsBack) {
  const QStringList names = {
      "say \"hi\".mp3",  "\"quoted\".mp3", "a\" \"b.mp3", "tail\"",
      "back\\slash.mp3", "new\nline.mp3",  "#hash.mp3",   "-dash.mp3",
      " two  spaces ",   "名字.mp3",       "🎵.mp3",       "star*.mp3",
  };
  // The names must exist here, as one of them holds quote, space, quote and would otherwise be
  // read as two.
  std::set<QString> existing(names.begin(), names.end());
  existing.insert("x.mp3");
  for (const QString& name : names) {
    // A name is tried alone and after another, because TextFor() puts quotes around names only
    // when there are several.
    EXPECT_EQ(NamesOf(FileNameBox::TextFor({name}), existing), QStringList{name});
    EXPECT_EQ(NamesOf(FileNameBox::TextFor({"x.mp3", name}), existing),
              (QStringList{"x.mp3", name}));
  }
  EXPECT_EQ(NamesOf(FileNameBox::TextFor(names), existing), names);
}

TEST(FileNameBox, AThousandNamesAreReadAsTheDialogWroteThem) {
  QStringList names;
  // None of these exist, so the reading rests on the quotes alone. It can, as quote, space, quote
  // occurs only between two names, never inside one.
  for (int i = 0; i < 1000; ++i) names << QStringLiteral("missing %1 \"x\".mp3").arg(i);
  EXPECT_EQ(NamesOf(FileNameBox::TextFor(names), {}), names);
}

// The limit counts QString units, and the ellipsis with the space after it is part of that count.
struct Shortening {
  const char* name;
  QStringList names;
  qsizetype limit;
  const char* expect;
};

TEST(FileNameBox, ALongTextIsShownByItsLastWholeNames) {
  // Two quoted names of 7 characters and a space make 15, which just fits a limit of 15. At 14 the
  // first name goes, leaving ellipsis, space and 7 characters. A single name has no whole name to
  // drop, so it is cut inside: 2 characters for the ellipsis and space leave 3 of its 8.
  const Shortening cases[] = {
      {"one name within the limit", {"a.mp3"}, 5, "a.mp3"},
      {"names that fit exactly", {"a.mp3", "b.mp3"}, 15, "\"a.mp3\" \"b.mp3\""},
      {"one character over: the last name", {"a.mp3", "b.mp3"}, 14, "\u2026 \"b.mp3\""},
      {"the last names that fit", {"a", "b", "c", "d"}, 9, "\u2026 \"c\" \"d\""},
      {"a name cut at its quotes is still its end", {"x", "a\" \"b", "c"}, 9, "\u2026 \"b\" \"c\""},
      {"one name longer than the limit: its end", {"abcdefgh"}, 5, "\u2026 fgh"},
  };
  for (const Shortening& c : cases) {
    const QString text = FileNameBox::TextFor(c.names);
    const QString shown = FileNameBox::Shortened(text, c.limit);
    EXPECT_EQ(shown, QString::fromUtf8(c.expect)) << c.name;
    EXPECT_LE(shown.size(), c.limit) << c.name;
    // ShortenedFor() starts from the names and Shortened() from the joined text; both must give
    // the same result.
    EXPECT_EQ(FileNameBox::ShortenedFor(c.names, c.limit), shown) << c.name;
  }
}

// Made from the names at the end, the shown text is the one cut from the
// whole, wherever the limit falls, names with quotes and spaces in them too.
TEST(FileNameBox, TheEndOfManyNamesIsShownAsTheWholeTextWouldBe) {
  QStringList names;
  for (int i = 0; i < 300; ++i) {
    const int kind = i % 4;
    // Four kinds in turn: a plain name, one with quote, space, quote inside, a run of 1 to 37
    // letters so that the cuts fall at varying places, and one that begins and ends with a quote.
    names << (kind == 0   ? QStringLiteral("track %1.mp3").arg(i)
              : kind == 1 ? QStringLiteral("a\" \"b %1.mp3").arg(i)
              : kind == 2 ? QString(i % 37 + 1, QLatin1Char('x'))
                          : QStringLiteral("\" \" %1 \"").arg(i));
  }
  const QString whole = FileNameBox::TextFor(names);
  // From the ellipsis and one character on.
  for (qsizetype limit = 3; limit <= whole.size() + 2; limit += 7) {
    SCOPED_TRACE(limit);
    // An assertion, so the test ends at the first limit that differs; the trace above names it.
    ASSERT_EQ(FileNameBox::ShortenedFor(names, limit), FileNameBox::Shortened(whole, limit));
  }
  // The loop's steps of 7 can miss the edge itself: one below the full length is the largest limit
  // that cuts, and the full length is the smallest that does not. 8192 is more than the whole text
  // has.
  for (const qsizetype limit : {whole.size() - 1, whole.size(), qsizetype{4}, qsizetype{8192}})
    EXPECT_EQ(FileNameBox::ShortenedFor(names, limit), FileNameBox::Shortened(whole, limit));
}

// Square brackets do not make a pattern, so a file named with them can still be opened by its
// name.
TEST(FileNameBox, APatternHoldsAStarOrAQuestionMark) {
  EXPECT_TRUE(FileNameBox::IsPattern("*.wav"));
  EXPECT_TRUE(FileNameBox::IsPattern("track?.mp3"));
  EXPECT_FALSE(FileNameBox::IsPattern("[1].mp3"));
  EXPECT_FALSE(FileNameBox::IsPattern("a.wav"));
}

}  // namespace
