// File names that are not all UTF-8 come back to the same bytes from the
// text the program keeps of them, and no two names share a text.
#include <gtest/gtest.h>

#include "forms/FileNames.h"

namespace {

using forms::FileNames;

struct NameCase {
  const char* name;
  QByteArray bytes;
  // The text shown for them.
  QString readable;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class FileNameBytes : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameBytes, ComeBackWholeAndAreShownReadably) {
  const NameCase& c = GetParam();
  const QString text = FileNames::FromBytes(c.bytes);
  // Compared as hex, so that a failure shows the exact bytes even where they are not valid UTF-8.
  EXPECT_EQ(FileNames::ToBytes(text).toHex(), c.bytes.toHex());
  EXPECT_EQ(FileNames::Readable(text), c.readable);
}

// Bytes that do not decode are shown one by one as \xNN. In c3 28 the lead byte has no
// continuation, so only c3 is escaped and 28 stays a parenthesis. c0 af is a slash in too many
// bytes and ed b2 80 is the surrogate DC80; UTF-8 allows neither, so each of their bytes is
// escaped. ef bf bd is a valid U+FFFD and stays itself.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameBytes,
    ::testing::Values(
        NameCase{"Ascii", "/music/a b.wav", QStringLiteral("/music/a b.wav")},
        NameCase{"Utf8", "/\xe9\x9f\xb3\xe6\xa8\x82.wav", QStringLiteral("/音樂.wav")},
        NameCase{"OutsideTheBasicPlane", "\xf0\x9f\x8e\xb5.mp3", QStringLiteral("🎵.mp3")},
        NameCase{"ALatin1Byte", "bad\xff.wav", QStringLiteral("bad\\xFF.wav")},
        NameCase{"ALeadWithoutItsContinuation", "bad\xc3\x28.wav", QStringLiteral("bad\\xC3(.wav")},
        NameCase{"AnOverlongSlash", "a\xc0\xaf.wav", QStringLiteral("a\\xC0\\xAF.wav")},
        NameCase{"AnEncodedSurrogate", "\xed\xb2\x80.wav", QStringLiteral("\\xED\\xB2\\x80.wav")},
        NameCase{"CutAtTheEnd", "x.wav\xe9\x9f", QStringLiteral("x.wav\\xE9\\x9F")},
        NameCase{"ARealReplacementCharacter", "bad\xef\xbf\xbd.wav",
                 QStringLiteral("bad\uFFFD.wav")}),
    [](const auto& row) { return std::string(row.param.name); });

// Ordinary decoding turns the byte ff into U+FFFD, which would give both names one text and leave
// no way to tell which file was meant.
TEST(FileNames, ANameNotUtf8AndItsLookAlikeStayApart) {
  const QString undecodable = FileNames::FromBytes("bad\xff.wav");
  const QString replacement = FileNames::FromBytes("bad\xef\xbf\xbd.wav");
  EXPECT_NE(undecodable, replacement);
  EXPECT_NE(FileNames::Readable(undecodable), FileNames::Readable(replacement));
}

// Text that did not come from FromBytes() is plain UTF-8 on the way out; the space and the # are
// not escaped.
TEST(FileNames, TextTypedOrFromTheToolkitIsUtf8) {
  EXPECT_EQ(FileNames::ToBytes(QStringLiteral("/tmp/音樂 #1.wav")),
            QStringLiteral("/tmp/音樂 #1.wav").toUtf8());
}

}  // namespace
