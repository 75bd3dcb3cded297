#pragma once

// For a program whose start-up is measured: once the first paint of its
// windows is done, it writes the time on CLOCK_MONOTONIC in nanoseconds to
// its standard output and quits its event loop.
void QuitAfterFirstPaint();
