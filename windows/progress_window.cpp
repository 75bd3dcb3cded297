#include "windows/progress_window.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// A count in Czech: its thousands apart by no-break spaces.
std::string Bytes(int64_t count) {
  std::string digits = std::to_string(count);
  for (auto at = static_cast<ptrdiff_t>(digits.size()) - 3; at > (count < 0 ? 1 : 0); at -= 3)
    digits.insert(static_cast<size_t>(at), "\u00A0");
  return digits;
}

const char* PhaseName(CommandPhase phase) {
  switch (phase) {
    case CommandPhase::Measuring:
      return "Měření mapy";
    case CommandPhase::Drawing:
      return "Kreslení mapy";
    case CommandPhase::Output:
      break;
  }
  return "Čtení mapy";
}

}  // namespace

std::string ProgressTitle(CommandPhase phase) {
  return phase == CommandPhase::Output ? "Generování výstupního souboru" : "Načítání mapy";
}

std::string ProgressText(const CommandProgress& progress) {
  std::string counted = Bytes(progress.bytesRead);
  if (progress.size >= 0) counted += " z " + Bytes(progress.size);
  return ProgressTitle(progress.phase) + "…\n" + PhaseName(progress.phase) +
         " – přečteno bajtů: " + counted;
}

int ProgressBarValue(const CommandProgress& progress) {
  if (progress.size < 0) return -1;
  // A file that grows while it is read stays at the end of its part.
  const double part =
      progress.size == 0
          ? 1.0
          : static_cast<double>(std::min(progress.bytesRead, progress.size)) / progress.size;
  switch (progress.phase) {
    case CommandPhase::Measuring:
      return static_cast<int>(part * (kProgressBarSteps / 2));
    case CommandPhase::Drawing:
      return kProgressBarSteps / 2 + static_cast<int>(part * (kProgressBarSteps / 2));
    case CommandPhase::Output:
      break;
  }
  return static_cast<int>(part * kProgressBarSteps);
}
