#include "windows/win32/gdi_font.h"

#include <new>

#include "system/code_page.h"
#include "windows/win32/window_style.h"

namespace {

constexpr wchar_t kFixedSizes[] = L"MS Sans Serif";
constexpr wchar_t kScalable[] = L"Tahoma";

}  // namespace

std::wstring FontFace(bool bold, int characterHeight) {
  for (const wchar_t* face : {kFixedSizes, kScalable}) {
    const GdiFont font(bold, characterHeight, face);
    if (font.Face() == face && font.CharacterHeight() == characterHeight) return face;
  }
  return kFixedSizes;
}

GdiFont::GdiFont(bool bold, int characterHeight, const std::wstring& face) {
  LOGFONTW font{};
  font.lfHeight = -characterHeight;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = NONANTIALIASED_QUALITY;
  lstrcpynW(font.lfFaceName, face.c_str(), LF_FACESIZE);
  dc_ = CreateCompatibleDC(nullptr);
  font_ = CreateFontIndirectW(&font);
  before_ = SelectObject(dc_, font_);
  TEXTMETRICW metrics{};
  if (GetTextMetricsW(dc_, &metrics)) {
    height_ = metrics.tmHeight;
    ascent_ = metrics.tmAscent;
    internalLeading_ = metrics.tmInternalLeading;
  }
  wchar_t given[LF_FACESIZE] = {};
  GetTextFaceW(dc_, LF_FACESIZE, given);
  face_ = given;
  for (int byte = 0; byte < 256; ++byte) {
    const wchar_t character = CodePageCharacter(static_cast<unsigned char>(byte));
    SIZE size{};
    if (GetTextExtentPoint32W(dc_, &character, 1, &size)) widths_[byte] = size.cx;
  }
}

GdiFont::~GdiFont() {
  SelectObject(dc_, before_);
  DeleteObject(font_);
  DeleteDC(dc_);
}

std::vector<bool> GdiFont::Ink(unsigned char byte, int baseline, int width, int height) const {
  std::vector<bool> ink(static_cast<size_t>(width) * height, false);
  if (width <= 0 || height <= 0) return ink;
  void* bits = nullptr;
  HBITMAP picture = TopDownBitmap(dc_, width, height, &bits);
  if (!picture) throw std::bad_alloc();
  HGDIOBJ before = SelectObject(dc_, picture);
  const RECT all{0, 0, width, height};
  FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dc_, RGB(0, 0, 0));
  SetBkMode(dc_, TRANSPARENT);
  SetTextAlign(dc_, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
  const wchar_t character = CodePageCharacter(byte);
  ExtTextOutW(dc_, 0, baseline, ETO_CLIPPED, &all, &character, 1, nullptr);
  GdiFlush();
  const auto* pixels = static_cast<const DWORD*>(bits);
  for (size_t i = 0; i < ink.size(); ++i) {
    const DWORD pixel = pixels[i];
    // Any shade a font engine still blends in counts as ink or as none.
    const unsigned gray =
        (GetRValue(pixel) * 30u + GetGValue(pixel) * 59u + GetBValue(pixel) * 11u) / 100u;
    ink[i] = gray < 128;
  }
  SelectObject(dc_, before);
  DeleteObject(picture);
  return ink;
}
