#include "picture/glyphs.h"

#include <algorithm>

const Glyphs::Weight& Glyphs::WeightOf(bool bold) {
  std::optional<Weight>& weight = weights_[bold];
  if (weight) [[likely]]
    return *weight;
  Weight made{source_.Cells(bold), {}};
  for (const TextCell& cell : made.cells) {
    made.largest.width = std::max(made.largest.width, cell.width);
    made.largest.height = std::max(made.largest.height, cell.height);
  }
  weight = made;
  return *weight;
}

const std::array<TextCell, 256>& Glyphs::Cells(bool bold) {
  return WeightOf(bold).cells;
}

TextCell Glyphs::Largest(bool bold) {
  return WeightOf(bold).largest;
}

GlyphFace& Glyphs::Face(bool bold, double scale) {
  if (lastFace_ && lastFace_->bold() == bold && lastFace_->scale() == scale) [[likely]]
    return *lastFace_;
  auto same = [&](const auto& face) { return face->bold() == bold && face->scale() == scale; };
  auto it = std::find_if(faces_.begin(), faces_.end(), same);
  if (it == faces_.end()) {
    faces_.push_back(std::make_unique<GlyphFace>(*this, bold, scale));
    it = faces_.end() - 1;
  }
  lastFace_ = it->get();
  return *lastFace_;
}

void GlyphFace::Make(unsigned char byte) {
  inks_[byte] = std::make_unique<GlyphInk>(glyphs_.source_.Ink(bold_, byte, scale_));
}
