#include "tests/support/program_start.h"

#include <gtest/gtest.h>

#include <memory>

#include "map/map_state.h"

void ForgetChosenFiles() {
  for (TextFile* file : {&mapState.InputFile, &mapState.OutputFile}) {
    CloseQuietly(*file);
    file->name.clear();
    file->bound = false;
    file->copied.Release();
    file->copy = TextFile::Copy::None;
  }
  mapState.InputFileName.clear();
  mapState.OutputFileName.clear();
}

void StartAfresh() {
  // The handles cannot be assigned: the record is made anew in its place,
  // its open files closed as it goes.
  std::destroy_at(&mapState);
  std::construct_at(&mapState);
}

namespace {

class FreshStart : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { StartAfresh(); }
  void OnTestEnd(const testing::TestInfo&) override { StartAfresh(); }
};

}  // namespace

void StartEveryTestAfresh() {
  testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
}
