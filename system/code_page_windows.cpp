#include "system/code_page.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace {

// The bytes of the UTF-8 character at the start of `text` as its lead byte
// tells them, 1 for a byte that leads none.
std::size_t LeadLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

}  // namespace

// MultiByteToWideChar of the system's ANSI code page: a byte the code page
// leaves unassigned gives its own value, as it does on Linux.
char16_t CodePageCharacter(unsigned char byte) {
  const char text = static_cast<char>(byte);
  wchar_t character = 0;
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &text, 1, &character, 1) != 1) return byte;
  return static_cast<char16_t>(character);
}

// A character at a time, each by the system's rules for any language (the
// invariant locale's linguistic casing, Unicode's own, rather than the file
// system's), so that what is no UTF-8 stays as it is.
std::string LowerCase(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length =
        std::min(LeadLength(static_cast<unsigned char>(text[0])), text.size());
    wchar_t wide[2];
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                          static_cast<int>(length), wide, 2);
    if (units <= 0) {  // no character of UTF-8
      lower += text[0];
      text.remove_prefix(1);
      continue;
    }
    wchar_t lowered[2];
    const int loweredUnits =
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING, wide, units,
                      lowered, 2, nullptr, nullptr, 0);
    char bytes[4];
    const int written = loweredUnits <= 0
                            ? 0
                            : WideCharToMultiByte(CP_UTF8, 0, lowered, loweredUnits, bytes,
                                                  sizeof bytes, nullptr, nullptr);
    if (written > 0)
      lower.append(bytes, static_cast<std::size_t>(written));
    else
      lower.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lower;
}
