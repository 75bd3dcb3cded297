#include "windows/progress_window.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressTextTest, SaysTheJobThePhaseAndTheBytesInCzech) {
  EXPECT_EQ(ProgressText({CommandPhase::Measuring, 1024, 4'096'000}),
            "Načítání mapy…\nMěření mapy – přečteno bajtů: 1\u00A0024 z 4\u00A0096\u00A0000");
  EXPECT_EQ(ProgressText({CommandPhase::Drawing, 999, 999}),
            "Načítání mapy…\nKreslení mapy – přečteno bajtů: 999 z 999");
  EXPECT_EQ(ProgressText({CommandPhase::Output, 123'456, -1}),
            "Generování výstupního souboru…\nČtení mapy – přečteno bajtů: 123\u00A0456");
  EXPECT_EQ(ProgressTitle(CommandPhase::Drawing), "Načítání mapy");
  EXPECT_EQ(ProgressTitle(CommandPhase::Output), "Generování výstupního souboru");
}

TEST(ProgressBarValueTest, RunsThroughBothReadingsOfALoadOrTheOutputsOne) {
  struct Case {
    CommandProgress progress;
    int value;
  };
  const Case cases[] = {
      {{CommandPhase::Measuring, 0, 1000}, 0},
      {{CommandPhase::Measuring, 999, 1000}, 499},
      {{CommandPhase::Measuring, 1000, 1000}, 500},
      {{CommandPhase::Drawing, 0, 1000}, 500},
      {{CommandPhase::Drawing, 500, 1000}, 750},
      {{CommandPhase::Drawing, 1000, 1000}, 1000},
      {{CommandPhase::Output, 250, 1000}, 250},
      {{CommandPhase::Output, 0, 0}, 1000},          // an empty file is read at once
      {{CommandPhase::Measuring, 5000, 1000}, 500},  // grown while read: the end of its part
      {{CommandPhase::Drawing, 10, -1}, -1},         // no size known: a busy bar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.progress.phase) << " " << c.progress.bytesRead
                                    << " of " << c.progress.size);
    EXPECT_EQ(ProgressBarValue(c.progress), c.value);
  }
}

}  // namespace
