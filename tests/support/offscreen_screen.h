#pragma once

#include <string>

// Puts Qt on its offscreen platform with one screen that the windows see as
// `width` x `height` pixels: at a ratio that QT_SCALE_FACTOR asks for, it has
// as many more device pixels. The platform's settings file goes into `folder`.
// Called before the application object is made.
void UseOffscreenScreen(const std::string& folder, int width, int height);
