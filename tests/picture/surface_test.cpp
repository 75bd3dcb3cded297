#include "picture/surface.h"

#include <gtest/gtest.h>

#include <array>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "picture/glyphs.h"
#include "picture/raster.h"
#include "system/failure.h"
#include "tests/support/address_space.h"
#include "tests/support/expected_picture.h"
#include "tests/support/synthetic_glyphs.h"

namespace {

// A style of one colour for every byte.
TextStyleId OneColor(Surface& surface, bool bold, Color color) {
  std::array<Color, 256> colorOf;
  colorOf.fill(color);
  return surface.RegisterStyle(bold, colorOf);
}

struct Point {
  int32_t x, y;
};

// A path of lines on a 6 x 4 picture: move to the first point, line to the others.
struct LineCase {
  const char* what;
  std::vector<Point> path;
  std::string picture;  // PictureText of the result
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }
};

class LineToTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineToTest, LightsFromThePenUpToTheEndPoint) {
  Surface surface{TestGlyphs()};
  surface.SetSize(6, 4);
  surface.MoveTo(GetParam().path[0].x, GetParam().path[0].y);
  for (size_t i = 1; i < GetParam().path.size(); ++i)
    surface.LineTo(GetParam().path[i].x, GetParam().path[i].y);
  EXPECT_EQ(PictureText(surface), GetParam().picture);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineToTest,
    testing::Values(LineCase{"right", {{1, 1}, {4, 1}}, "WWWWWW\nWBBBWW\nWWWWWW\nWWWWWW\n"},
                    LineCase{"left", {{4, 1}, {1, 1}}, "WWWWWW\nWWBBBW\nWWWWWW\nWWWWWW\n"},
                    LineCase{"down", {{2, 0}, {2, 3}}, "WWBWWW\nWWBWWW\nWWBWWW\nWWWWWW\n"},
                    LineCase{"up", {{2, 3}, {2, 0}}, "WWWWWW\nWWBWWW\nWWBWWW\nWWBWWW\n"},
                    LineCase{"no length", {{2, 2}, {2, 2}}, "WWWWWW\nWWWWWW\nWWWWWW\nWWWWWW\n"},
                    LineCase{"shallow", {{0, 0}, {5, 2}}, "BBWWWW\nWWBBWW\nWWWWBW\nWWWWWW\n"},
                    LineCase{"steep", {{0, 0}, {1, 3}}, "BWWWWW\nBWWWWW\nWBWWWW\nWWWWWW\n"},
                    LineCase{"pen stays at the end point",
                             {{0, 0}, {3, 0}, {3, 3}, {0, 3}},
                             "BBBBWW\nWWWBWW\nWWWBWW\nWBBBWW\n"},
                    LineCase{"clipped",
                             {{-3, 2}, {9, 2}, {9, -5}, {2, -5}, {2, 9}},
                             "WWBWWW\nWWBWWW\nBBBBBB\nWWBWWW\n"},
                    LineCase{"outside",
                             {{-1, -1}, {7, -1}, {7, 5}, {-1, 5}, {-1, -1}},
                             "WWWWWW\nWWWWWW\nWWWWWW\nWWWWWW\n"}),
    [](const testing::TestParamInfo<LineCase>& info) {
      std::string name;
      for (char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

TEST(SurfaceLineTest, LinesFromFarOutsideCostOnlyTheirVisiblePart) {
  Surface surface{TestGlyphs()};
  surface.SetSize(50, 40);
  surface.MoveTo(INT32_MIN, 10);
  surface.LineTo(INT32_MAX, 10);
  surface.MoveTo(25, INT32_MAX);
  surface.LineTo(25, INT32_MIN);
  surface.SetPenColor(kRed);
  surface.MoveTo(INT32_MIN, INT32_MIN);
  surface.LineTo(INT32_MAX, INT32_MAX);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 50; ++x) {
      const Color expected = x == y ? kRed : y == 10 || x == 25 ? kBlack : kWhite;
      ASSERT_EQ(surface.PixelAt(x, y), expected) << x << ", " << y;
    }
  }
}

TEST(SurfaceLineTest, WhitePenCoversWhatWasDrawn) {
  Surface surface{TestGlyphs()};
  surface.SetSize(6, 4);
  surface.MoveTo(0, 1);
  surface.LineTo(6, 1);
  surface.SetPenColor(kWhite);
  surface.MoveTo(0, 1);
  surface.LineTo(4, 1);
  EXPECT_EQ(PictureText(surface), "WWWWWW\nWWWWBB\nWWWWWW\nWWWWWW\n");
}

TEST(SurfaceLineTest, LaterLinesCoverEarlierOnes) {
  Surface surface{TestGlyphs()};
  surface.SetSize(6, 4);
  surface.MoveTo(2, 0);
  surface.LineTo(2, 4);
  surface.SetPenColor(kRed);
  surface.MoveTo(2, 1);
  surface.LineTo(2, 3);
  surface.MoveTo(4, 3);
  surface.LineTo(4, 0);
  surface.SetPenColor(kGreen);
  surface.MoveTo(0, 2);
  surface.LineTo(6, 2);
  surface.SetPenColor(kBlack);
  surface.MoveTo(5, 0);
  surface.LineTo(5, 4);
  EXPECT_EQ(PictureText(surface), "WWBWWB\nWWRWRB\nGGGGGB\nWWBWRB\n");
}

TEST(SurfaceTest, MakesWhitePicturesAndANewSizeLeavesNothingOfTheOld) {
  Surface surface{TestGlyphs()};
  EXPECT_FALSE(surface.HasPicture());
  EXPECT_EQ(surface.Width(), 0);
  surface.SetSize(5, 3);
  EXPECT_TRUE(surface.HasPicture());
  EXPECT_EQ(PictureText(surface), "WWWWW\nWWWWW\nWWWWW\n");
  for (int32_t y = 0; y < 3; ++y) {
    surface.MoveTo(0, y);
    surface.LineTo(5, y);
  }
  surface.SetSize(4, 2);
  EXPECT_EQ(PictureText(surface), "WWWW\nWWWW\n");
  EXPECT_EQ(surface.PixelAt(4, 0), 0u);
  EXPECT_EQ(surface.PixelAt(-1, 0), 0u);
}

TEST(SurfaceTest, PictureWithoutPixelsDrawsNothing) {
  Surface surface{TestGlyphs()};
  surface.SetSize(0, 40);
  EXPECT_TRUE(surface.HasPicture());
  EXPECT_EQ(surface.Width(), 0);
  EXPECT_EQ(surface.Height(), 40);
  surface.MoveTo(-5, 3);
  surface.LineTo(10, 3);
  const TextStyleId style = OneColor(surface, true, kBlack);
  surface.TextOutEach(-12, 5, 20, "X", style);
  surface.TextOutEach(0, 5, 20, "XY", style);
  EXPECT_EQ(surface.RecordBytes(), 0u);
  EXPECT_EQ(surface.PixelAt(0, 3), 0u);
  std::vector<Color> target(20 * 50, 0xFF0000FFu);
  surface.Paint({target.data(), 20, 20, 50, -5, 0, {}}, {-5, 0, 15, 50});
  for (Color pixel : target) ASSERT_EQ(pixel, 0xFF0000FFu);
}

struct Size {
  int64_t width, height;
  friend void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }
};

class SurfaceTooLargeTest : public testing::TestWithParam<Size> {};

TEST_P(SurfaceTooLargeTest, FailsWithoutPictureAndTheNextSizeWorks) {
  Surface surface{TestGlyphs()};
  surface.SetSize(3, 3);
  try {
    surface.SetSize(GetParam().width, GetParam().height);
    FAIL() << "made a picture";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Out of system resources");
  }
  EXPECT_FALSE(surface.HasPicture());
  EXPECT_EQ(surface.Width(), 0);
  EXPECT_EQ(surface.Height(), 0);
  surface.SetSize(2, 1);
  EXPECT_EQ(PictureText(surface), "WW\n");
}

INSTANTIATE_TEST_SUITE_P(Sizes, SurfaceTooLargeTest,
                         testing::Values(Size{-1, 1}, Size{1, -1}, Size{int64_t{INT32_MAX} + 1, 1},
                                         Size{1, int64_t{INT32_MAX} + 1}));

// A picture of the largest size keeps only what is drawn on it.
TEST(SurfaceTest, LargestPictureIsDrawnLikeAnyOther) {
  Surface surface{TestGlyphs()};
  surface.SetSize(INT32_MAX, INT32_MAX);
  const int32_t last = INT32_MAX - 1;
  surface.MoveTo(0, 0);
  surface.LineTo(last, 0);
  surface.LineTo(last, INT32_MAX);
  surface.MoveTo(last, last);
  surface.LineTo(0, last);
  surface.SetPenColor(kRed);
  for (int32_t i = 1; i <= 100000; ++i) {
    surface.MoveTo(20 * i, 0);
    surface.LineTo(20 * i, INT32_MAX);
  }
  EXPECT_LT(surface.RecordBytes(), 4096u);
  EXPECT_EQ(surface.PixelAt(last, last), kBlack);
  EXPECT_EQ(surface.PixelAt(last, 12345678), kBlack);
  EXPECT_EQ(surface.PixelAt(2000000, 1999999999), kRed);
  EXPECT_EQ(surface.PixelAt(2000001, 1999999999), kWhite);
  EXPECT_EQ(surface.PixelAt(2000020, last - 1), kWhite);
  EXPECT_EQ(surface.PixelAt(last - 1, last - 1), kWhite);
}

TEST(SurfaceTest, TextThatCannotBeKeptLeavesNoPictureAndGivesItsMemoryBack) {
  Surface surface{TestGlyphs()};
  surface.SetSize(100, INT32_MAX);
  const TextStyleId red = OneColor(surface, false, kRed);
  surface.TextOutEach(10, 0, 20, "X", red);  // the glyphs are made before the limit
  std::string message;
  int32_t rows = 1;
  // Less room than another chunk of text and the reserve the program keeps
  // for itself need. The rows' letters by turns are kept a byte a cell.
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  WithAddressSpaceLimited(4 << 20, [&] {
    try {
      for (; rows < 10'000'000; ++rows)
        surface.TextOutEach(10, 20 * rows, 20, letters.substr(rows % 26, 1), red);
    } catch (const Failure& failure) {
      message = failure.message();
    }
  });
  if (IsSkipped()) return;
  EXPECT_EQ(message, "Out of system resources");
  EXPECT_GT(rows, 1);
  EXPECT_FALSE(surface.HasPicture());
  EXPECT_EQ(surface.Width(), 0);
  EXPECT_EQ(surface.RecordBytes(), 0u);
  surface.SetSize(3, 3);  // and the next picture can be had again
  EXPECT_EQ(PictureText(surface), "WWW\nWWW\nWWW\n");
  surface.TextOutEach(0, 0, 20, "X", OneColor(surface, false, kRed));
  EXPECT_GT(surface.RecordBytes(), 0u);
}

TEST(SurfaceTextTest, FillsItsCellWhiteAndDrawsInItsColour) {
  const std::array<TextCell, 256>& cells = TestGlyphs().Cells(true);
  Surface surface{TestGlyphs()};
  surface.SetSize(40, 30);
  ExpectedPicture expected(40, 30);
  for (int32_t x = 0; x < 40; ++x) {
    surface.MoveTo(x, 0);
    surface.LineTo(x, 30);
    expected.Column(x, kBlack);
  }
  const int32_t pitchS = cells['S'].width, pitchColon = cells[':'].width;
  surface.TextOutEach(5, 4, pitchS, "S.", OneColor(surface, true, kRed));
  expected.Text(5, 4, cells['S'], kRed);
  expected.Text(5 + pitchS, 4, cells['.'], kRed);
  // Clipped on the left and below.
  surface.TextOutEach(-3, 25, pitchColon, ":W", OneColor(surface, true, kGreen));
  expected.Text(-3, 25, cells[':'], kGreen);
  expected.Text(-3 + pitchColon, 25, cells['W'], kGreen);
  EXPECT_TRUE(expected.Matches(surface, "text-cells"));
}

TEST(SurfaceTextTest, EveryByteInEveryColourGivesOnlyWhiteAndThatColour) {
  Glyphs& glyphs = TestGlyphs();
  Surface surface{glyphs};
  for (bool bold : {false, true}) {
    for (Color color : {kBlack, kRed, kGreen}) {
      for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(testing::Message() << "byte " << byte << " bold " << bold);
        surface.SetSize(40, 20);  // a new picture for each
        const char c = static_cast<char>(byte);
        const TextCell cell = glyphs.Cells(bold)[static_cast<unsigned char>(c)];
        EXPECT_GT(cell.width, 0);
        surface.TextOutEach(0, 0, 20, std::string_view(&c, 1), OneColor(surface, bold, color));
        for (int32_t y = 0; y < cell.height; ++y)
          for (int32_t x = 0; x < cell.width; ++x) {
            const Color got = surface.PixelAt(x, y);
            ASSERT_TRUE(got == kWhite || got == color) << x << ", " << y << ": " << std::hex << got;
          }
      }
    }
  }
}

// A style is its values when it was registered: a table changed or made
// again at the same address afterwards gives another style, and the first
// keeps its colours.
TEST(SurfaceTextTest, EachStyleKeepsTheColoursItWasRegisteredWith) {
  Surface surface{TestGlyphs()};
  surface.SetSize(60, 20);
  std::array<Color, 256> colorOf;
  colorOf.fill(kBlack);
  const TextStyleId black = surface.RegisterStyle(true, colorOf);
  colorOf.fill(kRed);
  const TextStyleId red = surface.RegisterStyle(true, colorOf);
  colorOf.fill(kGreen);
  surface.TextOutEach(0, 0, 20, "X", black);
  surface.TextOutEach(20, 0, 20, "X", red);
  surface.TextOutEach(40, 0, 20, "X", black);
  auto colours = [&](int32_t left) {
    std::set<Color> seen;
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = left; x < left + 20; ++x) seen.insert(surface.PixelAt(x, y));
    return seen;
  };
  EXPECT_EQ(colours(0), (std::set<Color>{kWhite, kBlack}));
  EXPECT_EQ(colours(20), (std::set<Color>{kWhite, kRed}));
  EXPECT_EQ(colours(40), (std::set<Color>{kWhite, kBlack}));
  // Ids name styles of this picture only.
  surface.SetSize(60, 20);
  EXPECT_THROW(surface.TextOutEach(0, 0, 20, "X", red), std::invalid_argument);
}

TEST(MulDivRoundedTest, RoundsToTheNearestWholeNumber) {
  EXPECT_EQ(MulDivRounded(8, 96, 72), 11);   // 10.67
  EXPECT_EQ(MulDivRounded(8, 120, 72), 13);  // 13.33
  EXPECT_EQ(MulDivRounded(-8, 96, 72), -11);
  EXPECT_EQ(MulDivRounded(8, 96, -72), -11);
  EXPECT_EQ(MulDivRounded(1, 1, 2), 1);  // halves away from zero
  EXPECT_EQ(MulDivRounded(-1, 1, 2), -1);
}

// The slanted lines' steps in 128 bits, on compilers without them too.
TEST(MulAddDivTest, IsExactWhereTheProductTakesMoreThan64Bits) {
  constexpr int64_t kMax = INT64_MAX;
  struct Case {
    int64_t a, b, c, d, quotient;
  };
  const Case cases[] = {
      {3, 4, 5, 2, 8},
      {kMax, kMax, 0, kMax, kMax},
      {kMax, 2, 1, 2, kMax},
      {kMax, 3, 0, 2, kMax},  // beyond 64 bits: the largest there is
      {int64_t{1} << 40, int64_t{1} << 40, (int64_t{1} << 40) - 1, int64_t{1} << 41,
       int64_t{1} << 39},
      {(int64_t{1} << 40) + 1, int64_t{1} << 40, 0, int64_t{1} << 41, int64_t{1} << 39},
      {1'000'000'007, 998'244'353, 12'345, 1'000'000'009, 998'244'351},
      {(int64_t{1} << 62) - 1, (int64_t{1} << 62) - 3, int64_t{1} << 62, (int64_t{1} << 62) - 1,
       (int64_t{1} << 62) - 2},
      {0, kMax, kMax, 1, kMax},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulAddDivIn64(c.a, c.b, c.c, c.d), c.quotient) << c.a << " " << c.b;
    EXPECT_EQ(MulAddDiv(c.a, c.b, c.c, c.d), c.quotient) << c.a << " " << c.b;
  }
}

TEST(SurfacePaintTest, PaintsTheAreaAtItsPlace) {
  Surface surface{TestGlyphs()};
  surface.SetSize(8, 6);
  surface.SetPenColor(kGreen);
  surface.MoveTo(0, 0);
  surface.LineTo(8, 6);
  surface.SetPenColor(kRed);
  surface.MoveTo(7, 0);
  surface.LineTo(7, 6);
  std::vector<Color> target(12 * 10, 0xFF0000FFu);
  surface.Paint({target.data(), 12, 12, 10, 0, 0, {}}, {2, 1, 22, 21});
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool painted = x >= 2 && x < 8 && y >= 1 && y < 6;
      EXPECT_EQ(target[y * 12 + x], painted ? surface.PixelAt(x, y) : 0xFF0000FFu)
          << x << ", " << y;
    }
}

// The last pixels of the largest picture, at one and at two device pixels a
// pixel: the tiles' places, counted in 64 bits, run past 2^31.
TEST(SurfacePaintTest, PaintsTheFarCornerOfTheLargestPicture) {
  constexpr int64_t kLast = INT32_MAX - 1, kSide = 40;
  Surface surface{TestGlyphs()};
  surface.SetSize(INT32_MAX, INT32_MAX);
  surface.MoveTo(0, kLast);
  surface.LineTo(INT32_MAX, kLast);
  surface.MoveTo(kLast, 0);
  surface.LineTo(kLast, INT32_MAX);
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    const auto device = static_cast<int64_t>(kSide * scale);
    std::vector<Color> target(static_cast<size_t>(device * device), 0xFF0000FFu);
    // The buffer's first pixel is the device pixel of picture pixel
    // (INT32_MAX - kSide, INT32_MAX - kSide), far beyond 2^31 at scale 2.
    const auto first = static_cast<int64_t>((INT32_MAX - kSide) * scale);
    surface.Paint({target.data(), device, device, device, first, first, {scale, 0, scale, 0}},
                  {INT32_MAX - kSide, INT32_MAX - kSide, INT32_MAX, INT32_MAX});
    for (int64_t y = 0; y < device; ++y)
      for (int64_t x = 0; x < device; ++x) {
        const bool line = x >= device - scale || y >= device - scale;
        ASSERT_EQ(target[static_cast<size_t>(y * device + x)], line ? kBlack : kWhite)
            << x << ", " << y;
      }
  }
}

// A glyph whose memory cannot be had leaves the paint where it got to.
TEST(SurfacePaintTest, AGlyphThatCannotBeMadeLeavesWhatWasPainted) {
  struct NoInk : SyntheticGlyphSource {
    GlyphInk Ink(bool, unsigned char, double) override { throw std::bad_alloc(); }
  } source;
  Glyphs glyphs(source);
  Surface surface{glyphs};
  surface.SetSize(60, 20);
  surface.MoveTo(0, 2);
  surface.LineTo(60, 2);
  std::array<Color, 256> colorOf;
  colorOf.fill(kRed);
  surface.TextOutEach(40, 5, 20, "X", surface.RegisterStyle(true, colorOf));
  std::vector<Color> target(60 * 20, 0xFF0000FFu);
  EXPECT_NO_THROW(surface.Paint({target.data(), 60, 60, 20, 0, 0, {}}, {0, 0, 60, 20}));
  EXPECT_EQ(target[2 * 60 + 10], kBlack);
}

}  // namespace
