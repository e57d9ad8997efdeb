// Where a project's reflections lie, found by the run's own routines outside a run: the points
// placed, every phase's reflections generated and assigned to the points, as the input reader
// does it, with the engine's state kept as it was.
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/model/absorption.h"
#include "engine/model/peak_assignment.h"
#include "engine/model/reflection_generation.h"
#include "engine/run/input_reader.h"
#include "engine/run/input_refusals.h"
#include "engine/run/kept_records.h"
#include "engine/run/input_sections.h"
#include "engine/run/phase_sections.h"
#include "engine/state.h"
#include "engine/symmetry/space_group_setup.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/rawdata/calibration.h"
#include "records/record_lines.h"
#include "records/record_table.h"
#include "records/record_values.h"
#include "records/text_utils.h"

namespace torval {
namespace {

// One of the engine's shared values, copied aside while it lives and put back when it goes; it
// starts from its empty value, as at the start of a run. Held on the heap: some are large.
class KeptValueBase {
 public:
  virtual ~KeptValueBase() = default;
};
template <typename T>
class KeptValue final : public KeptValueBase {
 public:
  explicit KeptValue(T& value) : value_(value), kept_(std::make_unique<T>(value)) { value_ = *std::make_unique<T>(); }
  ~KeptValue() override { value_ = *kept_; }
  KeptValue(const KeptValue&) = delete;
  KeptValue& operator=(const KeptValue&) = delete;

 private:
  T& value_;
  std::unique_ptr<T> kept_;
};

// The engine's state that placing the points and generating and assigning the reflections set
// (VisitReflectionSetupState), each instance kept while this lives.
class KeptEngineState {
 public:
  KeptEngineState() {
    VisitReflectionSetupState([this](auto& instance) {
      kept_.push_back(std::make_unique<KeptValue<std::remove_reference_t<decltype(instance)>>>(instance));
    });
  }
  ~KeptEngineState() {
    while (!kept_.empty()) kept_.pop_back();
  }
  KeptEngineState(const KeptEngineState&) = delete;
  KeptEngineState& operator=(const KeptEngineState&) = delete;

 private:
  std::vector<std::unique_ptr<KeptValueBase>> kept_;
};

// Everything a read of a whole project as a run reads it sets: the engine's state
// (VisitRunState), each instance kept while this lives from its empty value, and the loaded
// records.
class KeptRunState {
 public:
  KeptRunState() {
    VisitRunState([this](auto& instance) {
      kept_.push_back(std::make_unique<KeptValue<std::remove_reference_t<decltype(instance)>>>(instance));
    });
  }
  ~KeptRunState() {
    while (!kept_.empty()) kept_.pop_back();
  }
  KeptRunState(const KeptRunState&) = delete;
  KeptRunState& operator=(const KeptRunState&) = delete;

 private:
  KeptLoadedRecords loaded_;
  std::vector<std::unique_ptr<KeptValueBase>> kept_;
};

// The input file that the first record of `keyword` names, placed in `folder`, as the run's
// file names take it; false when it names none or one a run refuses.
bool PlacedInputName(std::string_view keyword, std::string_view folder, PathText& name) {
  RecordFileName read;
  FoundRecord found;
  name.Clear();
  if (!FindRecordFileName(keyword, read, found) || read.too_long || read.name.empty()) return false;
  return name.Assign(read.name) && PrefixDirectory(name, folder) == 1;
}

// Puts phase `phase`'s records into the phase slots as ReadPhaseHeader and
// ReadPhaseProfileRecords take them.
void PutPhaseRecords(const PhaseReachRecords& records, int phase) {
  const auto p = static_cast<std::size_t>(phase);
  auto& po = g_pattern_setup.pref_orientation[p];
  auto& aniso = g_pattern_setup.halfwidth_aniso[p];
  const auto& d = records.directions;
  po = {0.0f, d[1], d[2], d[3], d[7], d[8], d[9]};
  aniso = {0.0f, d[4], d[5], d[6]};
  TakeMissingDirections(phase);

  auto& v = g_refinable_parameters.phase_value[p];
  const bool split = g_engine_controls.profile_code == 6;
  const auto& w = records.widths;
  v[kPhaseU] = w[1];
  v[kPhaseV] = w[2];
  v[kPhaseW] = w[3];
  v[kPhaseURight] = split ? w[4] : 0.0f;
  v[kPhaseVRight] = split ? w[5] : 0.0f;
  v[kPhaseWRight] = split ? w[6] : 0.0f;
  v[kPhaseStrain] = records.strain;
  v[kPhaseSize] = records.size;
  const auto& c = records.cell;
  v[kPhaseG11] = c[1];
  v[kPhaseG22] = c[2];
  v[kPhaseG33] = c[3];
  v[kPhaseG23] = c[4];
  v[kPhaseG13] = c[5];
  v[kPhaseG12] = c[6];
  const auto& s = records.shape;
  v[kPhaseEta0] = s[1];
  v[kPhaseEta1] = s[2];
  v[kPhaseEta2] = s[3];
  v[kPhaseEta0Right] = split ? s[4] : 0.0f;
  v[kPhaseEta1Right] = split ? s[5] : 0.0f;
  v[kPhaseEta2Right] = split ? s[6] : 0.0f;
}

// The records of a project file's lines before its end line, read as a run reads them without
// taking any: the `rank`-th (0..) record of a keyword is the one a run reads the rank-th time it
// asks for it.
class FileRecords {
 public:
  explicit FileRecords(std::string_view bytes) {
    RecordFileLines lines(bytes);
    RecordFileLine line;
    while (lines.Next(line) && !line.IsEnd()) {
      if (line.IsRecord()) records_.push_back(line);
    }
  }

  // Reads the `rank`-th record of `keyword` by `layout`; false when it does not read, or gives
  // other numbers than those typed (NumbersNotAsTyped), as a run refuses it. `found` tells
  // whether it stands.
  bool Read(std::string_view keyword, int rank, std::string_view layout, std::initializer_list<FieldTarget> targets,
            bool& found) const {
    const RecordFileLine* line = Find(keyword, rank);
    found = line != nullptr;
    if (line == nullptr) return true;
    RecordLine text;
    DataOf(*line, text);
    const Layout parsed(layout);
    return ReadFields(text.View(), parsed, targets) &&
           NumbersNotAsTyped(CutBetweenCharacters(line->text, kRecordWidth), text.View(), parsed, targets.size()).empty();
  }

  // The file name that the first record of `keyword` gives, as a run reads it; empty when there
  // is none, and false when it is too long for a run.
  bool FileName(std::string_view keyword, std::string& name) const {
    name.clear();
    const RecordFileLine* line = Find(keyword, 0);
    if (line == nullptr) return true;
    RecordLine text;
    DataOf(*line, text);
    const RecordFileName read = ReadRecordFileName(line->text, text.View());
    name = read.name;
    return !read.too_long;
  }

 private:
  const RecordFileLine* Find(std::string_view keyword, int rank) const {
    const std::array<char, 4> key = UpperKeywordOf(keyword);
    for (const RecordFileLine& line : records_) {
      if (line.keyword == key && rank-- == 0) return &line;
    }
    return nullptr;
  }
  static void DataOf(const RecordFileLine& line, RecordLine& text) {
    RecordLine record;
    AssignRecordCut(record, line.text);
    RecordTextOf(record, text);
  }

  std::vector<RecordFileLine> records_;
};

// A console line with each run of blanks made one, as a message quotes it.
std::string OneBlankBetweenWords(std::string_view line) {
  std::string out;
  for (const char c : line) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

ReflectionReachRecords ReflectionReachOfFile(std::string_view bytes, int phase_count) {
  const FileRecords file(bytes);
  ReflectionReachRecords r;
  bool found = false;
  int phases = 1;
  int regions = 0;
  int unused = 0;
  bool read = file.Read("JOBT", 0, kJobLayout,
                        {&r.job_code, &r.profile_code, &phases, &unused, &regions, &unused, &unused, &r.point_step}, found) &&
              found;
  read = file.FileName("PWDT", r.data_file) && read;
  float factor = 0.0f;
  if (!file.Read("FRMT", 0, kFormatLayout, {&r.data_format, &factor}, found) || !found) r.data_format = 1;
  read = file.Read("ZETT", 0, kSixRealsLayout, {&r.zero, &r.displacement}, found) && read;
  read = file.Read("CWAV", 0, kOneRealLayout, {&r.wavelength_codeword}, found) && read;
  read = file.Read("WAVE", 0, kOneRealLayout, {&r.wave}, found) && read;
  read = file.Read("ELAM", 0, kWavelengthsLayout, {&r.elam[1], &r.elam[2], &r.elam[3]}, found) && read;
  auto& i = r.instrument;
  read = file.Read("RLIM", 0, kInstrumentLayout, {&i[1], &i[2], &i[3], &i[4], &i[5], &i[6], &i[7], &i[8]}, found) && read;
  int cycles = 0;
  std::array<float, 5 + 1> relaxation{};
  auto& range = r.range;
  read = file.Read("RELX", 0, kRefinementLayout,
                   {&cycles, &relaxation[1], &relaxation[2], &relaxation[3], &relaxation[4], &relaxation[5], &range[1],
                    &range[2], &range[3]},
                   found) &&
         read && found;
  read = file.Read("ICLT", 0, kCalibrationLayout, {&r.calibration_kind}, found) && read;
  if (r.calibration_kind > 0) {
    auto& c = r.poly;
    read = file.Read("POLY", 0, kPolynomialLayout, {&c[1], &c[2], &c[3], &c[4], &c[5]}, found) && read;
    read = file.Read("POLY", 1, kPolynomialLayout, {&c[6], &c[7], &c[8], &c[9], &c[10]}, found) && read;
  }
  for (int k = 0; k < std::clamp(regions, 0, kMaxExcludedRegions); ++k) {
    auto& [from, to] = r.regions.emplace_back();
    read = file.Read("EXRG", k, kRegionLayout, {&from, &to}, found) && read && found;
  }
  if (phase_count > 0) phases = phase_count;
  for (int p = 0; p < std::clamp(phases, 1, kMaxPhases); ++p) {
    PhaseReachRecords& phase = r.phases.emplace_back();
    int atoms = 0;
    auto& d = phase.directions;
    read = file.Read("PHNA", p, kPhaseCountsLayout, {&atoms, &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &d[9]},
                     found) &&
           read && found;
    read = file.Read("SPGR", p, kSymbolLayout, {&phase.symbol}, found) && read && found;
    auto& c = phase.cell;
    read = file.Read("CELL", p, kSixRealsLayout, {&c[1], &c[2], &c[3], &c[4], &c[5], &c[6]}, found) && read && found;
    auto& w = phase.widths;
    read = file.Read("HWTH", p, kSixRealsLayout, {&w[1], &w[2], &w[3], &w[4], &w[5], &w[6]}, found) && read;
    if (!found) phase.widths = PhaseReachRecords{}.widths;
    read = file.Read("STSZ", p, kSixRealsLayout, {&phase.strain, &phase.size}, found) && read;
    if (!found) phase.strain = phase.size = 0.0f;
    auto& s = phase.shape;
    read = file.Read("PKSH", p, kSixRealsLayout, {&s[1], &s[2], &s[3], &s[4], &s[5], &s[6]}, found) && read;
    if (!found) phase.shape = PhaseReachRecords{}.shape;
  }
  r.read = read;
  return r;
}

bool ReadRangePoints(const ReflectionReachRecords& records, std::string_view folder, RawPattern& points) {
  const int job = records.job_code;
  const bool data_job = job == 0 || job == 1 || job == 4 || job == 5;
  const auto& range = records.range;
  if (!records.read || records.calibration_kind < 0) return false;
  CalibrationCoefficients poly = records.poly;
  int poly_count = 0;
  for (int i = 1; i <= kMaxCalibrationCoefficients; ++i) {
    if (poly[static_cast<std::size_t>(i)] != 0.0) poly_count = i;
  }
  if (records.calibration_kind > 0 && poly_count == 0) return false;
  const QuietConsole quiet;
  float start = range[1];
  float step = range[2];
  points.point_count = 0;
  if (data_job) {
    RawDataFiles files;
    if (records.data_file.empty() || !files.data.Assign(records.data_file) || PrefixDirectory(files.data, folder) != 1) {
      return false;
    }
    int weighting = 0;
    ReadRawData(files, points, weighting, records.data_format, 1.0f, 0.0f, start, step);
  } else {
    if (!CalculatedGridHolds(range[1], range[2], range[3])) return false;
    points.point_count = CalculatedGridPoints(range[1], range[2], range[3]);
  }
  if (points.point_count < 1) return false;
  float low = range[1];
  float high = range[3];
  RangeOnPattern cut;
  return CutPatternToRange(points, poly, poly_count, records.calibration_kind, records.data_format, data_job ? 0 : 1,
                           data_job, start, step, low, high, cut) == 0;
}

ReflectionTrial FindReflectionReach(const ReflectionReachRecords& records, const RawPattern& pattern) {
  const int phases = static_cast<int>(records.phases.size());
  const int regions = static_cast<int>(records.regions.size());
  if (!records.read || phases < 1 || phases > kMaxPhases || regions > kMaxExcludedRegions ||
      pattern.point_count < 1 || pattern.point_count > kMaxPoints) {
    return {};
  }
  const KeptEngineState kept;
  const QuietConsole quiet;
  const ConsoleRecorder recorder;
  const ListingSilence silence;
  // The run's line of a stop: the first the step that stopped wrote.
  std::size_t written = 0;
  const auto stop = [&](ReflectionStop kind, int phase) {
    ReflectionTrial trial;
    trial.stop = kind;
    trial.phase = phase;
    const std::vector<std::string> lines = recorder.Lines();
    if (written < lines.size()) trial.run_line = OneBlankBetweenWords(lines[written]);
    return trial;
  };

  // JOBT, the wavelengths, RLIM, ZETT and EXRG as the header and the sections before the
  // pattern take them.
  EngineControls& ec = g_engine_controls;
  int job = records.job_code + 1;
  if (job > 4) job -= 2;
  ec.JOBTYP = job;
  ec.profile_code = records.profile_code;
  ec.phase_count = phases;
  if (records.wavelength_codeword != 0.0f) {
    ec.wavelength[1] = ec.wavelength[2] = records.wave;
  } else {
    ec.wavelength[1] = records.elam[1];
    ec.wavelength[2] = TakenSecondWavelength(records.elam[1], records.elam[2], records.elam[3]);
  }
  if (!(ec.wavelength[1] > 0.0f) || !(ec.wavelength[2] > 0.0f)) return {};
  const auto& rlim = records.instrument;
  ec.peak_range = rlim[1];
  ec.mono_polarisation = rlim[2];
  ec.mu_r = rlim[3];
  ec.asymmetry_limit = rlim[4];
  ec.sync_polarisation = rlim[5];
  ec.incidence_angle = rlim[6];
  ec.mu_t = rlim[8];
  if (PolarisationLeavesNoIntensity(ec.mono_polarisation, ec.sync_polarisation)) return {};
  if (ec.mu_r > 0.0f && SetCylinderAbsorption(ec.mu_r) != 0) return {};
  g_refinable_parameters.global_value[kGlobalZero] = records.zero;
  g_refinable_parameters.global_value[kGlobalDisplacement] = records.displacement;
  PatternSetup& setup = g_pattern_setup;
  setup.excluded_count = regions;
  for (int k = 1; k <= regions; ++k) {
    setup.excluded_from[static_cast<std::size_t>(k)] = records.regions[static_cast<std::size_t>(k - 1)].first;
    setup.excluded_to[static_cast<std::size_t>(k)] = records.regions[static_cast<std::size_t>(k - 1)].second;
  }

  // The points, then every phase in turn.
  InputReaderState state;
  state.point_step = std::max(records.point_step, 1);
  StorePattern(pattern);
  const auto last = static_cast<std::size_t>(pattern.point_count);
  if (PlaceStoredPoints(state, pattern.two_theta[1], pattern.two_theta[last]) != 0) return {};
  for (int p = 1; p <= phases; ++p) {
    const PhaseReachRecords& phase = records.phases[static_cast<std::size_t>(p - 1)];
    // Below 0, the width a run takes depends on whether X is refined, which the codewords say.
    const bool voigt = ec.profile_code == 3 || ec.profile_code == 5;
    if (voigt && LeastLorentzWidth(phase.shape[1], phase.shape[2]) < 0.0f) return {};
    PutPhaseRecords(phase, p);
    state.working_symbol = phase.symbol;
    for (int i = 0; i < kSymbolWidth; ++i) UpperCaseChar(state.working_symbol[i]);
    InterpretSpaceGroupSymbol(state.working_symbol);
    if (SetUpPhaseCell(state, p) != 0) return {};
    written = recorder.Lines().size();
    if (SetUpPhase(state, p) != 0) {
      const GenerationStopCause cause = LastGenerationStop();
      if (cause.stop == GenerationStop::kNone) return {};
      ReflectionTrial trial = stop(cause.stop == GenerationStop::kIndexLimits ? ReflectionStop::kIndexLimits
                                                                              : ReflectionStop::kTooManyReflections,
                                   p);
      trial.wavelength = cause.wavelength;
      trial.wavelength_field = cause.wavelength_field;
      return trial;
    }
  }
  int status = 0;
  NoReflection why = NoReflection::kNone;
  int without = 0;
  written = recorder.Lines().size();
  AssignPeaksToPoints(status, &why, &without);
  if (without != 0) return stop(ReflectionStop::kPhaseWithout, without);
  // Without a region, the reflections listed that reach no point lie beyond the range's points
  // (a zero shift has moved them there): none lies in the range, as the run names it.
  if (why == NoReflection::kNoneReached && !records.regions.empty()) return stop(ReflectionStop::kNoneReached, 0);
  if (why != NoReflection::kNone) return stop(ReflectionStop::kNoneListed, 0);
  return {};
}

ReflectionTrial ReflectionReachLostBy(std::string_view bytes, std::string_view folder,
                                      const std::function<void(ReflectionReachRecords&)>& change, int phase_count) {
  const ReflectionReachRecords records = ReflectionReachOfFile(bytes);
  ReflectionReachRecords changed = phase_count > 0 ? ReflectionReachOfFile(bytes, phase_count) : records;
  change(changed);
  auto points = std::make_unique<RawPattern>();
  if (!ReadRangePoints(changed, folder, *points)) return {};
  ReflectionTrial found = FindReflectionReach(changed, *points);
  if (!found.Stops() || !ReadRangePoints(records, folder, *points)) return {};
  return FindReflectionReach(records, *points).Stops() ? ReflectionTrial{} : found;
}

}  // namespace torval

namespace torval {

namespace {

// What `found` makes of the project file `bytes` (its input files placed in `folder`) read whole
// by the run's own input reader for a refinement, with nothing said or listed; the engine's
// state, the loaded records and the whole-file buffer are as they were after. Empty when the
// file does not read or its job refines nothing.
std::string OfRefinementOfFile(std::string_view bytes, std::string_view folder,
                               const std::function<std::string()>& found) {
  const KeptRunState kept;
  const QuietConsole quiet;
  const ListingSilence silence;
  const int lines = LoadRecordBytes(bytes);
  if (lines < 1 || !TableHoldsProjectRecords(lines)) return {};
  RememberLoadedProject();
  if (RefuseInputBeyondCapacities() != 0) return {};
  EngineFileNames& names = g_engine_file_names;
  PlacedInputName("PWDT", folder, names.data_file);
  if (PlacedInputName("PWBG", folder, names.background_file)) g_engine_units.unit_background = 1;
  PlacedInputName("PWWG", folder, names.weights_file);
  int refine_flag = 0;
  int status = 0;
  ReadEngineInput(refine_flag, status);
  if (status != 0 || refine_flag != 1) return {};
  return found();
}

}  // namespace

std::string FewerPointsOfFile(std::string_view bytes, std::string_view folder) {
  return OfRefinementOfFile(bytes, folder, [] {
    int status = 0;
    AssignPeaksToPoints(status);
    return status != 0 ? std::string() : FewerPointsOfRun();
  });
}

std::string AsymmetryUnusedOfFile(std::string_view bytes, std::string_view folder) {
  return OfRefinementOfFile(bytes, folder, [] {
    const ConsoleRecorder recorder;
    int status = 0;
    bool unused = false;
    AssignPeaksToPoints(status, nullptr, nullptr, &unused);
    const std::vector<std::string> lines = recorder.Lines();
    // The run's line of the stop, then the record and the reason.
    if (!unused || lines.size() < 2) return std::string();
    return lines[lines.size() - 2] + ": " + lines.back();
  });
}

std::string AsymmetryUnusedLostBy(std::string_view bytes, std::string_view edited, std::string_view folder) {
  std::string unused = AsymmetryUnusedOfFile(edited, folder);
  if (unused.empty() || !AsymmetryUnusedOfFile(bytes, folder).empty()) return {};
  return unused;
}

std::string FewerPointsLostBy(std::string_view bytes, std::string_view edited, std::string_view folder) {
  std::string few = FewerPointsOfFile(edited, folder);
  if (few.empty() || !FewerPointsOfFile(bytes, folder).empty()) return {};
  return few;
}

}  // namespace torval
