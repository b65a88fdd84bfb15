// Moving the designed layout onto a screen that is not at 96 pixels per inch.
#include <gtest/gtest.h>

#include "forms/Scaling.h"

namespace {

// The height is multiplied by the resolution over 96 and keeps its sign: -11 at 120 is -13.75,
// which rounds to -14.
TEST(Scaling, FontHeightFollowsTheResolution) {
  EXPECT_EQ(forms::ScaledFontHeight(-11, 120), -14);
  EXPECT_EQ(forms::ScaledFontHeight(-11, 96), -11);
  EXPECT_EQ(forms::ScaledFontHeight(-11, 144), -17);  // -16.5 rounds away from zero
  EXPECT_EQ(forms::ScaledFontHeight(-11, 72), -8);    // -8.25
  EXPECT_EQ(forms::ScaledFontHeight(13, 120), 16);    // 16.25
}

struct RectCase {
  const char* control;
  QRect designed;
  QRect scaled;  // in a font that measures 16 where the design measured 13
};

// Edges are scaled and the size is the difference between them. For ScrollBar1 the left edge 6
// gives 7.38, so 7, and the right edge 259 gives 318.77, so 319: the width is 312, where scaling
// 253 by itself would give 311.
const RectCase kForm1At120Ppi[] = {
    {"MediaPlayer1", QRect(6, 6, 141, 30), QRect(7, 7, 174, 37)},
    {"ScrollBar1", QRect(6, 45, 253, 17), QRect(7, 55, 312, 21)},
    {"musiclists", QRect(6, 90, 253, 196), QRect(7, 111, 312, 241)},
    {"Button1", QRect(6, 291, 75, 22), QRect(7, 358, 93, 27)},
};

void PrintTo(const RectCase& c, std::ostream* os) { *os << c.control; }

class ScaledRectTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(ScaledRectTest, EdgesScaleByTheMeasuredFont) {
  // The measured size comes first, the designed one second; swapped, the form would shrink.
  EXPECT_EQ(forms::ScaledControlRect(GetParam().designed, 16, 13), GetParam().scaled)
      << GetParam().control;
}

INSTANTIATE_TEST_SUITE_P(Form1, ScaledRectTest, ::testing::ValuesIn(kForm1At120Ppi),
                         [](const auto& c) { return std::string(c.param.control); });

TEST(Scaling, AFontThatMeasuresAsDesignedChangesNothing) {
  for (const RectCase& c : kForm1At120Ppi)
    EXPECT_EQ(forms::ScaledControlRect(c.designed, 13, 13), c.designed) << c.control;
}

// The shared edge at 38 becomes 49.69, so 50, for both: the left one runs from 13 with width 37,
// and the right one starts at 50.
TEST(Scaling, NeighboursThatTouchStillTouch) {
  const QRect left(10, 0, 28, 30), right(38, 0, 29, 30);
  const QRect a = forms::ScaledControlRect(left, 17, 13);
  const QRect b = forms::ScaledControlRect(right, 17, 13);
  // Not QRect::right(), which is one less than x plus width.
  EXPECT_EQ(a.x() + a.width(), b.x());
}

// The sign matters for halves: adding half the divisor and truncating would turn -0.5 into 0
// instead of -1.
TEST(Scaling, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(forms::ScaleValue(1, 1, 2), 1);
  EXPECT_EQ(forms::ScaleValue(-1, 1, 2), -1);
  EXPECT_EQ(forms::ScaleValue(5, 3, 4), 4);    // 3.75
  EXPECT_EQ(forms::ScaleValue(-5, 3, 4), -4);  // -3.75
  EXPECT_EQ(forms::ScaleValue(5, 1, 4), 1);    // 1.25
}

}  // namespace
