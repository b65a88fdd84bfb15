// The text of the error box: a full stop unless the message ends in one of
// the characters that sort at or below it.
#include <gtest/gtest.h>

#include "forms/Application.h"
#include "support/QtPrinters.h"

namespace {

struct BoxTextCase {
  const char* message;
  const char* shown;
};

const BoxTextCase kCases[] = {
    {"", ""},
    {"No MCI device open", "No MCI device open."},
    {"Unknown error code", "Unknown error code."},
    {"Already ends.", "Already ends."},
    {"List index out of bounds (5)", "List index out of bounds (5)"},
    {"ends in a space ", "ends in a space "},
    {"ends in a comma,", "ends in a comma,"},
    {"ends in a hyphen-", "ends in a hyphen-"},
    {"ends in a slash/", "ends in a slash/."},  // '/' is just above '.'
    {"ends in a digit 7", "ends in a digit 7."},
    {"ends in a colon:", "ends in a colon:."},
    {"cannot open café", "cannot open café."},
    {"MP3音樂檔", "MP3音樂檔."},
    {"ends in a clef \U0001D11E", "ends in a clef \U0001D11E."},
};

class BoxTextTest : public ::testing::TestWithParam<BoxTextCase> {};

TEST_P(BoxTextTest, AppendsTheFullStopByTheRule) {
  EXPECT_EQ(forms::TApplication::BoxText(QString::fromUtf8(GetParam().message)),
            QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Messages, BoxTextTest, ::testing::ValuesIn(kCases));

}  // namespace
