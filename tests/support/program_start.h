#pragma once

// Puts the map state's files back as they are when the program starts: no
// map and no output file chosen, both handles closed and bound to no name.
void ForgetChosenFiles();
