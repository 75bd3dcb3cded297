#pragma once

// Puts the map state's files back as they are when the program starts: no
// map and no output file chosen, both handles closed and bound to no name.
void ForgetChosenFiles();

// Puts the whole map state back as it is when the program starts: every
// counter 0, no names, no line, both handles new and closed.
void StartAfresh();

// Has every test of the test program start and end with StartAfresh, so that
// the tests pass in any order and in one process. For the programs' mains,
// after InitGoogleTest.
void StartEveryTestAfresh();
