#include "tests/support/program_start.h"

#include "map/map_state.h"

void ForgetChosenFiles() {
  for (TextFile* file : {&mapState.InputFile, &mapState.OutputFile}) {
    CloseQuietly(*file);
    file->name.clear();
    file->bound = false;
  }
  mapState.InputFileName.clear();
  mapState.OutputFileName.clear();
}
