#pragma once

// Reads InputFile, which must be open for reading, from its current position
// to its end; a 0x1A byte ends it.
void ScanForOutput();

// The file work of the output command, for the name already in
// OutputFileName: creates or empties that file, reads the map file that
// InputFile is bound to through once more and closes both. The output file
// is left empty. Fails with 32, before anything is created or emptied, when
// the output file is the map file itself under any name.
void GenerateOutputFile();
