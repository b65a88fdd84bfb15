// The text of the error box: a full stop unless the message ends in one of
// the characters that sort at or below it.
#include <gtest/gtest.h>

#include "forms/Application.h"
#include "support/QtPrinters.h"

namespace {

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
struct BoxTextCase {
  const char* name;
  const char* message;
  const char* shown;
};

// googletest finds this by argument lookup and prints the name in place of the struct's raw bytes.
void PrintTo(const BoxTextCase& c, std::ostream* os) { *os << c.name; }

// The codes around the limit: space is 32, closing parenthesis 41, comma 44, hyphen 45 and full
// stop 46, and none of these gets a stop added; slash, at 47, is the first that does. An empty
// message stays empty. The clef takes two UTF-16 units in a QString, both far above 46.
const BoxTextCase kCases[] = {
    {"Empty", "", ""},
    {"NoDeviceOpen", "No MCI device open", "No MCI device open."},
    {"UnknownErrorCode", "Unknown error code", "Unknown error code."},
    {"FullStop", "Already ends.", "Already ends."},
    {"Parenthesis", "List index out of bounds (5)", "List index out of bounds (5)"},
    {"Space", "ends in a space ", "ends in a space "},
    {"Comma", "ends in a comma,", "ends in a comma,"},
    {"Hyphen", "ends in a hyphen-", "ends in a hyphen-"},
    {"Slash", "ends in a slash/", "ends in a slash/."},  // '/' is just above '.'
    {"Digit", "ends in a digit 7", "ends in a digit 7."},
    {"Colon", "ends in a colon:", "ends in a colon:."},
    {"AccentedLetter", "cannot open café", "cannot open café."},
    {"ChineseCharacter", "MP3音樂檔", "MP3音樂檔."},
    {"BeyondTheBasicPlane", "ends in a clef \U0001D11E", "ends in a clef \U0001D11E."},
};

class BoxTextTest : public ::testing::TestWithParam<BoxTextCase> {};

TEST_P(BoxTextTest, AppendsTheFullStopByTheRule) {
  EXPECT_EQ(forms::TApplication::BoxText(QString::fromUtf8(GetParam().message)),
            QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Messages, BoxTextTest, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
