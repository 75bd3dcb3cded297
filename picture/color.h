#pragma once

#include <cstdint>

// Colours as 0xAARRGGBB, the screen's 32-bit format.
using Color = uint32_t;
constexpr Color kWhite = 0xFFFFFFFF;
constexpr Color kBlack = 0xFF000000;
constexpr Color kRed = 0xFFFF0000;
constexpr Color kGreen = 0xFF008000;
