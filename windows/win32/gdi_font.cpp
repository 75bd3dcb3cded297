#include "windows/win32/gdi_font.h"

#include <windows.h>

#include <new>

#include "windows/win32/window_style.h"

namespace {

wchar_t CharacterOf(unsigned char byte) {
  wchar_t character = 0;
  const char text = static_cast<char>(byte);
  if (MultiByteToWideChar(CP_ACP, 0, &text, 1, &character, 1) != 1) character = byte;
  return character;
}

}  // namespace

GdiFont::GdiFont(bool bold, int pixelHeight) {
  LOGFONTW font{};
  font.lfHeight = -pixelHeight;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = NONANTIALIASED_QUALITY;
  lstrcpynW(font.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT made = CreateFontIndirectW(&font);
  before_ = SelectObject(dc, made);
  dc_ = dc;
  font_ = made;
  TEXTMETRICW metrics{};
  if (GetTextMetricsW(dc, &metrics)) {
    height_ = metrics.tmHeight;
    ascent_ = metrics.tmAscent;
  }
  for (int byte = 0; byte < 256; ++byte) {
    const wchar_t character = CharacterOf(static_cast<unsigned char>(byte));
    SIZE size{};
    if (GetTextExtentPoint32W(dc, &character, 1, &size)) widths_[byte] = size.cx;
  }
}

GdiFont::~GdiFont() {
  HDC dc = static_cast<HDC>(dc_);
  SelectObject(dc, static_cast<HGDIOBJ>(before_));
  DeleteObject(static_cast<HGDIOBJ>(font_));
  DeleteDC(dc);
}

std::vector<bool> GdiFont::Ink(unsigned char byte, int baseline, int width, int height) const {
  std::vector<bool> ink(static_cast<size_t>(width) * height, false);
  if (width <= 0 || height <= 0) return ink;
  void* bits = nullptr;
  HDC dc = static_cast<HDC>(dc_);
  HBITMAP picture = TopDownBitmap(dc, width, height, &bits);
  if (!picture) throw std::bad_alloc();
  HGDIOBJ before = SelectObject(dc, picture);
  const RECT all{0, 0, width, height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
  const wchar_t character = CharacterOf(byte);
  ExtTextOutW(dc, 0, baseline, ETO_CLIPPED, &all, &character, 1, nullptr);
  GdiFlush();
  const auto* pixels = static_cast<const DWORD*>(bits);
  for (size_t i = 0; i < ink.size(); ++i) {
    const DWORD pixel = pixels[i];
    // Any shade a font engine still blends in counts as ink or as none.
    const unsigned gray =
        (GetRValue(pixel) * 30u + GetGValue(pixel) * 59u + GetBValue(pixel) * 11u) / 100u;
    ink[i] = gray < 128;
  }
  SelectObject(dc, before);
  DeleteObject(picture);
  return ink;
}
