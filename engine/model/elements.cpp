/*
 * Translates between two-character element symbols and entry numbers, and looks up weight and
 * electron count by that number. The symbols lie in one string whose position gives the number,
 * and the weights follow the same order, so an entry inserted in one table must be inserted in the
 * other. The numeric lookups check the range before indexing and return a zero or blank result
 * outside it.
 */
#include "engine/model/elements.h"

#include <array>

namespace torval {
namespace {

// Two characters per entry, entry 1 first.
constexpr std::string_view kSymbols =
    "H HeLiBeB C N O F NeNaMgAlSiP S ClArK CaScTiV CrMnFeCoNiCuZnGaGeAsSeBrKrRbSrY ZrNbMoTcRu"
    "RhPdAgCdInSnSbTeI XeCsBaLaCePrNdPmSmEuGdTbDyHoErTmYbLuHfTaW ReOsIrPtAuHgTlPbBiPoAtRnFrRa"
    "AcThPaU NpPuAmCmBkCfOwD ";
// Catches a lost blank after a one-letter symbol, which would shift all later entries.
static_assert(kSymbols.size() == 2 * kElementCount);

// Atomic weights by entry number (index 0 unused). Long-lived isotopes for Tc, Pm, Po-Ac and
// Np-Cf; entry 99 is a water molecule, entry 100 deuterium.
constexpr std::array<float, kElementCount + 1> kAtomicWeights = {
    0.0f,
    1.0078f, 4.0026f, 6.94f, 9.0122f, 10.81f, 12.011f, 14.0067f, 15.9994f, 18.9985f, 20.17f,
    22.9898f, 24.305f, 26.9815f, 28.086f, 30.9738f, 32.06f, 35.453f, 39.948f, 39.1f, 40.08f,
    44.9559f, 47.9f, 50.941f, 51.996f, 54.938f, 55.847f, 58.9332f, 58.71f, 63.546f, 65.38f,
    69.72f, 72.59f, 74.9216f, 78.96f, 79.904f, 83.8f, 85.467f, 87.62f, 88.9059f, 91.22f,
    92.9064f, 95.94f, 98.9062f, 101.07f, 102.9055f, 106.4f, 107.868f, 112.4f, 114.82f, 118.69f,
    121.75f, 127.6f, 126.9045f, 131.3f, 132.9055f, 137.34f, 138.9055f, 140.12f, 140.9077f, 144.24f,
    145.0f, 150.4f, 151.96f, 157.25f, 158.9254f, 162.5f, 164.9303f, 167.26f, 168.9342f, 173.04f,
    174.97f, 178.49f, 180.947f, 183.85f, 186.2f, 190.2f, 192.22f, 195.09f, 196.9665f, 200.59f,
    204.37f, 207.2f, 208.9806f, 209.0f, 210.0f, 222.0f, 223.0f, 226.0f, 227.0f, 232.0381f,
    231.0359f, 238.029f, 237.0482f, 244.0f, 243.0f, 247.0f, 247.0f, 251.0f, 18.015f, 2.0141f,
};

}  // namespace

int GetElementNumber(std::string_view symbol) {
  // Keeps symbol[1] below within the text; a bare "H" is refused, "H " is entry 1.
  if (symbol.size() < 2) return 0;
  for (int n = 1; n <= kElementCount; ++n) {
    // Entry n starts at character 2(n − 1): "Fe", entry 26, at 50.
    const std::size_t at = static_cast<std::size_t>(2 * (n - 1));
    if (kSymbols[at] == symbol[0] && kSymbols[at + 1] == symbol[1]) return n;
  }
  return 0;
}

void GetElementSymbol(ElementSymbol& symbol, int number) {
  if (number < 1 || number > kElementCount) {
    symbol.Clear();
    return;
  }
  symbol.AssignCut(kSymbols.substr(static_cast<std::size_t>(2 * (number - 1)), 2));
}

float GetAtomicWeight(int number) {
  if (number < 1 || number > kElementCount) return 0.0f;
  return kAtomicWeights[static_cast<std::size_t>(number)];
}

int GetElectronCount(int number) {
  if (number < 1 || number > kElementCount) return 0;
  // The last two entries are not atomic numbers, so returning the number would count 99 and 100
  // electrons.
  if (number == kElementOw) return 10;
  if (number == kElementD) return 1;
  return number;
}

}  // namespace torval
