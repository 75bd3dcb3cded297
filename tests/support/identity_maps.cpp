#include "tests/support/identity_maps.h"

#include <random>

#include "picture/surface.h"
#include "tests/support/load_map.h"
#include "tests/support/pixel_surface.h"
#include "tests/support/temp_dir.h"

std::string EveryByte() {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) {
    bytes += static_cast<char>(byte);
    if (byte % 16 == 15) bytes += '\n';
  }
  return bytes;
}

const std::vector<MapBytes>& IdentityMaps() {
  static const std::vector<MapBytes> maps = {
      {"two lines of three", "S.X\r\n:.C"},
      {"lines of 4, 2 and 6 wrap", "SX.:\r\n.x\r\nC:..Xx"},
      {"ragged lines", "XXXXXX\n.\n::::::::::::\n\nSC\nX.X.X.X.X.X.X.X.X\n:"},
      {"empty lines", "abc\n\n\n\nd\n\n"},
      {"no width", "\nabc\nd"},
      {"empty file", ""},
      {"rows beyond the map's height", "a\r\nbcdefghijklmnop"},
      {"a character at column 0", "ab\ncd\nef"},
      {"rows of the map's width among others",
       [] {
         std::string rows;
         for (int i = 0; i < 30; ++i) rows += "S.X\r\n:.C\n";
         rows += "ab\rc\ntool.\n";
         for (int i = 0; i < 30; ++i) rows += ".:X\n";
         return rows + "\n\x1A" + "XXX\n";
       }()},
      {"every byte", EveryByte()},
      {"land crossed by roads, its cells kept as runs",
       [] {
         // An X ground, a road winding down every 20 columns, a straight one
         // every 9 rows: blocks of 1024 cells of few runs, cut within rows.
         std::string rows;
         for (int r = 0; r < 40; ++r) {
           std::string row(70, r % 9 == 4 ? ':' : 'X');
           for (int c = 3 + r % 5; c < 70; c += 20) row[static_cast<size_t>(c)] = '.';
           if (r == 1) row[2] = 'S';
           if (r == 38) row[66] = 'C';
           rows += row + "\r\n";
         }
         return rows;
       }()},
      {"cells coded in 4 and 2 bits, plain and as runs, in rows across blocks",
       [] {
         // Two blocks of 1024 cells each: of the legend's characters at
         // random (codes of 4 bits), of X and . at random (2 bits), of 20
         // letters (plain), of one character (runs); in rows of 61.
         std::mt19937 random(28);
         std::string cells;
         for (const std::string kinds : {".:XSC", "X.", "ABCDEFGHIJKLMNOPQRST", "X"})
           for (int i = 0; i < 2048; ++i) cells += kinds[random() % kinds.size()];
         std::string rows;
         for (size_t at = 0; at < cells.size(); at += 61) rows += cells.substr(at, 61) + "\n";
         return rows;
       }()},
      {"a 0x1A inside a line",
       "ab\x1A\x1A"
       "cd\n\x1A"
       "ef"},
  };
  return maps;
}

std::string MapsUnlikeTheirPixelByPixelPictures(Glyphs& glyphs) {
  TempDir dir;
  Surface picture{glyphs};
  PixelSurface expected{glyphs};
  TeeDrawing both{picture, expected};
  std::mt19937 random{20261222};
  std::string differences;
  for (const MapBytes& map : IdentityMaps()) {
    LoadMap(dir.Write("map.txt", map.bytes), both);
    if (const std::string difference = PictureDifference(picture, expected, random);
        !difference.empty())
      differences += std::string(map.what) + ": " + difference + "\n";
  }
  return differences;
}
