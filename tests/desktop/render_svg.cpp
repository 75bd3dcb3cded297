// Prints an SVG file drawn at SIZE x SIZE pixels by Qt's SVG image plugin, in
// the form of a window's _NET_WM_ICON: the width, the height, then one number
// a pixel, 0xAARRGGBB not premultiplied, row by row.
//
// usage: render_svg FILE SIZE
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: render_svg FILE SIZE\n", stderr);
    return 2;
  }
  const int size = std::atoi(argv[2]);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  reader.setScaledSize(QSize(size, size));
  const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
  if (image.isNull() || image.width() != size || image.height() != size) {
    std::fprintf(stderr, "render_svg: cannot draw %s at %d pixels: %s\n", argv[1], size,
                 qPrintable(reader.errorString()));
    return 1;
  }
  std::printf("%d %d\n", size, size);
  for (int y = 0; y < size; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < size; ++x) std::printf("%u%c", row[x], x + 1 < size ? ' ' : '\n');
  }
  return 0;
}
