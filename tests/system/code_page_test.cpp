#include "system/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(CodePageTest, UpperHalfIsCentralEuropean) {
  const std::pair<unsigned char, char16_t> samples[] = {
      {'A', u'A'},  {0x80, u'€'},   {0x8A, u'Š'},  {0x8D, u'Ť'}, {0x8E, u'Ž'}, {0x9A, u'š'},
      {0x9E, u'ž'}, {0xA0, 0x00A0}, {0xC8, u'Č'},  {0xCC, u'Ě'}, {0xD8, u'Ř'}, {0xD9, u'Ů'},
      {0xE1, u'á'}, {0xE8, u'č'},   {0xEC, u'ě'},  {0xED, u'í'}, {0xF8, u'ř'}, {0xF9, u'ů'},
      {0xFD, u'ý'}, {0xFF, u'˙'},   {0x81, 0x0081}};
  for (auto [byte, character] : samples)
    EXPECT_EQ(CodePageCharacter(byte), character) << std::hex << int{byte};
}

// Characters of one, two, three and four bytes; bytes that are no UTF-8, a
// character cut short and a zero byte pass through as they are.
TEST(LowerCaseTest, LowersEveryCharacterAndKeepsWhatIsNoCharacter) {
  struct Case {
    std::string text;
    std::string lower;
  };
  const Case cases[] = {
      {"", ""},
      {"TrasoMat 2.0", "trasomat 2.0"},
      {"ŽLUŤOUČKÝ KŮŇ", "žluťoučký kůň"},
      {"ẞ ΣΩ Ж", "ß σω ж"},
      {"\U00010400", "\U00010428"},
      {"\xFF"
       "A\x80"
       "B",
       "\xFF"
       "a\x80"
       "b"},
      {"A\xC5", "a\xC5"},
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(LowerCase(c.text), c.lower) << c.text;
}

}  // namespace
