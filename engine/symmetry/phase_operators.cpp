/*
 * Expands a test point through the phase's generators, decodes the resulting positions into
 * operators and stores them once they prove to form a group. BuildPhaseOperators seeds position 1
 * of g_position_generation_work, GenerateEquivalentPositions expands it in g_engine_orbit, and the
 * judge decides what an image landing on the test point means. The judge reads rotation codes, so
 * PrepareReflectionSymmetry must have run for the same generators. A coincidence that involves a
 * mixed operation can move the test point to an equivalent position of more regular form and start
 * the expansion again.
 */
#include "engine/symmetry/phase_operators.h"

#include <cmath>
#include <string>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/state.h"
#include "records/fixed_layout.h"
#include "spacegroup/operator_generation.h"

namespace torval {
namespace {

// Judges an image that falls back onto the test point by the rotation code of its operation.
class EngineCoincidenceJudge final : public OrbitObserver {
 public:
  explicit EngineCoincidenceJudge(const GeneratorList& generators) : generators_(generators) {}

  bool retry() const { return retry_; }

  // Clearing the flag here lets each generator halve site_fraction once, however many of its
  // images coincide.
  void GeneratorStarts(int /*slot*/) override { halved_ = false; }

  // Sorts the coincidence by the image's rotation code. Codes below 0x2000 are plain sign and swap
  // operations and go to Judge; 0x2000 and multiples of 0x4000 carry no sign or swap bits and
  // divide the site fraction by 3; the remaining codes mix both kinds and request a retry.
  CoincidenceVerdict Coincides(int slot, int index) override {
    PositionGenerationWork& pg = g_position_generation_work;
    const int r = pg.rotation_codes[static_cast<std::size_t>(index)];
    if (r < 0x2000) return Judge(r);
    if (r == 0x2000 || r % 0x4000 == 0) {
      pg.site_fraction /= 3.0f;
      return CoincidenceVerdict::kAccept;
    }
    retry_ = true;
    if (((r - generators_[static_cast<std::size_t>(slot)]) & 0x133) == 0) return Judge(r);
    return CoincidenceVerdict::kAccept;
  }

 private:
  // The code holds the x selector in bits 0 and 1, the y selector in bits 4 and 5 and the z sign
  // in bit 8; an odd selector takes the other coordinate. 0x022 (-x, -y, z) is accepted, while
  // 0x001 would take both x and y from the old y and fails.
  CoincidenceVerdict Judge(int r) {
    if (!halved_) {
      g_position_generation_work.site_fraction /= 2.0f;
      halved_ = true;
    }
    const int x_selector = r % 4;
    const int y_selector = (r / 16) % 4;
    const int z_sign = (r / 256) % 2;
    // Wrong: the new x and y come from the same old coordinate, or the operation is the identity.
    const bool wrong = (x_selector % 2) != (y_selector % 2) || (x_selector == 0 && y_selector == 0 && z_sign == 0);
    if (!wrong) return CoincidenceVerdict::kAccept;
    static const Layout layout("' SYMMETRY OPERATOR ',I10,' IS WRONG'");
    WriteListingLine(FormatFields(layout, {r}));
    WriteConsoleLine("Wrong symmetry operator");
    return CoincidenceVerdict::kFail;
  }

  // Held by reference: the list must outlive the judge.
  const GeneratorList& generators_;
  bool halved_ = false;
  // Not reset within the object, so each expansion pass needs a new judge.
  bool retry_ = false;
};

// Shared working orbit, indexed from 1 with the test point in slot 1. GenerateEquivalentPositions
// fills it, the move helpers overwrite slot 1, and BuildPhaseOperators decodes what the last pass
// left.
OrbitPoints g_engine_orbit;

void WriteMoveLine(float ox, float oy, float oz, float nx, float ny, float nz) {
  static const Layout layout("' THE ATOM AT ',3F8.5,' WAS PUT AT',3F8.5");
  WriteListingLine(FormatFieldsWhole(layout, {ox, oy, oz, nx, ny, nz}));
}

// Moves the test point to position i (> 1) and says so.
void MoveTestPoint(int i) {
  OrbitPoints& o = g_engine_orbit;
  const auto s = static_cast<std::size_t>(i);
  WriteMoveLine(o.x[1], o.y[1], o.z[1], o.x[s], o.y[s], o.z[s]);
  o.x[1] = o.x[s];
  o.y[1] = o.y[s];
  o.z[1] = o.z[s];
}

// Retry step 9: onto a position with x = y = z. True when the test point was moved.
bool MoveOntoDiagonal() {
  OrbitPoints& o = g_engine_orbit;
  // A point already on the diagonal reports no move, which ends the passes in the caller.
  if (std::fabs(o.x[1] - o.y[1]) + std::fabs(o.x[1] - o.z[1]) <= 0.0002f) return false;
  for (int i = 2; i <= o.count; ++i) {
    const auto s = static_cast<std::size_t>(i);
    if (std::fabs(o.x[s] - o.y[s]) + std::fabs(o.x[s] - o.z[s]) <= 0.0002f) {
      MoveTestPoint(i);
      return true;
    }
  }
  return false;
}

// The generators the expansion applies: the first eight at most.
GeneratorList AppliedGenerators() {
  // Zero-filled, so the list ends on a 0 even when the loop stops early.
  GeneratorList g{};
  for (int i = 1; i <= kMaxGenerators; ++i) {
    g[static_cast<std::size_t>(i)] = g_current_phase_symmetry.generators[static_cast<std::size_t>(i)];
    if (g[static_cast<std::size_t>(i)] == 0) break;
  }
  return g;
}

}  // namespace

// Repeats the expansion until the judge asks for no retry or no better test point is found, then
// copies the last orbit back to g_position_generation_work. On failure it returns before that
// copy, leaving the positions there as they were.
void GenerateEquivalentPositions(int& status) {
  status = 0;
  PositionGenerationWork& pg = g_position_generation_work;
  OrbitPoints& o = g_engine_orbit;
  const GeneratorList generators = AppliedGenerators();
  o.x[1] = pg.x[1];
  o.y[1] = pg.y[1];
  o.z[1] = pg.z[1];
  int attempts = 0;
  // Each pass either ends the expansion or moves the test point; the attempt counter and the
  // diagonal move bound the passes, and the cap below makes that explicit.
  for (int pass = 0; pass < 8; ++pass) {
    // The judge divides this value during the pass, so a restart has to begin from 1 again.
    pg.site_fraction = 1.0f;
    EngineCoincidenceJudge judge(generators);
    const int result = BuildOrbit(o, generators, CellBoundary::kAtOrAboveLimit, judge);
    if (result == kGenerationRefusedImage) {
      status = 1;
      return;
    }
    if (result == kGenerationTooManyPoints) {
      WriteListingLine(" SPACE GROUP HAS MORE THAN 192 OPERATIONS");
      WriteConsoleLine("Wrong symmetry operator");
      status = 1;
      return;
    }
    bool again = false;
    if (judge.retry()) {
      bool to_diagonal = false;
      // Two attempts have been used by now; the diagonal is the last resort, and without a move
      // the current orbit stands.
      if (attempts > 1) {
        static const Layout abandon("' THERE ARE UNRESOLVABLE PROBLEMS WITH THE',' POSITION SET',3F8.5,/,"
                                    "' ATTEMPTS TO DEFINE THE TRUE SITE SYMMETRY',' WERE ABANDONED.'");
        const std::string text = FormatFieldsWhole(abandon, {o.x[1], o.y[1], o.z[1]});
        const std::size_t nl = text.find('\n');
        WriteListingLine(text.substr(0, nl));
        WriteListingLine(text.substr(nl + 1));
        to_diagonal = true;
      } else {
        ++attempts;
        bool cubic = false;
        for (int i = 1; i <= kMaxGenerators && generators[static_cast<std::size_t>(i)] != 0; ++i) {
          cubic = cubic || generators[static_cast<std::size_t>(i)] == 0x4000;
        }
        if (cubic) {
          // With the diagonal threefold among the generators, cycling the coordinates gives an
          // equivalent point. 0.1, 0.2, 0.2 becomes 0.2, 0.2, 0.1, which has x = y; a point that
          // already has x = y tries the diagonal instead.
          if (std::fabs(o.x[1] - o.y[1]) < 0.0001f) {
            to_diagonal = true;
          } else {
            WriteMoveLine(o.x[1], o.y[1], o.z[1], o.y[1], o.z[1], o.x[1]);
            const float x1 = o.x[1];
            o.x[1] = o.y[1];
            o.y[1] = o.z[1];
            o.z[1] = x1;
            again = true;
          }
        } else {
          int found = 0;
          for (int i = 1; i <= o.count && found == 0; ++i) {
            const auto s = static_cast<std::size_t>(i);
            // Inside the cell, x, -x reads as x, 1 - x, so 0.3, 0.7 qualifies because its sum is
            // 1.
            if (std::fabs(o.x[s] - o.y[s]) <= 0.0001f || std::fabs(o.x[s] + o.y[s] - 1.0f) <= 0.0002f) found = i;
          }
          if (found == 0) {
            static const Layout none("' NO X,X,Z OR X,-X,Z SET WAS FOUND FOR',4F8.5");
            WriteListingLine(FormatFieldsWhole(none, {o.x[1], o.y[1], o.z[1], pg.site_fraction}));
          } else if (found == 1) {
            to_diagonal = true;
          } else {
            MoveTestPoint(found);
            again = true;
          }
        }
      }
      if (to_diagonal) again = MoveOntoDiagonal();
    }
    if (!again) break;
  }
  // Slot count + 1 is the first free one, as positions are numbered from 1.
  pg.next_position = o.count + 1;
  for (int i = 1; i <= o.count; ++i) {
    const auto s = static_cast<std::size_t>(i);
    pg.x[s] = o.x[s];
    pg.y[s] = o.y[s];
    pg.z[s] = o.z[s];
  }
}

// The phase number is checked first because it indexes the operator tables, and those tables are
// written after the expansion and the group test have both passed.
void BuildPhaseOperators(int phase, int& status) {
  status = 0;
  PositionGenerationWork& pg = g_position_generation_work;
  if (phase < 1 || phase > kMaxPhases) {
    status = 1;
    return;
  }
  pg.x[1] = kTestPointX;
  pg.y[1] = kTestPointY;
  pg.z[1] = kTestPointZ;
  GenerateEquivalentPositions(status);
  if (status != 0) {
    status = 1;
    return;
  }
  static OperatorTable table;
  const int n = DecodeOrbit(g_engine_orbit, table);
  if (!OperatorsFormGroup(table, n)) {
    WriteListingLine(" THE SYMMETRY OPERATORS DO NOT FORM A GROUP");
    WriteConsoleLine("Wrong symmetry operator");
    status = 1;
    return;
  }
  // Replaces the count that PrepareReflectionSymmetry derived from the codes by the number of
  // operators decoded.
  g_current_phase_symmetry.operator_count = n;
  PhaseOperators& po = g_phase_operators;
  for (int j = 1; j <= n; ++j) po.operator_[phase][j] = table[static_cast<std::size_t>(j)];
  po.operator_count[phase] = n;
  // acentric is 0 when the rotation codes include the inversion, and the factor is then 2.
  po.centric_factor[phase] = g_current_phase_symmetry.acentric == 0 ? 2 : 1;
}

}  // namespace torval
