#pragma once

#include <string>
#include <vector>

class Glyphs;

// 256 bytes, every byte once, in lines of 16.
std::string EveryByte();

struct MapBytes {
  const char* what;
  std::string bytes;
};

// Maps of every shape the drawing knows: regular and ragged lines, wrapping
// rows, empty lines and files, rows below the picture, every byte.
const std::vector<MapBytes>& IdentityMaps();

// Loads each of those maps onto a surface drawing with `glyphs` and onto the
// same calls drawn pixel by pixel with them: where a picture differs, the
// map's name and where (see PictureDifference), one map a line; else empty.
std::string MapsUnlikeTheirPixelByPixelPictures(Glyphs& glyphs);
