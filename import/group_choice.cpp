#include "import/group_choice.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "console/console.h"
#include "engine/model/elements.h"
#include "import/cif_space_group.h"
#include "import/import_frame.h"
#include "import/origin_choice.h"
#include "records/fixed_layout.h"
#include "spacegroup/hall_symbol.h"
#include "spacegroup/site_count.h"
#include "spacegroup/spacegroup_library.h"
#include "spacegroup/symmetry_records.h"
#include "project/project.h"

namespace torval {

std::vector<GroupChoiceAtom> ChoiceAtomsOf(const ImportAtoms& atoms) {
  std::vector<GroupChoiceAtom> choice;
  choice.reserve(atoms.size());
  for (const ImportAtom& atom : atoms) {
    const auto& p = atom.params;
    choice.push_back({{0.0f, p[1], p[2], p[3]}, p[4], atom.type, atom.charge});
  }
  return choice;
}

void NameOriginChoiceTaken(const std::string& none, bool choice_one) {
  if (choice_one) {
    WriteConsoleLine(none + ", and the atoms of the file are a cell written out in origin choice 1, not in origin "
                            "choice 2: origin choice 1 taken");
  } else {
    WriteConsoleLine(none + ": origin choice 2 (the centre of symmetry at the origin) taken");
  }
}

std::string ImportTextOnOneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return text;
}

std::string ImportCutList(const std::vector<std::string>& names, std::string_view separator,
                          std::string_view more_what) {
  constexpr std::size_t kNamed = 8;
  std::string list;
  for (std::size_t k = 0; k < names.size() && k < kNamed; ++k) {
    if (k > 0) list += separator;
    list += names[k];
  }
  if (names.size() > kNamed) list += " and " + std::to_string(names.size() - kNamed) + " more" + std::string(more_what);
  return list;
}

namespace {

// The cell of the file as the choice needs it (GroupEvidence::cell); false for a file without one.
bool PeekCell(const GroupEvidence& items, const OperatorTable& ops, int count, std::array<float, 7>& cell) {
  return items.cell && items.cell(ops, count, cell);
}

// Z times the formula as the file gives it; false with `why` when it gives none that reads.
bool FormulaContent(const GroupEvidence& items, CellContent& content, std::string& told, std::string& why) {
  if (!items.formula_read) {
    why = items.formula_why;
    return false;
  }
  content = items.formula;
  told = items.formula_told;
  return true;
}

// True when -x,-y,-z is one of the operators: a centrosymmetric group with the centre at the
// origin.
bool HasInversionAtOrigin(const OperatorTable& ops, int count) {
  static constexpr std::array<float, kOperatorNumbers + 1> kInversion{0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0};
  for (int i = 1; i <= count; ++i) {
    if (ops[static_cast<std::size_t>(i)] == kInversion) return true;
  }
  return false;
}

// The setting the Hall symbol of the file names; only for a file with a Hall symbol.
const HallGroup& HallGroupOf(const GroupEvidence& items) {
  if (!items.hall_group) {
    HallGroup hall;
    hall.found = FindSettingOfHallSymbol(ReadableHallSymbol(items.hall), hall.symbol, hall.operators, hall.reason);
    items.hall_group = std::move(hall);
  }
  return *items.hall_group;
}

// The setting that the Hermann-Mauguin and Hall symbols of the file both name, in `name`; false
// when the file lacks either, either does not read, or they name different settings.
bool SymbolsNameOneSetting(const GroupEvidence& items, std::string& name) {
  if (!items.has_symbol || !items.has_hall) return false;
  CifSymbol by_symbol;
  if (NormalizeCifSymbol(items.symbol, by_symbol) != kCifSymbolOk) return false;
  const HallGroup& by_hall = HallGroupOf(items);
  if (!by_hall.found || by_hall.symbol.Trimmed() != by_symbol.symbol.Trimmed()) return false;
  name = std::string(by_symbol.symbol.Trimmed());
  return true;
}

// The group the block names without a Hermann-Mauguin symbol: the setting its Hall symbol
// names, or the one its symmetry operators form (more than the identity); the operators that
// the origin shift is found from go to `operators` (the file's own when it lists them). 0 with
// `group` (its symbol blank when the file names no group), 1 with `group.reason`.
int NameGroupWithoutSymbol(const GroupEvidence& items, CifSymbol& group, std::vector<std::string>& operators) {
  if (items.has_hall) {
    const HallGroup& hall = HallGroupOf(items);
    if (!hall.found) {
      group.reason = hall.reason;
      return 1;
    }
    group.symbol = hall.symbol;
    if (operators.empty()) operators = hall.operators;
    return 0;
  }
  if (operators.size() <= 1) return 0;
  if (!FindSettingOfOperators(operators, group.symbol)) {
    group.reason = "The " + std::to_string(operators.size()) +
                   " symmetry operators of the file form no setting of a space group that the library holds";
    return 1;
  }
  return 0;
}

// Beside a Hermann-Mauguin symbol and without an operator loop, the operators of the file's
// Hall symbol, when it reads, stand for the file's operators (they tell its origin choice); a
// Hall symbol that does not read is named on the console and the symbol alone holds.
void HallOperatorsBesideSymbol(const GroupEvidence& items, std::vector<std::string>& operators) {
  if (!items.has_hall) return;
  std::string reason;
  if (HallSymbolOperators(ReadableHallSymbol(items.hall), operators, reason)) return;
  operators.clear();
  WriteConsoleLine(" " + reason + ": the Hermann-Mauguin symbol alone gives the group");
}

std::string JoinedOperators(const std::vector<std::string>& texts) {
  std::string list;
  for (const std::string& t : texts) list += (list.empty() ? "" : "; ") + ImportTextOnOneLine(t);
  return list;
}

// What the atoms of the atom-site loop give, their positions moved by `shift` and repeated by
// operators 1..count of `ops`: each atom's site multiplicity times its occupancy.
CellContent AtomContent(const std::vector<GroupChoiceAtom>& atoms, const std::array<float, 7>& cell, const OperatorTable& ops,
                        int count, const std::array<float, 3>& shift) {
  CellContent content;
  const CellMetric metric = MakeCellMetric(cell);
  const int hydrogen = GetElementNumber("H ");
  for (const GroupChoiceAtom& atom : atoms) {
    if (atom.element == hydrogen) continue;
    const auto& p = atom.position;
    const int site = SiteSymmetryCount(p[1] + shift[0], p[2] + shift[1], p[3] + shift[2], ops, count, metric);
    content[atom.element] += atom.occupancy * static_cast<double>(count) / static_cast<double>(std::max(site, 1));
  }
  return content;
}

// The full site, as occupancies that sum at one place are held against it: the atoms of a mixed
// site summing to more are named with the sum. Thirds rounded up in the third place (0.334 three
// times, 1.002) stay within it; thirds rounded up in the second place (0.34 three times, 1.02)
// do not.
constexpr float kFullSite = 1.01f;

// The operators of the library's setting `symbol` (none for a symbol it does not read).
struct GroupOperators {
  OperatorTable ops{};
  int count = 0;
};

GroupOperators OperatorsOfSymbol(SymbolText symbol) {
  GroupOperators group;
  BuildSpaceGroupOperators(symbol, group.count, group.ops);
  return group;
}

// The identity as an operator table of one row.
OperatorTable IdentityTable() {
  OperatorTable identity{};
  identity[1] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
  return identity;
}

// Atoms of one element closer than this, Angstrom, are named with their distance: nearer than any
// contact of two atoms, they are one atom listed twice, or a place listed with too few decimals.
constexpr double kContact = 0.5;

// An image nearer its atom than this, Angstrom, is named with its distance only from here on:
// nearer, it is the rounding of the coordinates a file writes.
constexpr double kNamedImageDistance = 0.005;

// A distance below kContact for a message: in two significant digits, or in as many more as show
// it below the limit (0.499, not 0.5).
std::string ContactDistanceText(double distance) {
  std::string text;
  for (int digits = 2; digits <= 9; ++digits) {
    text = ImportNumberText(distance, digits);
    double shown = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), shown);
    if (error != std::errc() || end != text.data() + text.size() || shown < kContact) break;
  }
  return text;
}

// True when the point's coordinates are numbers within kFarthestCoordinate of the origin.
bool PointWithinReach(const std::array<double, 3>& p) {
  return std::fabs(p[0]) < kFarthestCoordinate && std::fabs(p[1]) < kFarthestCoordinate &&
         std::fabs(p[2]) < kFarthestCoordinate;
}

// Points of the cell in buckets, so that the points near an image are found without weighing
// every pair: each point reduced into the cell, in buckets at least as wide along each axis as
// `reach` (Angstrom) spans there, and no more buckets than about eight for each point the index
// is to hold, the cell's faces wrapping round. A point beyond kFarthestCoordinate or that is no
// number is held by none (MapsOnto refuses it alike). Distances are measured as MapsOnto measures
// them (ApplyOperator, NearestCopyDistanceSquared), so that the index and MapsOnto agree on every
// pair.
class PlaceIndex {
 public:
  PlaceIndex(const CellMetric& m, std::size_t points, double reach) : metric_(m) {
    const double ca = m.cos_alpha, cb = m.cos_beta, cg = m.cos_gamma;
    const double volume = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
    const std::array<double, 3> length{m.a, m.b, m.c};
    const std::array<double, 3> cosine{ca, cb, cg};
    const int side = std::clamp(
        static_cast<int>(std::ceil(2.0 * std::cbrt(static_cast<double>(std::max<std::size_t>(points, 1))))), 1, kMostBuckets);
    for (std::size_t i = 0; i < 3; ++i) {
      // The reciprocal length |a*| bounds a fractional step per Angstrom along its axis; a little
      // more is taken, so that rounding at the edge of the reach loses no point.
      const double reciprocal = std::sqrt(std::max(0.0, 1.0 - cosine[i] * cosine[i])) / (length[i] * std::sqrt(volume));
      const double span = 1.001 * reach * reciprocal + 1e-12;
      const double buckets = 1.0 / span;
      grid_[i] = volume > 0.0 && std::isfinite(buckets) && buckets >= 2.0
                     ? static_cast<int>(std::min(std::floor(buckets), static_cast<double>(side)))
                     : 1;
      span_[i] = grid_[i] > 1 ? span : 1.0;
    }
    buckets_.resize(static_cast<std::size_t>(grid_[0] * grid_[1] * grid_[2]));
  }

  // Holds point `p` as entry e.
  void Insert(std::size_t e, const std::array<double, 3>& p) {
    if (!PointWithinReach(p)) return;
    std::array<int, 3> at{};
    for (std::size_t i = 0; i < 3; ++i) at[i] = Wrapped(i, static_cast<int>(std::floor(Reduced(p[i]) * grid_[i])));
    buckets_[Bucket(at)].push_back({e, p});
  }

  // Calls visit(e, k, d2) for each entry e and operator k of 1..count of `ops` whose image of `from`
  // (from[1..3]) may lie within the reach of e (every such pair, and others), with d2 the squared
  // distance, Angstrom^2, from the image to the nearest copy of e's point. None for a point `from`
  // beyond kFarthestCoordinate.
  template <typename Visit>
  void Near(const std::array<float, 4>& from, const OperatorTable& ops, int count, Visit visit) const {
    if (!WithinFarthestCoordinate(from)) return;
    for (int k = 1; k <= count; ++k) {
      const std::array<double, 3> image = ApplyOperator(ops[static_cast<std::size_t>(k)], from);
      // Along each axis the buckets the reach about the image meets, each once.
      std::array<std::array<int, 3>, 3> along{};
      std::array<int, 3> met{};
      for (std::size_t i = 0; i < 3; ++i) {
        const double v = Reduced(image[i]);
        const int low = static_cast<int>(std::floor((v - span_[i]) * grid_[i]));
        const int high = static_cast<int>(std::floor((v + span_[i]) * grid_[i]));
        met[i] = std::min(high - low + 1, grid_[i]);
        for (int b = 0; b < met[i]; ++b) along[i][static_cast<std::size_t>(b)] = Wrapped(i, high - low + 1 >= grid_[i] ? b : low + b);
      }
      for (int x = 0; x < met[0]; ++x) {
        for (int y = 0; y < met[1]; ++y) {
          for (int z = 0; z < met[2]; ++z) {
            const std::size_t bucket =
                Bucket({along[0][static_cast<std::size_t>(x)], along[1][static_cast<std::size_t>(y)],
                        along[2][static_cast<std::size_t>(z)]});
            for (const Held& held : buckets_[bucket]) visit(held.entry, k, NearestCopyDistanceSquared(image, held.point, metric_));
          }
        }
      }
    }
  }

 private:
  // Buckets along an axis at most, however many points: beyond, buckets are mostly empty.
  static constexpr int kMostBuckets = 40;

  struct Held {
    std::size_t entry;
    std::array<double, 3> point;
  };
  static double Reduced(double v) { return v - std::floor(v); }
  int Wrapped(std::size_t i, int at) const {
    const int g = grid_[i];
    return ((at % g) + g) % g;
  }
  std::size_t Bucket(const std::array<int, 3>& at) const {
    return static_cast<std::size_t>((at[0] * grid_[1] + at[1]) * grid_[2] + at[2]);
  }

  CellMetric metric_;
  std::array<int, 3> grid_{1, 1, 1};
  std::array<double, 3> span_{1.0, 1.0, 1.0};
  std::vector<std::vector<Held>> buckets_;
};

std::array<double, 3> PointOf(const std::array<float, 4>& p) { return {p[1], p[2], p[3]}; }

// True when two atoms are one species, so that one may be an image of the other: one element,
// and one charge or a symbol without a charge on either (O beside O2-); Fe2+ and Fe3+ are two.
bool OneSpecies(const GroupChoiceAtom& a, const GroupChoiceAtom& b) {
  return a.element == b.element && (a.charge == b.charge || a.charge == 0 || b.charge == 0);
}

// An atom of one element nearer than kContact to an earlier kept atom (AtomsAsOne::near).
struct NearAtom {
  std::size_t atom = 0;
  double distance = 0.0;
};

// What a group makes of a file's atoms, in the file's order (AtomsAsOneByGroup).
struct AtomsAsOne {
  // For each atom, the atom it is one with: itself for an atom kept, else the earlier kept atom
  // of its element that it is an image of.
  std::vector<std::size_t> one_with;
  // For each atom, the first kept atom of its place (any element): itself when it opens one.
  std::vector<std::size_t> place;
  // By the first atom of each place, the occupancies of the atoms kept there.
  std::vector<float> kept_sum;
  std::size_t kept = 0;
  // Places where the atoms, all of them, sum to more than the full site.
  std::size_t places_above_full_site = 0;
  // The atoms the kept atoms give in the cell (each its site's multiplicity).
  double cell_atoms = 0.0;
  // For each atom, the earlier kept atom of its element nearer than kContact, when there is
  // one: the atom it is an image of (when at kNamedImageDistance or more from it), else the
  // nearest.
  std::vector<std::optional<NearAtom>> near;
  // For each kept atom, the distance to its nearest image nearer than kContact that does not lie
  // on it (an atom just off a mirror or an axis), when there is one; and the atoms its place
  // gives the cell (the multiplicity of its site).
  std::vector<std::optional<double>> near_itself;
  std::vector<double> in_cell;
};

// The distance, Angstrom, from `position` to the nearest of its images under operators 1..count
// of `ops` that lies nearer than kContact and not on it (kSpecialPositionTolerance or more away);
// none when no image lies that near.
std::optional<double> NearestImageOffTheSite(const std::array<float, 4>& position, const OperatorTable& ops, int count,
                                             const CellMetric& metric) {
  if (!WithinFarthestCoordinate(position)) return std::nullopt;
  const std::array<double, 3> point = PointOf(position);
  std::optional<double> least;
  for (int k = 1; k <= count; ++k) {
    const double d2 = NearestCopyDistanceSquared(ApplyOperator(ops[static_cast<std::size_t>(k)], position), point, metric);
    if (d2 < kSpecialPositionTolerance || !(d2 < kContact * kContact)) continue;
    if (!least || d2 < *least) least = d2;
  }
  if (least) least = std::sqrt(*least);
  return least;
}

// The atoms of a file as the group whose operators are 1..count of `ops` makes them, their
// positions moved by `shift`. An atom that an operator of the group (the identity, a lattice
// translation, any other) puts on an earlier kept atom of its species (OneSpecies) is an image of
// it, whatever their occupancies: the first such atom of the file stands for the place. Atoms of
// different species are never images of one another: each is kept at its own occupancy, and the
// place they share is the one its first kept atom opens. Only kept atoms are weighed against
// a later one, so that rows stacked on a few places cost no more than rows on places of their
// own. With `contacts` the atoms of one element nearer than kContact are found too (`near`),
// and the kept atoms nearer than kContact to an image of themselves (`near_itself`).
AtomsAsOne AtomsAsOneByGroup(const std::vector<GroupChoiceAtom>& atoms, const OperatorTable& ops, int count,
                             const CellMetric& metric, const std::array<float, 3>& shift, bool contacts = false) {
  const std::size_t size = atoms.size();
  AtomsAsOne result;
  result.one_with.resize(size);
  result.place.resize(size);
  result.kept_sum.assign(size, 0.0f);
  result.near.resize(size);
  result.near_itself.resize(size);
  result.in_cell.assign(size, 0.0);
  std::vector<float> all_sum(size, 0.0f);
  std::vector<std::size_t> members(size, 0);
  const double reach = contacts ? kContact : std::sqrt(static_cast<double>(kSpecialPositionTolerance));
  PlaceIndex index(metric, size, reach);
  // The kept atoms the group puts near atom r, each with its least squared distance.
  std::vector<std::pair<std::size_t, double>> near;
  std::vector<double> least(size, -1.0);
  for (std::size_t r = 0; r < size; ++r) {
    const auto& p = atoms[r].position;
    const std::array<float, 4> position{0.0f, p[1] + shift[0], p[2] + shift[1], p[3] + shift[2]};
    near.clear();
    index.Near(position, ops, count, [&](std::size_t e, int, double d2) {
      if (!(d2 < reach * reach)) return;
      if (least[e] < 0.0) near.emplace_back(e, d2);
      if (least[e] < 0.0 || d2 < least[e]) least[e] = d2;
    });
    for (auto& [e, d2] : near) {
      d2 = least[e];
      least[e] = -1.0;
    }
    std::sort(near.begin(), near.end());
    const auto on = [](double d2) { return d2 < kSpecialPositionTolerance; };
    const auto same = [&](const std::pair<std::size_t, double>& n) { return OneSpecies(atoms[n.first], atoms[r]); };
    const auto first_on = std::find_if(near.begin(), near.end(), [&](const auto& n) { return on(n.second); });
    const auto image = std::find_if(near.begin(), near.end(), [&](const auto& n) { return same(n) && on(n.second); });
    std::optional<std::pair<std::size_t, double>> closest;
    for (const auto& n : near) {
      if (same(n) && n.second < kContact * kContact && (!closest || n.second < closest->second)) closest = n;
    }
    result.one_with[r] = image != near.end() ? image->first : r;
    result.place[r] = first_on != near.end() ? result.place[first_on->first] : r;
    const std::size_t at = result.place[r];
    all_sum[at] += atoms[r].occupancy;
    ++members[at];
    if (image != near.end()) {
      const double distance = std::sqrt(std::max(0.0, image->second));
      if (contacts && distance >= kNamedImageDistance) result.near[r] = NearAtom{image->first, distance};
      continue;
    }
    if (closest) result.near[r] = NearAtom{closest->first, std::sqrt(std::max(0.0, closest->second))};
    result.kept_sum[at] += atoms[r].occupancy;
    ++result.kept;
    index.Insert(r, PointOf(position));
    result.in_cell[r] = static_cast<double>(count) /
                        static_cast<double>(std::max(1, SiteSymmetryCount(position[1], position[2], position[3], ops,
                                                                          count, metric)));
    result.cell_atoms += result.in_cell[r];
    if (contacts) result.near_itself[r] = NearestImageOffTheSite(position, ops, count, metric);
  }
  for (std::size_t r = 0; r < size; ++r) {
    if (result.place[r] == r && members[r] > 1 && all_sum[r] > kFullSite) ++result.places_above_full_site;
  }
  return result;
}

// True when the atoms list the images of the atoms kept (AtomsAsOneByGroup) rather than an
// asymmetric unit: two images or more are listed, and at least as many as are left out of the
// cell (a whole cell, or one some images short). One image beside an asymmetric unit is a stray
// and never makes a cell, and one left out of a cell never unmakes it, however few the orbits.
// It tells the origin a cell was written out in (WholeOrbitsInOriginChoiceOne); the reading of
// SHELXL's shares asks for a whole cell (WritesOutWholeCell).
bool ListsImagesOfAtoms(const AtomsAsOne& found) {
  const double listed = static_cast<double>(found.one_with.size());
  const double images = listed - static_cast<double>(found.kept);
  return images >= 2.0 && images >= found.cell_atoms - listed;
}

// True when the atoms (`found`: AtomsAsOneByGroup of them under operators 1..count of `ops`, at
// their own origin) are a cell written out whole: some atom is an image of an earlier one, and
// every image of every atom lies on a listed atom of its species (OneSpecies), within the
// tolerance of the site counts. The images of a kept atom are those of the atoms that are its
// images, so the kept atoms alone are weighed. A grown fragment (a molecule listed with its
// copy across an inversion centre beside atoms listed once) and stray images are no whole cell.
bool WritesOutWholeCell(const std::vector<GroupChoiceAtom>& atoms, const AtomsAsOne& found, const OperatorTable& ops,
                        int count, const CellMetric& metric) {
  if (count <= 1 || found.kept >= atoms.size()) return false;
  const double tolerance = static_cast<double>(kSpecialPositionTolerance);
  PlaceIndex listed(metric, atoms.size(), std::sqrt(tolerance));
  for (std::size_t r = 0; r < atoms.size(); ++r) listed.Insert(r, PointOf(atoms[r].position));
  std::vector<bool> met(static_cast<std::size_t>(count) + 1);
  for (std::size_t r = 0; r < atoms.size(); ++r) {
    if (found.one_with[r] != r) continue;
    std::fill(met.begin(), met.end(), false);
    listed.Near(atoms[r].position, ops, count, [&](std::size_t e, int k, double d2) {
      if (d2 < tolerance && OneSpecies(atoms[e], atoms[r])) met[static_cast<std::size_t>(k)] = true;
    });
    if (std::find(met.begin() + 1, met.end(), false) != met.end()) return false;
  }
  return true;
}

// The number of places where operators 1..count of `ops` put atoms of the file (at most as
// many as an import reads, moved by `shift`) on one another with more than the full site
// between them.
std::size_t StackedPlaces(const std::vector<GroupChoiceAtom>& atoms, const std::array<float, 7>& cell,
                          const OperatorTable& ops, int count, const std::array<float, 3>& shift) {
  const std::vector<GroupChoiceAtom> held(atoms.begin(), atoms.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                            atoms.size(), static_cast<std::size_t>(kMaxImportAtomRows))));
  return AtomsAsOneByGroup(held, ops, count, MakeCellMetric(cell), shift).places_above_full_site;
}

// True when operators 1..count of `ops` map the atoms, moved by `shift`, onto the atoms that
// operators 1..target_count of `target` give (each atom's images, moved by `shift` too): every
// image of an atom lies on such a place of an atom of its element, within the tolerance of the
// site counts (MapsOnto). Each such place is held once, however many atoms the file stacks there.
bool MapsAtomsOntoAtoms(const std::vector<GroupChoiceAtom>& atoms, const CellMetric& metric, const OperatorTable& ops,
                        int count, const std::array<float, 3>& shift, const OperatorTable& target,
                        int target_count) {
  const auto moved = [&shift](const std::array<float, 4>& p) {
    return std::array<float, 4>{0.0f, p[1] + shift[0], p[2] + shift[1], p[3] + shift[2]};
  };
  const OperatorTable identity = IdentityTable();
  PlaceIndex places(metric, atoms.size() * static_cast<std::size_t>(std::max(target_count, 1)),
                    std::sqrt(static_cast<double>(kSpecialPositionTolerance)));
  std::vector<int> elements;
  for (const GroupChoiceAtom& atom : atoms) {
    for (int k = 1; k <= target_count; ++k) {
      const std::array<double, 3> image = ApplyOperator(target[static_cast<std::size_t>(k)], moved(atom.position));
      const std::array<float, 4> point{0.0f, static_cast<float>(image[0]), static_cast<float>(image[1]),
                                       static_cast<float>(image[2])};
      bool held = false;
      places.Near(point, identity, 1, [&](std::size_t e, int, double d2) {
        held = held || (elements[e] == atom.element && d2 < kSpecialPositionTolerance);
      });
      if (held) continue;
      places.Insert(elements.size(), image);
      elements.push_back(atom.element);
    }
  }
  std::vector<bool> met(static_cast<std::size_t>(count) + 1);
  for (const GroupChoiceAtom& atom : atoms) {
    std::fill(met.begin(), met.end(), false);
    places.Near(moved(atom.position), ops, count, [&](std::size_t e, int k, double d2) {
      if (elements[e] == atom.element && d2 < kSpecialPositionTolerance) met[static_cast<std::size_t>(k)] = true;
    });
    if (std::find(met.begin() + 1, met.end(), false) != met.end()) return false;
  }
  return true;
}

// True when the atoms, moved by `shift`, list the images of their atoms under the group whose
// operators are 1..count of `ops` (ListsImagesOfAtoms): a cell written out, whole or nearly.
bool ListsImagesAt(const std::vector<GroupChoiceAtom>& atoms, const OperatorTable& ops, int count,
                   const CellMetric& metric, const std::array<float, 3>& shift) {
  return count > 1 && ListsImagesOfAtoms(AtomsAsOneByGroup(atoms, ops, count, metric, shift));
}

// True, with the shift of origin choice 1 (x_library = x_file + shift), when `group` has two
// origin choices and `atoms` list the images of their atoms (ListsImagesAt) in origin choice 1
// and not in origin choice 2, the library's.
bool WholeOrbitsInOriginChoiceOne(const SymbolText& group, const OperatorTable& ops, int count,
                                  const std::array<float, 7>& cell, const std::vector<GroupChoiceAtom>& atoms,
                                  std::array<float, 3>& shift) {
  const int entry = FindOriginChoiceGroup(group);
  if (entry <= 0 || !ImportCellFault(cell).empty()) return false;
  const CellMetric metric = MakeCellMetric(cell);
  if (ListsImagesAt(atoms, ops, count, metric, {0.0f, 0.0f, 0.0f})) return false;
  std::array<float, 3> first{};
  GetOriginShift(entry, first[0], first[1], first[2]);
  if (!ListsImagesAt(atoms, ops, count, metric, first)) return false;
  shift = first;
  return true;
}

// A whole cell written out under the symbol of its group (as programs that write every atom
// write it, keeping the old symbols beside the operators they list): the named group, its
// operators 1..count of `ops` at the origin `named_shift`, puts atoms of the loop on one another
// with more than the full site between them, the listed operators, a group of their own, do
// not, and the named group maps the atoms onto the atoms the listed operators give
// (MapsAtomsOntoAtoms: a stray image added to an asymmetric unit is no whole cell). Then the
// note of why the listed operators are the file's group ("P 42/M N M puts atoms of the file on
// one another, …, and P 1 does not", `listed` naming them); else empty.
std::string OnlyTheNamedGroupStacks(const GroupEvidence& items, const std::array<float, 7>& cell, const OperatorTable& ops,
                                    int count, const std::array<float, 3>& named_shift,
                                    const std::vector<std::string>& listed_texts, const std::string& named,
                                    const std::string& listed) {
  const std::vector<GroupChoiceAtom>& atoms = items.atoms;
  const std::size_t places = StackedPlaces(atoms, cell, ops, count, named_shift);
  if (places == 0) return {};
  OperatorTable listed_ops{};
  const int listed_size = CifOperatorTable(listed_texts, listed_ops);
  if (StackedPlaces(atoms, cell, listed_ops, listed_size, {0.0f, 0.0f, 0.0f}) > 0) return {};
  if (!MapsAtomsOntoAtoms(atoms, MakeCellMetric(cell), ops, count, named_shift, listed_ops, listed_size)) return {};
  return named + " puts atoms of the file on one another, their occupancies there summing to more than the full site (" +
         std::to_string(places) + (places == 1 ? " place" : " places") + "), and " + listed + " does not";
}

// True when the atoms give the formula's content: over the elements the atoms hold (hydrogen
// aside), as many atoms as the formula gives them, to within a tenth (occupancies rounded, a
// site shared by two elements typed as one). Groups one of which is part of the other give
// multiplicities that differ by a factor of 2 or more.
bool ContentFits(const CellContent& atoms, const CellContent& formula) {
  if (atoms.empty()) return false;
  double given = 0.0;
  double expected = 0.0;
  for (const auto& [element, number] : atoms) {
    given += number;
    const auto at = formula.find(element);
    if (at != formula.end()) expected += at->second;
  }
  return expected > 0.0 && std::fabs(given - expected) <= 0.1 * expected;
}

std::string ShiftText(const std::array<float, 3>& s) {
  return FormatFields(Layout("(3F9.5)"), {s[0], s[1], s[2]});
}

// The origin of the named group for a list of its operators that gives part of it: a shift at
// which every listed operator is one of the group's. The origin of a setting of the group (the
// library's, or origin choice 1 of a group with two) is taken when the operators fit there,
// the one the symbol names first; otherwise any shift that fits, when all that fit give the
// same structure. False with `why` when the shifts that fit give different structures.
bool PartListOrigin(const std::vector<std::string>& texts, const OperatorTable& ops, int count, const CifSymbol& group,
                    std::array<float, 3>& shift, std::string& why) {
  const std::vector<std::array<float, 3>> fitting = ShiftsFittingCifOperators(texts, ops, count);
  const auto fits = [&fitting](const std::array<float, 3>& s) {
    return std::any_of(fitting.begin(), fitting.end(), [&s](const std::array<float, 3>& f) {
      return std::fabs(f[0] - s[0]) < 1e-4f && std::fabs(f[1] - s[1]) < 1e-4f && std::fabs(f[2] - s[2]) < 1e-4f;
    });
  };
  std::vector<std::array<float, 3>> settings{{0.0f, 0.0f, 0.0f}};
  const int entry = FindOriginChoiceGroup(group.symbol);
  if (entry > 0) {
    std::array<float, 3> first{};
    GetOriginShift(entry, first[0], first[1], first[2]);
    settings.insert(group.origin_choice == 1 ? settings.begin() : settings.end(), first);
  }
  std::vector<std::array<float, 3>> candidates;
  for (const auto& s : settings) {
    if (fits(s)) candidates.push_back(s);
  }
  if (!candidates.empty() && group.origin_choice != 0) candidates.resize(1);
  if (candidates.empty()) candidates = fitting;
  if (candidates.empty()) {
    why = "no origin shift makes them operators of it";
    return false;
  }
  for (const auto& s : candidates) {
    const std::array<float, 3> apart{s[0] - candidates[0][0], s[1] - candidates[0][1], s[2] - candidates[0][2]};
    if (!ShiftKeepsOperators(ops, count, apart)) {
      why = "they fit it at origins that give different structures (shifts" + ShiftText(candidates[0]) + " and" +
            ShiftText(s) + ")";
      return false;
    }
  }
  shift = candidates[0];
  return true;
}

// The origin shift that the symbol's origin choice gives a group with two (x_library = x_cif +
// shift): that of the origin table for choice 1, none for choice 2. False for a symbol that
// names no choice, or a group with one origin.
bool SymbolOriginShift(const CifSymbol& group, std::array<float, 3>& shift) {
  shift = {0.0f, 0.0f, 0.0f};
  const int entry = FindOriginChoiceGroup(group.symbol);
  if (group.origin_choice == 0 || entry <= 0) return false;
  if (group.origin_choice == 1) GetOriginShift(entry, shift[0], shift[1], shift[2]);
  return true;
}

// Which origin choice of the group the origin shift `shift` gives: " origin choice 1", " origin
// choice 2", or " another origin" (two shifts that keep the group's operators give one origin).
std::string OriginOfShift(const CifSymbol& group, const OperatorTable& ops, int count,
                          const std::array<float, 3>& shift) {
  for (const int choice : {1, 2}) {
    CifSymbol named = group;
    named.origin_choice = choice;
    std::array<float, 3> at{};
    if (!SymbolOriginShift(named, at)) continue;
    if (ShiftKeepsOperators(ops, count, {shift[0] - at[0], shift[1] - at[1], shift[2] - at[2]})) {
      return " origin choice " + std::to_string(choice);
    }
  }
  return " another origin";
}

// True when the origin the operators give (by `shift`) is the one the symbol's origin choice
// names, or the symbol names none.
bool OriginAgreesWithSymbol(const CifSymbol& group, const OperatorTable& ops, int count,
                            const std::array<float, 3>& shift) {
  std::array<float, 3> named{};
  if (!SymbolOriginShift(group, named)) return true;
  return ShiftKeepsOperators(ops, count, {shift[0] - named[0], shift[1] - named[1], shift[2] - named[2]});
}

// The Hall symbol's operators stand for a list the file does not give: the origin they give
// must be the one the symbol's origin choice names, or the two name different structures and
// the file is refused (false, `group.reason` naming both).
bool HallOriginAgreesWithSymbol(const GroupEvidence& items, const OperatorTable& ops, int count, CifSymbol& group,
                                const std::array<float, 3>& shift) {
  if (OriginAgreesWithSymbol(group, ops, count, shift)) return true;
  const std::string name(group.symbol.Trimmed());
  group.reason = "The Hall symbol '" + ImportTextOnOneLine(items.hall) + "' gives" + OriginOfShift(group, ops, count, shift) +
                 " of space group " + name + ", the Hermann-Mauguin symbol '" + ImportTextOnOneLine(items.symbol) +
                 "' origin choice " + std::to_string(group.origin_choice) +
                 ": the two place the atoms differently, name the origin they are given in";
  return false;
}

// What a Hall symbol beside the Hermann-Mauguin symbol makes of the group (HallSymbolDecides).
constexpr int kHallDoesNotDecide = 0;
constexpr int kHallDecides = 1;
constexpr int kHallRefuses = 2;

// A Hall symbol beside the Hermann-Mauguin symbol that names the same setting decides the
// group and, by its operators, the origin; listed operators that do not belong there are named.
// An origin that is not the one the symbol's origin choice names refuses the file
// (HallOriginAgreesWithSymbol).
int HallSymbolDecides(const GroupEvidence& items, const OperatorTable& ops, int count, CifSymbol& group,
                      std::array<float, 3>& shift) {
  if (!items.has_hall) return kHallDoesNotDecide;
  const HallGroup& hall = HallGroupOf(items);
  std::array<float, 3> hall_shift{};
  if (!hall.found || hall.symbol.Trimmed() != group.symbol.Trimmed() ||
      !MatchCifOperators(hall.operators, ops, count, hall_shift)) {
    return kHallDoesNotDecide;
  }
  if (!HallOriginAgreesWithSymbol(items, ops, count, group, hall_shift)) return kHallRefuses;
  shift = hall_shift;
  const CifOperatorComparison stray = CompareCifOperatorsAtShift(items.operators, ops, count, hall_shift);
  if (!stray.strays.empty()) {
    WriteConsoleLine(" Symmetry operators of the file that do not belong to space group " +
                     std::string(group.symbol.Trimmed()) + ", which its Hermann-Mauguin and Hall symbols name, are "
                     "not used: " + JoinedOperators(stray.strays));
  }
  return kHallDecides;
}

// True when the file's Hermann-Mauguin symbol reads: the symbol names the group, else its Hall
// symbol does.
bool SymbolReads(const GroupEvidence& items) {
  CifSymbol probe;
  return items.has_symbol && NormalizeCifSymbol(items.symbol, probe) == kCifSymbolOk;
}

// What names the group in a note: "the symbol 'P 21/c'", or, without a symbol that reads, "the
// Hall symbol '-P 2ybc'".
std::string GroupNamer(const GroupEvidence& items) {
  return SymbolReads(items) ? "the symbol '" + ImportTextOnOneLine(items.symbol) + "'" : "the Hall symbol '" + ImportTextOnOneLine(items.hall) + "'";
}

// The origin of the named group (operators 1..count of `ops`) that the file's Hall symbol gives
// where it names that group and its operators are the group's: true with `shift`.
bool HallOriginOfNamedGroup(const GroupEvidence& items, const OperatorTable& ops, int count, const CifSymbol& group,
                            std::array<float, 3>& shift) {
  if (!items.has_hall) return false;
  const HallGroup& hall = HallGroupOf(items);
  return hall.found && hall.symbol.Trimmed() == group.symbol.Trimmed() &&
         MatchCifOperators(hall.operators, ops, count, shift);
}

// The group the file's operators form, the library's setting `listed` at the origin
// `listed_shift`, taken as the file's group: 0.
int TakeListedGroup(const SymbolText& listed, const std::array<float, 3>& listed_shift, CifSymbol& group,
                    std::array<float, 3>& shift) {
  group = CifSymbol{};
  group.symbol = listed;
  shift = listed_shift;
  return 0;
}

// A list of operators that forms a group of its own beside the symbols of a larger group, when
// the atoms show a whole cell of the listed group (OnlyTheNamedGroupStacks): the listed group is
// taken (0, `group` and `shift` set), with a note after `head`, or, when the library holds no
// setting of it, the file is refused (1, `group.reason`). -1 when the atoms do not show it.
int TakeListedGroupOfAWholeCell(const GroupEvidence& items, const OperatorTable& ops,
                                int count, const std::array<float, 3>& named_shift, const std::string& head,
                                bool listed_known, const SymbolText& listed_symbol,
                                const std::array<float, 3>& listed_shift, CifSymbol& group,
                                std::array<float, 3>& shift) {
  std::array<float, 7> cell{};
  if (!PeekCell(items, ops, count, cell)) return -1;
  const std::string listed = listed_known ? std::string(listed_symbol.Trimmed()) : std::string("these operators");
  const std::string stacked = OnlyTheNamedGroupStacks(items, cell, ops, count, named_shift, items.operators,
                                                      std::string(group.symbol.Trimmed()), listed);
  if (stacked.empty()) return -1;
  if (!listed_known) {
    group.reason = head + ": " + stacked + ", but the library holds no setting of their group";
    return 1;
  }
  WriteConsoleLine(" " + head + ": " + stacked + "; " + listed + " is taken");
  return TakeListedGroup(listed_symbol, listed_shift, group, shift);
}

// The listed operators form a group of their own, a part of the named group without some of
// its point operations: the named group or the listed one. Atoms that the named group puts on
// one another with more than the full site, and the listed one does not, decide for the listed
// group (a whole cell of it written under the old symbols); else a Hall symbol naming either
// setting decides; else the cell content does, the group under which the atoms give
// _cell_formula_units_Z times _chemical_formula_sum, the other named in a note. Refused (1,
// `group.reason` naming both) when nothing decides.
int DecideBetweenGroups(const GroupEvidence& items, const OperatorTable& ops, int count,
                        CifSymbol& group, std::array<float, 3>& shift) {
  const std::string named(group.symbol.Trimmed());
  const std::string listed_count = std::to_string(items.operators.size());
  SymbolText listed_symbol;
  std::array<float, 3> listed_shift{};
  const bool listed_known = FindSettingOfOperators(items.operators, listed_symbol, &listed_shift);
  const std::string listed = listed_known ? std::string(listed_symbol.Trimmed()) : std::string("their group");
  const std::string head = "The " + listed_count + " symmetry operators of the file form " +
                           (listed_known ? "space group " + listed : "a group of no setting the library holds") +
                           ", part of " + named + " that " + GroupNamer(items) + " names";
  std::array<float, 3> named_shift{};
  std::string origin_why;
  const bool named_origin = PartListOrigin(items.operators, ops, count, group, named_shift, origin_why);
  std::array<float, 3> hall_shift{};
  const bool hall_origin = HallOriginOfNamedGroup(items, ops, count, group, hall_shift);
  const std::array<float, 3> stacking_shift = hall_origin ? hall_shift : named_shift;
  if (hall_origin || named_origin) {
    const int whole_cell = TakeListedGroupOfAWholeCell(items, ops, count, stacking_shift, head, listed_known,
                                                       listed_symbol, listed_shift, group, shift);
    if (whole_cell >= 0) return whole_cell;
  }
  const int hall_decision = HallSymbolDecides(items, ops, count, group, shift);
  if (hall_decision == kHallRefuses) return 1;
  if (hall_decision == kHallDecides) {
    WriteConsoleLine(" The file lists " + listed_count + " of the " + std::to_string(count) +
                     " symmetry operators of space group " + named + ", which its " +
                     (SymbolReads(items) ? "Hermann-Mauguin and Hall symbols name" : "Hall symbol names") +
                     ": the group's operators are taken");
    return 0;
  }
  const GroupOperators listed_group = listed_known ? OperatorsOfSymbol(listed_symbol) : GroupOperators{};
  const OperatorTable& listed_ops = listed_group.ops;
  const int listed_size = listed_group.count;
  if (listed_known && items.has_hall && HallGroupOf(items).found &&
      HallGroupOf(items).symbol.Trimmed() == listed_symbol.Trimmed()) {
    WriteConsoleLine(" " + head + ", and the Hall symbol '" + ImportTextOnOneLine(items.hall) + "' names " + listed + ": " +
                     listed + " is taken");
    return TakeListedGroup(listed_symbol, listed_shift, group, shift);
  }
  CellContent formula;
  std::string told;
  std::string why;
  std::array<float, 7> cell{};
  if (FormulaContent(items, formula, told, why)) {
    if (!PeekCell(items, ops, count, cell)) {
      why = "the cell does not read to weigh the atoms against _cell_formula_units_Z";
    } else {
      const std::vector<GroupChoiceAtom>& atoms = items.atoms;
      const bool listed_fits =
          listed_known && ContentFits(AtomContent(atoms, cell, listed_ops, listed_size, listed_shift), formula);
      const bool named_fits = named_origin && ContentFits(AtomContent(atoms, cell, ops, count, named_shift), formula);
      if (listed_fits != named_fits) {
        const std::string& won = listed_fits ? listed : named;
        const std::string& lost = listed_fits ? named : listed;
        WriteConsoleLine(" " + head + ": the atoms give " + told + " under " + won + ", not under " + lost + "; " +
                         won + " is taken");
        if (listed_fits) return TakeListedGroup(listed_symbol, listed_shift, group, shift);
        shift = named_shift;
        return 0;
      }
      why = std::string("the atoms give ") + told + (listed_fits ? " under both" : " under neither");
      if (!named_origin) why = origin_why + ", and the atoms do not give " + told + " under " + listed;
    }
  }
  group.reason = head + ", and " + why + ": name the group meant by its symbol and operators";
  return 1;
}

// A complete list of the file's operators gives the group and its origin; a Hall symbol beside
// it that names another group or another origin, or that does not read, and an origin choice
// of the symbol that the operators overrule, are named.
void NameWhatTheOperatorsOverrule(const GroupEvidence& items, const OperatorTable& ops, int count,
                                  const CifSymbol& group, const std::array<float, 3>& shift) {
  const std::string name(group.symbol.Trimmed());
  if (items.has_hall) {
    std::vector<std::string> hall_operators;
    std::string reason;
    if (!HallSymbolOperators(ReadableHallSymbol(items.hall), hall_operators, reason)) {
      WriteConsoleLine(" " + reason + ": the symmetry operators of the file give the group");
    } else if (!CifOperatorsAgreeAfterShift(hall_operators, ops, count, shift)) {
      const HallGroup& hall = HallGroupOf(items);
      std::string named = "no setting the library holds";
      if (hall.found && hall.symbol.Trimmed() == group.symbol.Trimmed()) {
        named = "space group " + name + " at another origin";
      } else if (hall.found) {
        named = "space group " + std::string(hall.symbol.Trimmed());
      }
      WriteConsoleLine(" The Hall symbol '" + ImportTextOnOneLine(items.hall) + "' (" + named +
                       ") disagrees with the symmetry operators of the file: they are those of space group " + name +
                       ", which is taken");
    }
  }
  if (!OriginAgreesWithSymbol(group, ops, count, shift)) {
    const bool moved = shift != std::array<float, 3>{0.0f, 0.0f, 0.0f};
    WriteConsoleLine(" The symbol '" + ImportTextOnOneLine(items.symbol) + "' names origin choice " +
                     std::to_string(group.origin_choice) + " of " + name +
                     ", but the symmetry operators of the file are those of" + OriginOfShift(group, ops, count, shift) +
                     ": they overrule its ':" + std::to_string(group.origin_choice) + "'" +
                     (moved ? ", and the atoms are moved by them" : ", and the atoms stay as the file gives them"));
  }
}

// The identity alone, or with centring translations alone, beside the symbols of a group with
// more point operations: a whole group, as a file expanded to every atom of the cell under
// its old symbols lists it, or a list that leaves the group to the symbol. Atoms that the named
// group (at the origin its Hall symbol or else its symbol gives) puts on one another with more
// than the full site, and the listed operators do not, decide for the listed group (refused when
// the library holds no setting of it). Else a Hall symbol decides: the named group's (its origin
// then told by the Hall symbol, as for any list that tells none) or the listed group's; one
// that names a third group refuses the file. Without one, the cell content decides when the
// atoms give _cell_formula_units_Z times _chemical_formula_sum under one group and not the
// other; otherwise the named group is taken with a note that the list is incomplete. 0 with
// `origin_unknown` for the named group, whose origin the caller finds; 0 with `group` and
// `shift` set for the listed one; 1 with `group.reason` when refused.
int DecideForIdentityList(const GroupEvidence& items, const OperatorTable& ops, int count,
                          CifSymbol& group, std::array<float, 3>& shift, bool& origin_unknown) {
  const std::string named(group.symbol.Trimmed());
  SymbolText listed_symbol;
  std::array<float, 3> listed_shift{};
  const bool listed_known = FindSettingOfOperators(items.operators, listed_symbol, &listed_shift);
  const std::string listed = listed_known ? std::string(listed_symbol.Trimmed()) : std::string("their group");
  const std::string forms = listed_known ? "space group " + listed : "a group of no setting the library holds";
  const std::string head =
      (items.operators.size() == 1 ? "The file lists " + ImportTextOnOneLine(items.operators.front()) + " alone, which forms "
                                   : "The file lists the identity and centring translations alone, which form ") +
      forms + ", part of " + named + " that " + GroupNamer(items) + " names";
  const auto take_named = [&](const std::string& note) {
    WriteConsoleLine(note);
    origin_unknown = true;
    return 0;
  };
  const auto take_listed = [&](const std::string& note) {
    WriteConsoleLine(note);
    return TakeListedGroup(listed_symbol, listed_shift, group, shift);
  };
  const std::string incomplete = " The file lists " + std::to_string(items.operators.size()) + " of the " +
                                 std::to_string(count) + " symmetry operators of space group " + named +
                                 ": the list is incomplete, the group's operators are taken";
  std::array<float, 3> named_shift{};
  const bool hall_names_group = HallOriginOfNamedGroup(items, ops, count, group, named_shift);
  if (!hall_names_group) SymbolOriginShift(group, named_shift);  // sets the shift whatever it returns
  int whole_cell = TakeListedGroupOfAWholeCell(items, ops, count, named_shift, head, listed_known, listed_symbol,
                                               listed_shift, group, shift);
  // Nothing names the origin of a group with two: a cell written out in either is a whole cell.
  const int entry = FindOriginChoiceGroup(group.symbol);
  if (whole_cell < 0 && !hall_names_group && group.origin_choice == 0 && entry > 0) {
    std::array<float, 3> first{};
    GetOriginShift(entry, first[0], first[1], first[2]);
    whole_cell = TakeListedGroupOfAWholeCell(items, ops, count, first, head, listed_known, listed_symbol,
                                             listed_shift, group, shift);
  }
  if (whole_cell >= 0) return whole_cell;
  if (items.has_hall && HallGroupOf(items).found) {
    const HallGroup& hall = HallGroupOf(items);
    if (hall_names_group) return take_named(incomplete);
    if (listed_known && hall.symbol.Trimmed() == listed_symbol.Trimmed()) {
      return take_listed(" " + head + ", and the Hall symbol '" + ImportTextOnOneLine(items.hall) + "' names " + listed + ": " +
                         listed + " is taken");
    }
    group.reason = head + ", and the Hall symbol '" + ImportTextOnOneLine(items.hall) + "' names space group " +
                   std::string(hall.symbol.Trimmed()) + ": name the group meant by its symbols and operators";
    return 1;
  }
  CellContent formula;
  std::string told;
  std::string why;
  std::array<float, 7> cell{};
  if (FormulaContent(items, formula, told, why) && PeekCell(items, ops, count, cell)) {
    OperatorTable listed_ops{};
    const int listed_size = CifOperatorTable(items.operators, listed_ops);
    const std::vector<GroupChoiceAtom>& atoms = items.atoms;
    const bool listed_fits = ContentFits(AtomContent(atoms, cell, listed_ops, listed_size, {0.0f, 0.0f, 0.0f}), formula);
    const bool named_fits = ContentFits(AtomContent(atoms, cell, ops, count, named_shift), formula);
    if (listed_fits && !named_fits) {
      if (!listed_known) {
        group.reason = head + ": the atoms give " + told + " under these operators, not under " + named +
                       ", and the library holds no setting of their group";
        return 1;
      }
      return take_listed(" " + head + ": the atoms give " + told + " under " + listed + ", not under " + named + "; " +
                         listed + " is taken");
    }
    if (named_fits && !listed_fits) {
      return take_named(" " + head + ": the atoms give " + told + " under " + named + ", not under " + listed + "; " +
                        named + " is taken");
    }
  }
  return take_named(incomplete);
}

// The file's operators beside its Hermann-Mauguin symbol, when they are not the group's
// operators: a list every operator of which belongs to the group (after an origin shift) gives
// part of it, and the group is taken, with a note, at the origin PartListOrigin finds (a list
// of the identity and centring translations alone says nothing of the origin: the symbol's
// origin choice holds). A list that forms a group of its own without some point operations of
// the named group goes to DecideBetweenGroups. An operator that does not belong is named; the
// group is taken when a Hall symbol beside the symbol names the same setting (its operators
// then fix the origin), else the file is refused (1, `group.reason`). `found` is the file's
// operators compared with the group's (CompareCifOperators).
int CheckPartOfTheGroup(const GroupEvidence& items, const CifOperatorComparison& found,
                        const OperatorTable& ops, int count, CifSymbol& group, std::array<float, 3>& shift,
                        bool& origin_unknown) {
  const std::string name(group.symbol.Trimmed());
  if (found.strays.empty()) {
    const int rotations = CifRotationCount(items.operators);
    if (rotations < LibraryRotationCount(ops, count) && CifOperatorsFormGroup(items.operators)) {
      if (rotations > 1) return DecideBetweenGroups(items, ops, count, group, shift);
      return DecideForIdentityList(items, ops, count, group, shift, origin_unknown);
    }
    WriteConsoleLine(" The file lists " + std::to_string(found.met) + " of the " + std::to_string(count) +
                     " symmetry operators of space group " + name +
                     ": the list is incomplete, the group's operators are taken");
    if (rotations <= 1) {
      origin_unknown = true;
      return 0;
    }
    std::string why;
    if (!PartListOrigin(items.operators, ops, count, group, shift, why)) {
      group.reason = "The file lists " + std::to_string(found.met) + " of the " + std::to_string(count) +
                     " symmetry operators of space group " + name + ", and " + why +
                     ": name the origin choice or list the group's operators";
      return kGroupOperatorsRefused;
    }
    return 0;
  }
  const int hall_decision = HallSymbolDecides(items, ops, count, group, shift);
  if (hall_decision != kHallDoesNotDecide) return hall_decision == kHallDecides ? 0 : kGroupSymbolRefused;
  group.reason =
      "Symmetry operators of the file do not belong to space group " + name + ": " + JoinedOperators(found.strays);
  return kGroupOperatorsRefused;
}

// An R symbol that names no axes is read on hexagonal axes unless the file shows rhombohedral
// ones: its operators (or its Hall symbol's, without a list) are those of rhombohedral axes and
// not of hexagonal ones, or, without either (or with the identity alone, which fits both), its
// cell has a = b = c and alpha = beta = gamma other than 90. Then the group is taken on rhombohedral axes, with a note. `ops` and `count`
// hold the operators of the symbol as read and `found` the file's operators compared with them
// (for a file with operators); on rhombohedral axes all three become those of that setting.
void TakeRhombohedralAxes(const GroupEvidence& items, const std::vector<std::string>& operators,
                          CifSymbol& group, OperatorTable& ops, int& count, CifOperatorComparison& found) {
  CifSymbol rhombohedral;
  OperatorTable rhombohedral_ops{};
  int rhombohedral_count = 0;
  if (!RhombohedralAxesSetting(group, rhombohedral, rhombohedral_ops, rhombohedral_count)) return;
  std::string why;
  CifOperatorComparison on_rhombohedral;
  const bool identity_alone = operators.size() == 1 && CifOperatorsFormGroup(operators);
  if (!operators.empty() && !identity_alone) {
    if (found.strays.empty()) return;
    on_rhombohedral = CompareCifOperators(operators, rhombohedral_ops, rhombohedral_count);
    if (!on_rhombohedral.strays.empty()) return;
    why = items.operators.empty() ? "its Hall symbol '" + ImportTextOnOneLine(items.hall) + "' is on rhombohedral axes"
                                  : "its symmetry operators are on rhombohedral axes";
  } else {
    std::array<float, 7> cell{};
    if (!PeekCell(items, ops, count, cell) || !RhombohedralAxesCell(cell)) return;
    why = "its cell " + ImportCellText(cell) + " is on rhombohedral axes";
    if (!operators.empty()) on_rhombohedral = CompareCifOperators(operators, rhombohedral_ops, rhombohedral_count);
  }
  WriteConsoleLine(" The symbol '" + ImportTextOnOneLine(items.symbol) + "' names no axes, and " + why + ": " +
                   std::string(rhombohedral.symbol.Trimmed()) + " taken");
  group = rhombohedral;
  ops = rhombohedral_ops;
  count = rhombohedral_count;
  found = std::move(on_rhombohedral);
}

// Why a Hall symbol that stands beside a Hermann-Mauguin symbol, for a file without operators,
// is refused: its operators are not those of the symbol's group. The setting it names is given
// when the library holds one.
std::string HallSymbolDisagreement(const GroupEvidence& items, const CifSymbol& group) {
  const HallGroup& hall = HallGroupOf(items);
  std::string text = "The Hall symbol '" + ImportTextOnOneLine(items.hall) + "'";
  if (hall.found) text += " (space group " + std::string(hall.symbol.Trimmed()) + ")";
  return text + " disagrees with the Hermann-Mauguin symbol '" + ImportTextOnOneLine(items.symbol) +
         "': its operators do not belong to space group " + std::string(group.symbol.Trimmed());
}

// Without operators that fix the origin: the shift of origin choice 1 of a group with two (the
// library's origin is the centre of symmetry), or a note that the symbol names neither choice
// and choice 2 is taken. 1 with `group.reason` for origin choice 1 of a centrosymmetric
// setting the origin table does not hold.
int TakeOriginChoice(const GroupEvidence& items, const OperatorTable& ops, int count, CifSymbol& group,
                     std::array<float, 3>& shift) {
  const int entry = FindOriginChoiceGroup(group.symbol);
  if (group.origin_choice == 1) {
    // The library puts the origin at the centre of symmetry (origin choice 2): the atoms of
    // origin choice 1 move there by the origin table's shift. A setting the table does not
    // hold can only be moved by the file's own operators.
    if (entry > 0) {
      GetOriginShift(entry, shift[0], shift[1], shift[2]);
    } else if (HasInversionAtOrigin(ops, count)) {
      group.reason =
          "Origin choice 1 of " + std::string(group.symbol.Trimmed()) + " needs the symmetry operators in the file";
      return 1;
    }
  } else if (group.origin_choice == 0 && entry > 0) {
    const std::string none = " The symbol " + items.symbol + " names no origin choice of the two of " +
                             std::string(group.symbol.Trimmed()) + ", nor do operators or a Hall symbol";
    std::array<float, 7> cell{};
    NameOriginChoiceTaken(none, PeekCell(items, ops, count, cell) &&
                                    WholeOrbitsInOriginChoiceOne(group.symbol, ops, count, cell, items.atoms, shift));
  }
  return 0;
}


}  // namespace

int ChooseSpaceGroup(const GroupEvidence& items, CifSymbol& group, std::array<float, 3>& shift, SymbolText& named) {
  shift = {0.0f, 0.0f, 0.0f};
  group = CifSymbol{};
  named = SymbolText{};
  if (!items.repeated.empty()) {
    WriteConsoleLine(" Symmetry operators that the file lists more than once are read once: " +
                     JoinedOperators(items.repeated));
  }
  if (!items.unread.empty()) {
    // An operator that does not read is one astray: passed over when the symbols decide the
    // group, else it refuses the file.
    std::string name;
    if (!SymbolsNameOneSetting(items, name)) {
      group.reason = "Symmetry operators of the file cannot be read: " + JoinedOperators(items.unread);
      return kGroupOperatorsRefused;
    }
    WriteConsoleLine(" Symmetry operators of the file that cannot be read are not used (its Hermann-Mauguin and "
                     "Hall symbols name space group " + name + "): " + JoinedOperators(items.unread));
  }
  std::vector<std::string> operators = items.operators;
  bool by_symbol = items.has_symbol;
  if (by_symbol && NormalizeCifSymbol(items.symbol, group) != kCifSymbolOk) {
    // A symbol that does not read gives way to a Hall symbol or operators beside it.
    if (!items.has_hall && operators.size() <= 1) return kGroupSymbolRefused;
    WriteConsoleLine(
        " " + group.reason +
        (items.has_hall ? ": the Hall symbol gives the group" : ": the symmetry operators give the group"));
    group = CifSymbol{};
    by_symbol = false;
  }
  if (!by_symbol) {
    if (NameGroupWithoutSymbol(items, group, operators) != 0) {
      return items.has_hall ? kGroupSymbolRefused : kGroupOperatorsRefused;
    }
    if (group.symbol.IsBlank()) return 0;
  } else if (operators.empty()) {
    HallOperatorsBesideSymbol(items, operators);
  }
  GroupOperators table = OperatorsOfSymbol(group.symbol);
  OperatorTable& ops = table.ops;
  int& count = table.count;
  // One search over the origin shifts tells both whether the operators are the group's (the
  // first shift that leaves none astray) and, when not, which stray.
  CifOperatorComparison found;
  if (!operators.empty()) found = CompareCifOperators(operators, ops, count);
  if (by_symbol) TakeRhombohedralAxes(items, operators, group, ops, count, found);
  named = group.symbol;
  if (operators.empty()) return TakeOriginChoice(items, ops, count, group, shift);
  if (count > 0 && static_cast<int>(operators.size()) == count && found.strays.empty()) {
    shift = found.shift;
    // The file's own operators overrule what the symbols say of the group's origin, with a
    // note; a Hall symbol that stands for them must agree with the symbol's origin choice.
    if (!items.operators.empty()) {
      NameWhatTheOperatorsOverrule(items, ops, count, group, shift);
    } else if (by_symbol && !HallOriginAgreesWithSymbol(items, ops, count, group, shift)) {
      return kGroupSymbolRefused;
    }
    return 0;
  }
  // Without a symbol that reads, the Hall symbol names the group: operators of the file that
  // give part of it are held against it as against a symbol's group.
  const bool hall_names = !by_symbol && items.has_hall && found.strays.empty();
  if ((!by_symbol && !hall_names) || items.operators.empty()) {
    group.reason = by_symbol && items.has_hall
                       ? HallSymbolDisagreement(items, group)
                       : "Symmetry operators of the file do not belong to space group " +
                             std::string(group.symbol.Trimmed());
    return items.operators.empty() ? kGroupSymbolRefused : kGroupOperatorsRefused;
  }
  bool origin_unknown = false;
  const int status = CheckPartOfTheGroup(items, found, ops, count, group, shift, origin_unknown);
  if (status != 0 || !origin_unknown) return status;
  // A list of the identity (and centring translations) alone leaves the origin to the Hall
  // symbol, when it reads and gives the group's operators, else to the symbol.
  std::vector<std::string> hall_operators;
  HallOperatorsBesideSymbol(items, hall_operators);
  if (!hall_operators.empty() && MatchCifOperators(hall_operators, ops, count, shift)) {
    return HallOriginAgreesWithSymbol(items, ops, count, group, shift) ? 0 : kGroupSymbolRefused;
  }
  return TakeOriginChoice(items, ops, count, group, shift);
}


namespace {

// The operators of the group of phase slot n.
GroupOperators OperatorsOfSlot(int n) { return OperatorsOfSymbol(g_phase_table.space_group[static_cast<std::size_t>(n)]); }

// A file's atoms read for phase slot n as its group makes them (AtomsAsOneByGroup).
AtomsAsOne AtomsAsOneOfSlot(int n, const ImportAtoms& atoms, bool contacts = false) {
  const GroupOperators group = OperatorsOfSlot(n);
  return AtomsAsOneByGroup(ChoiceAtomsOf(atoms), group.ops, group.count,
                           MakeCellMetric(g_phase_table.cell[static_cast<std::size_t>(n)]), {0.0f, 0.0f, 0.0f}, contacts);
}

}  // namespace

bool OriginChoiceOneOfWholeCell(int n, const ImportAtoms& atoms, std::array<float, 3>& shift) {
  const auto s = static_cast<std::size_t>(n);
  const GroupOperators group = OperatorsOfSlot(n);
  return WholeOrbitsInOriginChoiceOne(g_phase_table.space_group[s], group.ops, group.count, g_phase_table.cell[s],
                                      ChoiceAtomsOf(atoms), shift);
}

void ImportSharesOfFile(int n, ImportAtoms& atoms, const std::vector<bool>& full_site, std::string_view name) {
  const auto s = static_cast<std::size_t>(n);
  const GroupOperators group = OperatorsOfSlot(n);
  if (group.count > 1) {
    const std::vector<GroupChoiceAtom> choice = ChoiceAtomsOf(atoms);
    const CellMetric metric = MakeCellMetric(g_phase_table.cell[s]);
    const AtomsAsOne found = AtomsAsOneByGroup(choice, group.ops, group.count, metric, {0.0f, 0.0f, 0.0f});
    if (WritesOutWholeCell(choice, found, group.ops, group.count, metric) &&
        !SharesFillEverySite(n, atoms, full_site, found.place, found.one_with)) {
      const std::size_t images = atoms.size() - found.kept;
      WriteConsoleLine(" The atoms of the file list every image of their atoms under space group " +
                       std::string(g_phase_table.space_group[s].Trimmed()) + " (" + std::to_string(images) +
                       (images == 1 ? " image" : " images") + "), a whole cell written out: each " +
                       std::string(name) +
                       " is read as the fraction of its site, as P 1 has it, not as the share of the general position");
      ImportSharesToSites(n, atoms, std::vector<bool>(atoms.size(), true), name);
      return;
    }
  }
  ImportSharesToSites(n, atoms, full_site, name);
}

bool KeepEachPlaceOnce(int n, ImportAtoms& atoms) {
  const AtomsAsOne found = AtomsAsOneOfSlot(n, atoms, true);
  const std::size_t size = found.one_with.size();
  const SymbolText symbol = g_phase_table.space_group[static_cast<std::size_t>(n)];
  // By the file's atoms: the atoms kept replace them below.
  std::vector<std::string> labels_of(size);
  std::vector<float> occupancies(size);
  std::vector<std::array<float, 3>> atoms_at(size);
  for (std::size_t r = 0; r < size; ++r) {
    labels_of[r] = ImportTextOnOneLine(atoms[r].label.Str());
    occupancies[r] = atoms[r].params[4];
    atoms_at[r] = {atoms[r].params[1], atoms[r].params[2], atoms[r].params[3]};
  }
  const auto label = [&](std::size_t r) { return labels_of[r]; };
  const auto occupancy = [&](std::size_t r) { return occupancies[r]; };
  const bool taken_out = found.kept < size;
  if (taken_out) {
    std::vector<std::string> images;
    std::vector<std::string> disagree;
    for (std::size_t first = 0; first < size; ++first) {
      if (found.one_with[first] != first) continue;
      std::vector<std::string> labels;
      for (std::size_t r = first + 1; r < size; ++r) {
        if (found.one_with[r] != first) continue;
        labels.push_back(label(r));
        // Occupancies written to four places agree.
        if (std::fabs(occupancy(r) - occupancy(first)) > 5e-5f) {
          disagree.push_back(label(r) + " " + ImportNumberText(occupancy(r), 4) + " and " + label(first) + " " +
                             ImportNumberText(occupancy(first), 4));
        }
      }
      if (!labels.empty()) images.push_back(ImportCutList(labels, ", ") + " of " + label(first));
    }
    ImportAtoms kept_atoms;
    kept_atoms.reserve(found.kept);
    for (std::size_t r = 0; r < size; ++r) {
      if (found.one_with[r] == r) kept_atoms.push_back(atoms[r]);
    }
    const std::size_t kept = kept_atoms.size();
    atoms = std::move(kept_atoms);
    WriteConsoleLine(" Space group " + std::string(symbol.Trimmed()) + " puts " + std::to_string(size - kept) + " of the " +
                     std::to_string(size) + " atoms of the file on atoms of their element before them, as their "
                     "images: each place is kept once, " + std::to_string(kept) +
                     (kept == 1 ? " atom stands" : " atoms stand") + " for the cell; images left out: " + ImportCutList(images, "; ", " atoms with images"));
    if (!disagree.empty()) {
      WriteConsoleLine(" Atoms of one place whose occupancies disagree, the first kept at its own: " +
                       ImportCutList(disagree, "; ", " places"));
    }
  }
  // Atoms too far out for their places to be weighed.
  std::vector<std::string> far;
  for (std::size_t r = 0; r < size; ++r) {
    if (!WithinFarthestCoordinate({0.0f, atoms_at[r][0], atoms_at[r][1], atoms_at[r][2]})) far.push_back(label(r));
  }
  if (!far.empty()) {
    WriteConsoleLine(" Atoms with a coordinate " + ImportNumberText(kFarthestCoordinate) +
                     " cells or more from the origin (or not a number) are weighed against no other atom: " +
                     ImportCutList(far, ", ", " atoms"));
  }
  // Places whose kept atoms, of different elements, sum to more than the full site.
  std::vector<std::string> above;
  for (std::size_t first = 0; first < size; ++first) {
    if (found.place[first] != first || !(found.kept_sum[first] > kFullSite)) continue;
    std::vector<std::string> labels;
    for (std::size_t r = first; r < size; ++r) {
      if (found.place[r] == first && found.one_with[r] == r) labels.push_back(label(r));
    }
    if (labels.size() > 1) {
      above.push_back(ImportCutList(labels, ", ") + " (" + ImportNumberText(found.kept_sum[first], 4) + ")");
    }
  }
  if (!above.empty()) {
    WriteConsoleLine(" Atoms that space group " + std::string(symbol.Trimmed()) +
                     " puts on one place, their occupancies there summing to more than the full site, are kept as the "
                     "file gives them: " + ImportCutList(above, "; ", " places"));
  }
  // Atoms of one element nearer than a contact, each with the earlier kept atom it is near; and
  // a kept atom near an image of itself, with the atoms its place puts in the cell.
  std::vector<std::string> near;
  for (std::size_t r = 0; r < size; ++r) {
    if (found.near[r]) {
      const NearAtom& to = *found.near[r];
      near.push_back(label(r) + " " + ContactDistanceText(to.distance) + " Angstrom from " + label(to.atom) +
                     (found.one_with[r] == r ? "" : ", taken as its image"));
    }
    if (found.near_itself[r]) {
      const std::string in_cell = ImportNumberText(found.in_cell[r] * occupancy(r), 4);
      near.push_back(label(r) + " " + ContactDistanceText(*found.near_itself[r]) +
                     " Angstrom from an image of itself, putting " + in_cell + (in_cell == "1" ? " atom" : " atoms") +
                     " in the cell");
    }
  }
  if (!near.empty()) {
    WriteConsoleLine(" Atoms of one element closer than 0.5 Angstrom (under space group " +
                     std::string(symbol.Trimmed()) + "): " + ImportCutList(near, "; ", " atoms"));
  }
  return taken_out;
}

namespace {

// Files ImportCellFitsGroup refused since the program started: read, but their cell does not fit
// their space group.
int g_cell_misfits = 0;

using Matrix = std::array<std::array<int, 3>, 3>;

int Determinant(const Matrix& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The axis of a proper rotation of order n: the sum of its powers applied to a vector in no
// special direction.
std::array<int, 3> Axis(const Matrix& m, int n) {
  const std::array<int, 3> start{1, 3, 7};
  std::array<int, 3> sum{};
  std::array<int, 3> v = start;
  for (int k = 0; k < n; ++k) {
    for (std::size_t i = 0; i < 3; ++i) sum[i] += v[i];
    std::array<int, 3> next{};
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) next[i] += m[i][j] * v[j];
    }
    v = next;
  }
  return sum;
}

// The rotation part of an operator (the library's 12 numbers, [1..12]), as whole numbers.
Matrix RotationOf(const std::array<float, kOperatorNumbers + 1>& row) {
  Matrix r{};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) r[i][j] = static_cast<int>(std::lround(row[4 * i + j + 1]));
  }
  return r;
}

// The proper rotation of `r`: `r` itself, or -r for an improper one.
Matrix ProperRotation(Matrix r) {
  if (Determinant(r) < 0) {
    for (auto& line : r) {
      for (int& v : line) v = -v;
    }
  }
  return r;
}

// The metric tensor G of `cell` (entries 1 to 6), in double precision.
std::array<std::array<double, 3>, 3> MetricOf(const std::array<double, 7>& cell) {
  constexpr double kDegree = 3.14159265358979323846 / 180.0;
  const double a = cell[1], b = cell[2], c = cell[3];
  const double ca = std::cos(cell[4] * kDegree), cb = std::cos(cell[5] * kDegree), cg = std::cos(cell[6] * kDegree);
  return {{{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}}};
}

using Metric = std::array<std::array<double, 3>, 3>;

// R^T G R: the metric `g` seen through the rotation `r`; a rotation keeps G when it is G.
Metric RotatedMetric(const Matrix& r, const Metric& g) {
  Metric m{};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t l = 0; l < 3; ++l) m[i][j] += r[k][i] * g[k][l] * r[l][j];
      }
    }
  }
  return m;
}

// The axes (0 a, 1 b, 2 c) that rotations 1..count of `ops` tie together: a rotation whose
// column i is plus or minus basis vector j takes axis i onto axis j. With `whole_rotations`
// only rotations each of whose columns is such a vector tie axes (the angle between two axes
// goes to the angle between their images only then). For each axis, the first axis tied to it.
std::array<int, 3> TiedAxes(const OperatorTable& ops, int count, bool whole_rotations) {
  std::array<int, 3> tie{0, 1, 2};
  const auto root = [&tie](int i) {
    while (tie[static_cast<std::size_t>(i)] != i) i = tie[static_cast<std::size_t>(i)];
    return i;
  };
  for (int n = 1; n <= count; ++n) {
    const Matrix r = RotationOf(ops[static_cast<std::size_t>(n)]);
    std::array<int, 3> image{-1, -1, -1};
    for (std::size_t i = 0; i < 3; ++i) {
      int nonzero = 0;
      for (std::size_t j = 0; j < 3; ++j) {
        if (r[j][i] == 0) continue;
        ++nonzero;
        image[i] = static_cast<int>(j);
      }
      if (nonzero != 1) image[i] = -1;
    }
    if (whole_rotations && std::find(image.begin(), image.end(), -1) != image.end()) continue;
    for (int i = 0; i < 3; ++i) {
      const int j = image[static_cast<std::size_t>(i)];
      if (j < 0) continue;
      const int a = root(i), b = root(j);
      tie[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    }
  }
  std::array<int, 3> first{};
  for (int i = 0; i < 3; ++i) first[static_cast<std::size_t>(i)] = root(i);
  return first;
}

// The basis vector (0 a, 1 b, 2 c) an axis runs along; -1 for any other direction.
int AlongBasis(const std::array<int, 3>& axis) {
  int along = -1;
  for (int i = 0; i < 3; ++i) {
    if (axis[static_cast<std::size_t>(i)] == 0) continue;
    if (along >= 0) return -1;
    along = i;
  }
  return along;
}

}  // namespace

std::string ImportCellMisfit(const std::array<float, 7>& cell, const OperatorTable& ops, int count) {
  std::array<double, 7> values{};
  for (std::size_t i = 1; i <= 6; ++i) values[i] = cell[i];
  const std::array<std::array<double, 3>, 3> g = MetricOf(values);
  bool fits = true;
  int twofold = 0, threefold = 0, fourfold = 0, sixfold = 0;
  int two_axis = -1, high_axis = -1;
  bool high_along_basis = true;
  // Each proper rotation counts once: the copies a centring adds, and a rotation and its
  // product with the inversion, are one.
  std::vector<Matrix> counted;
  for (int n = 1; n <= count; ++n) {
    Matrix r = RotationOf(ops[static_cast<std::size_t>(n)]);
    // The metric a rotation keeps: R^T G R = G, to within 2e-3 of the lengths' product (a
    // length to 1 part in 1000, an angle near 90 degrees to about 0.1 degree), what the
    // rounding of the values in real files leaves.
    const Metric m = RotatedMetric(r, g);
    for (std::size_t i = 0; i < 3 && fits; ++i) {
      for (std::size_t j = 0; j < 3 && fits; ++j) {
        fits = std::fabs(m[i][j] - g[i][j]) <= 2e-3 * std::sqrt(g[i][i] * g[j][j]);
      }
    }
    // The crystal system, from the proper rotations: order from the trace.
    r = ProperRotation(r);
    if (std::find(counted.begin(), counted.end(), r) != counted.end()) continue;
    counted.push_back(r);
    const int trace = r[0][0] + r[1][1] + r[2][2];
    const int order = trace == -1 ? 2 : trace == 0 ? 3 : trace == 1 ? 4 : trace == 2 ? 6 : 1;
    if (order == 1) continue;
    const int along = AlongBasis(Axis(r, order));
    if (order == 2) {
      ++twofold;
      two_axis = along;
    } else {
      threefold += order == 3 ? 1 : 0;
      fourfold += order == 4 ? 1 : 0;
      sixfold += order == 6 ? 1 : 0;
      high_axis = along;
      high_along_basis = high_along_basis && along >= 0;
    }
  }
  if (fits || !std::isfinite(g[0][0] + g[1][1] + g[2][2])) return {};
  static constexpr std::array<const char*, 3> kLength{"a", "b", "c"};
  static constexpr std::array<const char*, 3> kAngle{"alpha", "beta", "gamma"};
  const auto others = [](int u) {
    const std::size_t p = u == 0 ? 1 : 0;
    const std::size_t q = u == 2 ? 1 : 2;
    return std::array<std::size_t, 2>{p, q};
  };
  std::string need;
  if (threefold >= 8) {
    need = "a cubic cell needs a = b = c and alpha = beta = gamma = 90";
  } else if (fourfold > 0 && high_axis >= 0) {
    const auto [p, q] = others(high_axis);
    need = std::string("a tetragonal cell needs ") + kLength[p] + " = " + kLength[q] + " and alpha = beta = gamma = 90";
  } else if ((threefold > 0 || sixfold > 0) && high_along_basis && high_axis >= 0) {
    const auto [p, q] = others(high_axis);
    need = std::string("a trigonal or hexagonal cell needs ") + kLength[p] + " = " + kLength[q] + ", " +
           kAngle[p] + " = " + kAngle[q] + " = 90 and " + kAngle[static_cast<std::size_t>(high_axis)] + " = 120";
  } else if (threefold > 0) {
    need = "a trigonal cell on rhombohedral axes needs a = b = c and alpha = beta = gamma";
  } else if (twofold >= 3) {
    need = "an orthorhombic cell needs alpha = beta = gamma = 90";
  } else if (twofold > 0 && two_axis >= 0) {
    // The angles at the unique axis are those not named after it.
    const auto [p, q] = others(two_axis);
    need = std::string("a monoclinic cell with unique axis ") + kLength[static_cast<std::size_t>(two_axis)] +
           " needs " + kAngle[p] + " = " + kAngle[q] + " = 90";
  } else {
    need = "the cell does not keep the group's symmetry";
  }
  return need;
}

namespace {

// The cell that keeps the symmetry of the group whose operators are 1..count of `ops` nearest
// to `cell`: lengths that a rotation of the group takes onto each other (a and b of a
// tetragonal or hexagonal cell, all three of a cubic one) take their mean, and the angles are
// those of the metric averaged over the group's rotations, (1/N) sum R^T G R, which every
// rotation keeps (90 and 120 degrees where the group fixes them). True when each value of
// `cell` lies within 3 of its e.s.d.s (`esd`) of that cell's, 3 e.s.d.s included, a value
// without an e.s.d. within the rounding ImportCellMisfit allows (a length to 1 part in 1000, an
// angle to 0.06 degree), and at least one e.s.d. is given. The values are those the file
// writes, in double precision: a difference of exactly 3 e.s.d.s in the digits is within, so
// the rounding of the digits to binary is allowed for.
bool CellWithinEsdsOfGroup(const std::array<double, 7>& cell, const std::array<double, 7>& esd,
                           const OperatorTable& ops, int count, std::array<float, 7>& constrained) {
  constexpr double kDegree = 3.14159265358979323846 / 180.0;
  bool any_esd = false;
  for (std::size_t i = 1; i <= 6; ++i) any_esd = any_esd || (std::isfinite(esd[i]) && esd[i] > 0.0);
  if (!any_esd || count <= 0) return false;
  const std::array<std::array<double, 3>, 3> g = MetricOf(cell);
  std::array<std::array<double, 3>, 3> mean{};
  for (int n = 1; n <= count; ++n) {
    const Metric m = RotatedMetric(RotationOf(ops[static_cast<std::size_t>(n)]), g);
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) mean[i][j] += m[i][j] / count;
    }
  }
  const double la = std::sqrt(mean[0][0]), lb = std::sqrt(mean[1][1]), lc = std::sqrt(mean[2][2]);
  // The lengths a rotation ties: its column i is plus or minus basis vector j.
  const std::array<int, 3> tied = TiedAxes(ops, count, false);
  std::array<double, 3> lengths{};
  for (std::size_t i = 0; i < 3; ++i) {
    double sum = 0.0;
    int members = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      if (tied[j] != tied[i]) continue;
      sum += cell[j + 1];
      ++members;
    }
    lengths[i] = sum / members;
  }
  const std::array<double, 6> values{lengths[0], lengths[1], lengths[2], std::acos(mean[1][2] / (lb * lc)) / kDegree,
                                     std::acos(mean[0][2] / (la * lc)) / kDegree,
                                     std::acos(mean[0][1] / (la * lb)) / kDegree};
  constrained = {};
  for (std::size_t i = 1; i <= 6; ++i) {
    // Angles of the lattices come out to rounding of 90, 120 or 60 degrees: they are given whole.
    double v = values[i - 1];
    if (i >= 4 && std::fabs(v - std::round(v)) < 1e-6) v = std::round(v);
    if (!std::isfinite(v)) return false;
    constrained[i] = static_cast<float>(v);
    const double off = std::fabs(cell[i] - v);
    const bool with_esd = std::isfinite(esd[i]) && esd[i] > 0.0;
    const double allowed = with_esd ? 3.0 * esd[i] : (i <= 3 ? 1e-3 * v : 0.06);
    // The digits of the file, read into binary, are off by a few units of a double's last
    // place; differences that small do not count against the e.s.d.s.
    const double rounding = 16.0 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(cell[i]), std::fabs(v));
    if (off > allowed + rounding) return false;
  }
  return true;
}

}  // namespace

int ImportCellMisfitCount() { return g_cell_misfits; }

bool ImportCellFitsGroup(int n, const ImportTypedCell* typed) {
  const auto s = static_cast<std::size_t>(n);
  SymbolText symbol = g_phase_table.space_group[s];
  // A symbol the library does not read gives no group to hold the cell against (and the
  // library would say so on the console, as the phase editor will).
  if (ImportSymbolRefused(symbol)) return true;
  const GroupOperators group = OperatorsOfSymbol(symbol);
  const OperatorTable& ops = group.ops;
  const int count = group.count;
  const std::string need = ImportCellMisfit(g_phase_table.cell[s], ops, count);
  if (need.empty()) return true;
  // The symbol as the slot holds it, without the blanks before it.
  std::string written(g_phase_table.space_group[s].Trimmed());
  written.erase(0, written.find_first_not_of(' '));
  ImportTypedCell values;
  if (typed != nullptr) {
    values = *typed;
  } else {
    for (std::size_t i = 1; i <= 6; ++i) {
      values.cell[i] = g_phase_table.cell[s][i];
      values.esd[i] = g_phase_table.cell_esd[s][i];
    }
  }
  std::array<float, 7> constrained{};
  if (CellWithinEsdsOfGroup(values.cell, values.esd, ops, count, constrained)) {
    WriteConsoleLine(" The cell " + ImportCellText(g_phase_table.cell[s]) + " does not keep the symmetry of space group " +
                     written + " (" + need + "), but each value lies within 3 e.s.d.s of it: the cell " +
                     ImportCellText(constrained) + " is taken");
    for (std::size_t i = 1; i <= 6; ++i) g_phase_table.cell[s][i] = constrained[i];
    return true;
  }
  WriteConsoleLine(" The cell " + ImportCellText(g_phase_table.cell[s]) + " does not fit space group " + written +
                   " (" + need + "): the file is not imported");
  ++g_cell_misfits;
  return false;
}

bool ImportGroupAngles(std::array<float, 7>& cell, const std::array<bool, 7>& given, const OperatorTable& ops,
                       int count) {
  // Angle k (alpha 0, beta 1, gamma 2) lies between the two axes other than axis k. A rotation
  // whose columns are each plus or minus a basis vector takes the angle between axes p and q
  // to the angle between their images: the two are tied.
  const std::array<int, 3> tied = TiedAxes(ops, count, true);
  int hexagonal_axis = -1;
  for (int n = 1; n <= count && hexagonal_axis < 0; ++n) {
    const Matrix r = ProperRotation(RotationOf(ops[static_cast<std::size_t>(n)]));
    const int trace = r[0][0] + r[1][1] + r[2][2];
    const int order = trace == 0 ? 3 : trace == 2 ? 6 : 0;
    if (order > 0) hexagonal_axis = AlongBasis(Axis(r, order));
  }
  bool other_than_90 = false;
  for (int k = 0; k < 3; ++k) {
    const std::size_t at = static_cast<std::size_t>(k) + 4;
    if (given[at]) continue;
    float value = k == hexagonal_axis ? 120.0f : 90.0f;
    for (int j = 0; j < 3 && k != hexagonal_axis; ++j) {
      if (given[static_cast<std::size_t>(j) + 4] && tied[static_cast<std::size_t>(j)] == tied[static_cast<std::size_t>(k)]) {
        value = cell[static_cast<std::size_t>(j) + 4];
        break;
      }
    }
    cell[at] = value;
    other_than_90 = other_than_90 || value != 90.0f;
  }
  return other_than_90;
}

namespace {

// The rank of `rows` (each of six numbers), by elimination with the largest pivot; a value
// within 1e-9 of the largest in magnitude counts as 0 (the rows are sums of integers).
int RankOfRows(std::vector<std::array<double, 6>> rows) {
  double largest = 0.0;
  for (const auto& row : rows) {
    for (const double v : row) largest = std::max(largest, std::fabs(v));
  }
  const double zero = 1e-9 * std::max(largest, 1.0);
  int rank = 0;
  for (std::size_t column = 0; column < 6 && rank < static_cast<int>(rows.size()); ++column) {
    const auto r = static_cast<std::size_t>(rank);
    std::size_t pivot = r;
    for (std::size_t i = r + 1; i < rows.size(); ++i) {
      if (std::fabs(rows[i][column]) > std::fabs(rows[pivot][column])) pivot = i;
    }
    if (std::fabs(rows[pivot][column]) <= zero) continue;
    std::swap(rows[r], rows[pivot]);
    for (std::size_t i = r + 1; i < rows.size(); ++i) {
      const double factor = rows[i][column] / rows[r][column];
      for (std::size_t j = column; j < 6; ++j) rows[i][j] -= factor * rows[r][j];
    }
    ++rank;
  }
  return rank;
}

}  // namespace

std::array<bool, 7> ImportAnglesLeftFree(const std::array<bool, 7>& given, const OperatorTable& ops, int count) {
  // A metric as six entries: g11, g22, g33, then g23, g13 and g12, which hold the cosines of
  // alpha, beta and gamma.
  static constexpr std::array<std::array<std::size_t, 2>, 6> kEntry{{{0, 0}, {1, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}};
  // The metrics the rotations keep are spanned by kept[m], the sum over the rotations R of
  // R^T E R for E the metric of entry m alone; without operators every metric is kept.
  std::array<std::array<double, 6>, 6> kept{};
  for (std::size_t m = 0; m < 6; ++m) {
    if (count <= 0) kept[m][m] = 1.0;
    Metric unit{};
    unit[kEntry[m][0]][kEntry[m][1]] = 1.0;
    unit[kEntry[m][1]][kEntry[m][0]] = 1.0;
    for (int n = 1; n <= count; ++n) {
      const Metric rotated = RotatedMetric(RotationOf(ops[static_cast<std::size_t>(n)]), unit);
      for (std::size_t e = 0; e < 6; ++e) kept[m][e] += rotated[kEntry[e][0]][kEntry[e][1]];
    }
  }
  // Entry e over the metrics kept: a combination of the entries known (the lengths and the
  // angles given) exactly when it adds nothing to their rank.
  const auto entry_row = [&kept](std::size_t e) {
    std::array<double, 6> row{};
    for (std::size_t m = 0; m < 6; ++m) row[m] = kept[m][e];
    return row;
  };
  std::vector<std::array<double, 6>> known;
  for (std::size_t e = 0; e < 6; ++e) {
    if (e < 3 || given[e + 1]) known.push_back(entry_row(e));
  }
  const int known_rank = RankOfRows(known);
  std::array<bool, 7> free{};
  for (std::size_t e = 3; e < 6; ++e) {
    if (given[e + 1]) continue;
    std::vector<std::array<double, 6>> with = known;
    with.push_back(entry_row(e));
    free[e + 1] = RankOfRows(with) > known_rank;
  }
  return free;
}

}  // namespace torval
