#include "windows/window_text.h"

#include <set>
#include <string_view>

#include "system/code_page.h"
#include "system/files.h"

namespace {

// The bytes of the UTF-8 character that starts at `at`: its first and those
// that continue it.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end - at;
}

// The access letter a character gives, 0 for none: the ASCII letters in upper
// case, the digits, and the two letters outside ASCII whose capital is one of
// those, the dotless i (U+0131) and the long s (U+017F).
char AccessLetter(std::string_view character) {
  if (character.size() == 1) {
    const char c = character[0];
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  }
  if (character == "\u0131") return 'I';
  if (character == "\u017F") return 'S';
  return 0;
}

}  // namespace

std::string ApplicationTitle(const std::string& executablePath) {
  std::string name = executablePath.substr(executablePath.find_last_of(FolderSeparators()) + 1);
  name = name.substr(0, name.find('.'));
  if (name.empty()) return name;
  const std::size_t first = CharacterLength(name, 0);
  return name.substr(0, first) + LowerCase(std::string_view(name).substr(first));
}

std::string FailureText(const std::string& message) {
  // Bytes compare unsigned, so a message ending in a character outside ASCII
  // gets its full stop too.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::vector<std::string> WithAccessLetters(const std::vector<std::string>& captions) {
  std::set<char> taken;
  std::vector<std::string> result;
  for (const std::string& caption : captions) {
    std::string withLetter = caption;
    for (std::size_t at = 0; at < caption.size(); at += CharacterLength(caption, at)) {
      const char letter =
          AccessLetter(std::string_view(caption).substr(at, CharacterLength(caption, at)));
      if (letter != 0 && taken.insert(letter).second) {
        withLetter.insert(at, "&");
        break;
      }
    }
    result.push_back(withLetter);
  }
  return result;
}
