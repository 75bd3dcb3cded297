#include "tests/support/offscreen_screen.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <fstream>

void UseOffscreenScreen(const std::string& folder, int width, int height) {
  bool given = false;
  double ratio = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&given);
  if (!given) ratio = 1.0;
  const auto devicePixels = [ratio](int pixels) { return std::lround(pixels * ratio); };
  const std::string config = folder + "/offscreen.json";
  std::ofstream(config) << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": )"
                        << devicePixels(width) << R"(, "height": )" << devicePixels(height)
                        << "}]}\n";
  qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString("offscreen:configfile=" + config));
}
