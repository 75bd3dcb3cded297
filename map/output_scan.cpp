#include "map/output_scan.h"

#include "map/map_state.h"
#include "map/text_file.h"

void ScanForOutput() {
  TextFile& in = mapState.InputFile;
  while (!AtEnd(in)) ReadChar(in);
}

void GenerateOutputFile() {
  MapState& m = mapState;
  // Opening the map file for writing would empty it before the sharing rule
  // could refuse the read, so the map would be lost: refuse it here instead.
  if (m.InputFile.bound && SameFile(m.OutputFileName, m.InputFile.name))
    throw IoFailure(kSharingViolation);
  Bind(m.OutputFile, m.OutputFileName);
  OpenForWriting(m.OutputFile);
  ClosedOnFailure outputCloser(m.OutputFile);
  OpenForReading(m.InputFile);
  ClosedOnFailure inputCloser(m.InputFile);
  ScanForOutput();
  Close(m.OutputFile);
  Close(m.InputFile);
}
