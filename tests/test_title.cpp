// The application's title, taken from the executable's path.
#include <gtest/gtest.h>

#include "forms/Application.h"
#include "support/QtPrinters.h"

namespace {

struct TitleCase {
  const char* path;
  const char* title;
};

const TitleCase kCases[] = {
    {"MUSIC.EXE", "Music"},
    {"my.music.exe", "my"},
    {"/usr/local/bin/Music", "Music"},
    {"C:\\Program Files\\Player\\MUSIC.EXE", "Music"},
    {"/home/me/dir.with.dots/PLAYER.bin", "Player"},
    {"/mixed\\sep/rAdIo", "radio"},
    {"music", "music"},
    {"M", "M"},
    {"/usr/bin/", ""},
    {".hidden", ""},
    {"/opt/ÉCOUTE.exe", "Écoute"},
};

class TitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, FollowsTheRule) {
  EXPECT_EQ(forms::TApplication::TitleFromPath(QString::fromUtf8(GetParam().path)),
            QString::fromUtf8(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(Paths, TitleTest, ::testing::ValuesIn(kCases));

TEST(Title, LongNameIsCutTo255Characters) {
  const QString name = QStringLiteral("P") + QString(299, u'A');
  const QString title = forms::TApplication::TitleFromPath("/bin/" + name + ".exe");
  EXPECT_EQ(title, QStringLiteral("P") + QString(254, u'a'));
}

TEST(Title, CutNeverSplitsACharacterOutsideTheBasicPlane) {
  // 254 letters and then U+1D11E (two UTF-16 units) straddling the limit.
  const QString name = QString(254, u'a') + QString::fromUtf8("\U0001D11E") + "tail";
  const QString title = forms::TApplication::TitleFromPath(name);
  EXPECT_EQ(title, QString(254, u'a'));
}

TEST(Title, TheGlobalApplicationIsTitledAfterThisExecutable) {
  ASSERT_NE(Application, nullptr);
  EXPECT_EQ(Application->Title(), QStringLiteral("test_title"));
}

}  // namespace
