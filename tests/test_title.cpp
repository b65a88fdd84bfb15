// The application's title, taken from the executable's path.
#include <gtest/gtest.h>

#include "forms/Application.h"
#include "support/QtPrinters.h"

namespace {

// Both strings are UTF-8 and go through QString::fromUtf8, which the accented row needs. The name
// becomes the test's suffix, so it must be unique in the table and hold only letters, digits or
// underscores.
struct TitleCase {
  const char* name;
  const char* path;
  const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

// The "DotsInTheFolder" row shows the order of steps: cutting after the last separator leaves
// PLAYER.bin, cutting at the first dot leaves PLAYER, and lowering all but the first letter gives
// Player. Cutting at the dot first would end inside the folder's name.
const TitleCase kCases[] = {
    {"UpperCaseWithExtension", "MUSIC.EXE", "Music"},
    {"CutAtTheFirstDot", "my.music.exe", "my"},
    {"UnixPath", "/usr/local/bin/Music", "Music"},
    {"BackslashPath", "C:\\Program Files\\Player\\MUSIC.EXE", "Music"},
    {"DotsInTheFolder", "/home/me/dir.with.dots/PLAYER.bin", "Player"},
    {"MixedSeparators", "/mixed\\sep/rAdIo", "radio"},
    {"LowerCaseFirst", "music", "music"},
    {"OneLetter", "M", "M"},
    {"FolderOnly", "/usr/bin/", ""},
    {"DotFirst", ".hidden", ""},
    {"AccentedFirstLetter", "/opt/ÉCOUTE.exe", "Écoute"},
};

class TitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, FollowsTheRule) {
  EXPECT_EQ(forms::TApplication::TitleFromPath(QString::fromUtf8(GetParam().path)),
            QString::fromUtf8(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(Paths, TitleTest, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Title, LongNameIsCutTo255Characters) {
  const QString name = QStringLiteral("P") + QString(299, u'A');
  const QString title = forms::TApplication::TitleFromPath("/bin/" + name + ".exe");
  EXPECT_EQ(title, QStringLiteral("P") + QString(254, u'a'));
}

TEST(Title, CutNeverSplitsACharacterOutsideTheBasicPlane) {
  // 254 letters and then U+1D11E (two UTF-16 units) straddling the limit.
  const QString name = QString(254, u'a') + QString::fromUtf8("\U0001D11E") + "tail";
  // A plain cut at 255 units would keep the first half of the surrogate pair, so the title stops
  // at 254.
  const QString title = forms::TApplication::TitleFromPath(name);
  EXPECT_EQ(title, QString(254, u'a'));
}

TEST(Title, TheGlobalApplicationIsTitledAfterThisExecutable) {
  ASSERT_NE(Application, nullptr);
  // The expected text is the test executable's own name, so renaming that target breaks this test.
  EXPECT_EQ(Application->Title(), QStringLiteral("test_title"));
}

}  // namespace
