// The result table run: the page loop over one project or a project list, the page header,
// the agreement values and the run settings.
#include "reports/result_table.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "console/console.h"
#include "records/file_ops.h"
#include "records/number_text.h"
#include "records/record_lines.h"
#include "records/record_table.h"

namespace torval {

// The line end comes after whatever the layout yields, so a layout beginning with "/" puts a blank
// line above its text and one ending with "/" leaves a blank line below it. Callers must not add a
// final line end themselves.
void PutTableLine(TablePage& page, std::string_view layout, std::initializer_list<FieldArg> values) {
  page.text += FormatFields(Layout(layout), values);
  page.text += '\n';
}

bool ReadTableValues(std::string_view keyword, std::string_view data, float* values, int count) {
  std::fill(values, values + count, 0.0f);
  // A count of zero or less asks for nothing and counts as read; leaving here avoids building a
  // layout with a zero repeat count.
  if (count <= 0) return true;
  std::vector<FieldTarget> targets;
  targets.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) targets.emplace_back(values + i);
  // FindRecord has turned numeric data into a comma list, so each field ends at its comma;
  // the width only has to hold the longest number the engine writes ("0.49977E-02").
  const Layout layout(std::to_string(count) + "F40.0");
  if (ReadFields(data, layout, std::span<const FieldTarget>(targets))) return true;
  // A read that fails part way may already have stored some numbers, so all are cleared again and
  // callers never work with half a record.
  std::fill(values, values + count, 0.0f);
  WriteConsoleLine(" *** error reading " + std::string(keyword) + " record: " + std::string(TrimRight(data)));
  return false;
}

// The result tells only whether the record exists. A record that is found but does not read still
// gives true, with zeros in `values`, so callers replace their defaults with zeros in that case.
// Repeated calls with the same keyword step through its records.
bool FindTableValues(std::string_view keyword, float* values, int count) {
  RecordLine data;
  if (FindRecord(keyword, data) == 0) {
    std::fill(values, values + count, 0.0f);
    return false;
  }
  ReadTableValues(keyword, data.View(), values, count);
  return true;
}

// The range tests run in double because a float cannot hold 2147483647 exactly, and they come
// before the cast because casting a value outside the int range is undefined. Examples: 2.5 gives
// 3, -2.5 gives -3, 3e9 gives 2147483647.
int RoundTableInt(float value) {
  if (!std::isfinite(value)) return 0;
  const double r = std::round(static_cast<double>(value));
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

namespace {

// The data of the next record of `keyword` with trailing blanks dropped; false when none.
bool FindRecordText(std::string_view keyword, std::string& text) {
  RecordLine data;
  if (FindRecord(keyword, data) == 0) return false;
  text = std::string(data.Trimmed());
  return true;
}

// The numbers go into a local array first, so a missing or unreadable TABL leaves the defaults of
// TablePage in place. Values that do read are held to their limits: 9, 0, 3, 2 become 5, 1, 3, 2.
void ReadTableDigits(TablePage& page) {
  RecordLine data;
  if (FindRecord("TABL", data) == 0) return;
  int v[4] = {0, 0, 0, 0};
  if (!ReadFields(data.View(), Layout("4I10"), {&v[0], &v[1], &v[2], &v[3]})) {
    return;  // letters: the defaults stand
  }
  page.coord_digits = std::clamp(v[0], 2, 5);
  page.sof_digits = std::clamp(v[1], 1, 2);
  page.aniso_digits = std::clamp(v[2], 2, 5);
  page.aniso_kind = std::clamp(v[3], 1, 2);
}

// A code of 1000000 or more carries the atom number above its lowest six digits, a smaller one is
// the number itself: 12000345 gives 12 and 57 gives 57. Zero, negative codes and numbers above
// kTableMarkedAtoms give 0, which callers take as no atom to mark.
int AtomNumberOfCode(long long code) {
  const long long n = code >= 1000000 ? code / 1000000 : code;
  return n >= 1 && n <= kTableMarkedAtoms ? static_cast<int>(n) : 0;
}

// Fills the restraint weight, count and atom marks of the page. Without a positive weight the ARES
// records are not looked at, so the count stays 0 and no atom is marked; the negated test also
// stops on a weight that is not a number.
void ReadRestraints(TablePage& page) {
  float w = 0.0f;
  FindTableValues("WRES", &w, 1);
  page.restraint_weight = w;
  page.restraint_count = 0;
  if (!(w > 0.0f)) return;
  RecordLine data;
  while (FindRecord("ARES", data) != 0) {
    // Doubles are needed because a float holds whole numbers exactly only up to 16777216; a code
    // such as 17000001 would lose its last digit.
    double c[7] = {0, 0, 0, 0, 0, 0, 0};
    if (!ReadFields(data.View(), Layout("7F12.0"), {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6]})) {
      WriteConsoleLine(" *** error reading ARES record: " + std::string(data.Trimmed()));
      continue;
    }
    long long code[7];
    for (int i = 0; i < 7; ++i) {
      // Below 9.0e15 a double still holds every whole number exactly and the result fits a long
      // long. Anything else becomes code 0, which marks no atom.
      code[i] = std::isfinite(c[i]) && std::fabs(c[i]) < 9.0e15 ? std::llround(c[i]) : 0;
    }
    int atoms = 2;
    // The seventh code is tested before the fifth because a record that fills all seven would
    // satisfy both tests. Codes 1, 2, 0, 0, 0, 0, 0 reach the last branch: one restraint is added
    // and atoms 1 and 2 are marked.
    if (code[6] != 0) {
      page.restraint_count += 18;
      atoms = 7;
    } else if (code[4] != 0) {
      page.restraint_count += 10;
      atoms = 5;
    } else {
      page.restraint_count += 1;
    }
    for (int i = 0; i < atoms; ++i) {
      const int n = AtomNumberOfCode(code[i]);
      // Index 0 of `marks` stays unused; AtomNumberOfCode keeps every other result within the
      // array.
      if (n > 0) page.marks[static_cast<std::size_t>(n)] = true;
    }
  }
}

// Must run after ReadRestraints, whose count and weight decide whether the restraint line appears.
// Without an RVAL record the page gets no agreement lines.
void WriteAgreement(TablePage& page) {
  page.has_rval = FindTableValues("RVAL", page.rval.data(), 9);
  if (!page.has_rval) return;
  const auto& r = page.rval;
  PutTableLine(page, "' Rp = ',F5.2,'   Rwp = ',F5.2,'  Chi2 = ',F6.2,I5,' parameters, ',I5,' observations',/",
               {r[3], r[4], r[5], RoundTableInt(r[0]), RoundTableInt(r[1])});
  if (page.restraint_count > 0 && page.restraint_weight > 0.0f && r[7] > 0.0f) {
    PutTableLine(page, "' Rrestraints = ',F5.2,'  from ',I4,' restraints'", {r[7], page.restraint_count});
  }
}

void ReadRunControls(TablePage& page) {
  float jobt[8];
  // Without JOBT the page keeps its defaults, profile code 4 and one phase. A JOBT that does not
  // read gives zeros instead, so the page then lists no phase.
  if (FindTableValues("JOBT", jobt, 8)) {
    page.profile_code = RoundTableInt(jobt[1]);
    page.phase_count = RoundTableInt(jobt[2]);
    page.background_type = RoundTableInt(jobt[3]);
    page.excluded_count = RoundTableInt(jobt[4]);
    page.weighting = RoundTableInt(jobt[6]);
  }
  FindTableValues("RLIM", page.rlim.data(), 8);
  FindTableValues("RELX", page.relx.data(), 9);
  float iclt = 0.0f;
  FindTableValues("ICLT", &iclt, 1);
  page.calibration_type = RoundTableInt(iclt);
}

// The name the next record of `keyword` gives, whole (FindRecordFileName); empty when none.
std::string FileNameText(std::string_view keyword) {
  RecordFileName read;
  FoundRecord found;
  FindRecordFileName(keyword, read, found);
  return read.name;
}

// Relies on ReadRestraints and ReadRunControls having filled the page. Most settings are printed
// only when positive, so a zero from an absent record simply leaves its line out.
void WriteRunSettings(TablePage& page) {
  const std::string raw = FileNameText("PWDT");
  const std::string background = FileNameText("PWBG");
  const std::string weights = FileNameText("PWWG");
  PutTableLine(page, "/,' Parameter file                    : ',A", {page.record_file.Trimmed()});
  PutTableLine(page, "' Raw data file                     : ',A", {raw});
  if (!background.empty()) PutTableLine(page, "' Background file                   : ',A", {background});
  if (page.weighting == 2) PutTableLine(page, "' Weighting file                    : ',A", {weights});

  float wave[2];
  float elam[3];
  // WAVE takes precedence and ELAM is consulted only without it. The first wavelength is also kept
  // in the page; it stays 0 when neither record exists.
  if (FindTableValues("WAVE", wave, 2)) {
    page.wavelength = wave[0];
    PutTableLine(page, "/,' Wavelength                        : ',F10.6,'(',F7.6,') A'", {wave[0], wave[1]});
  } else if (FindTableValues("ELAM", elam, 3)) {
    page.wavelength = elam[0];
    PutTableLine(page, "/,' Wavelength(s)                     : ',F10.6,' A'", {elam[0]});
    // The second wavelength gets a line only if it is positive, differs from the first and the
    // third ELAM value is not zero.
    if (elam[1] != elam[0] && elam[1] > 0.0f && elam[2] != 0.0f) {
      PutTableLine(page, "'                                   : ',F10.6,' A'", {elam[1]});
    }
  }

  const auto& rlim = page.rlim;
  if (rlim[2] > 0.0f) PutTableLine(page, "' Absorption correction (mu*R)      : ',F10.6", {rlim[2]});
  if (rlim[7] > 0.0f) PutTableLine(page, "' Absorption correction (mu*T)      : ',F10.6", {rlim[7]});
  float damp = 0.0f;
  if (FindTableValues("DAMP", &damp, 1) && damp > 1.0f) {
    PutTableLine(page, "' Diagonal damping factor           : ',F10.6", {damp});
  }
  if (page.restraint_weight > 0.0001f) {
    PutTableLine(page, "' Overall restraints weighting      : ',F10.6", {page.restraint_weight});
  }
  if (rlim[1] > 0.0f) PutTableLine(page, "' Monochromator polarisation factor : ',F10.6", {rlim[1]});
  if (rlim[4] > 0.0f) PutTableLine(page, "' Synchrotron polarisation factor   : ',F10.6", {rlim[4]});
  if (rlim[5] > 0.0f) PutTableLine(page, "' Guinier tangent angle             : ',F10.6", {rlim[5]});
  if (rlim[6] > 0.0f) PutTableLine(page, "' Autodivergence foot-print         : ',F10.6,' mm'", {rlim[6]});
  // Codes outside 1 to 7 get no profile function line, while the asymmetry limit is printed for
  // every code up to 3, even when the limit is 0.
  const int profile = page.profile_code;
  if (profile <= 3) PutTableLine(page, "' Asymmetry correction limit        : ',F10.6", {rlim[3]});
  if (profile == 1 || profile == 4 || profile == 7) {
    PutTableLine(page, "' Profile function                  : pseudo-Voigt'", {});
  } else if (profile == 6) {
    PutTableLine(page, "' Profile function                  : split pseudo-Voigt'", {});
  } else if (profile == 2) {
    PutTableLine(page, "' Profile function                  : Pearson VII'", {});
  } else if (profile == 3 || profile == 5) {
    PutTableLine(page, "' Profile function                  : Voigt'", {});
  }
  if (rlim[0] > 0.0f) PutTableLine(page, "' No. of halfwidths in peak         : ',F10.6", {2.0f * rlim[0]});

  // Equal limits, which includes both being 0 without a RELX record, mean there is no range to
  // print. CIF2 values 4 to 6 (start, end, step) replace the RELX limits when that record exists;
  // otherwise the step stays 0 and its line is left out.
  if (page.relx[6] != page.relx[8]) {
    float cif2[6];
    float start = page.relx[6];
    float end = page.relx[8];
    float step = 0.0f;
    if (FindTableValues("CIF2", cif2, 6)) {
      start = cif2[3];
      end = cif2[4];
      step = cif2[5];
    }
    PutTableLine(page, "' Two-theta range                   : ',F10.6,' - ',F10.6,' deg.'", {start, end});
    if (step > 0.0f) PutTableLine(page, "'     in steps of                   : ',13X,F10.6,' deg.'", {step});
  }
  if (page.calibration_type > 0) {
    float poly[5];
    if (FindTableValues("POLY", poly, 5)) {
      PutTableLine(page, "'     in steps of                   : ',F10.6,' deg.'", {poly[1]});
    } else {
      WriteConsoleLine("POLY record missing");
    }
  }
  // The JOBT count drives the loop and each pass takes the next EXRG record. A count of 3 with two
  // records gives two lines on the page and one console message.
  for (int k = 1; k <= page.excluded_count; ++k) {
    float region[2];
    if (FindTableValues("EXRG", region, 2)) {
      PutTableLine(page, "' Excluded region                   : ',F10.6,' - ',F10.6,' deg.'", {region[0], region[1]});
    } else {
      WriteConsoleLine("EXRG record missing");
    }
  }

  RecordLine data;
  bool first = true;
  while (FindRecord("CNOM", data) != 0) {
    LabelText symbol;
    float f1 = 0.0f;
    float f2 = 0.0f;
    if (!ReadFields(data.View(), Layout("A4,6X,2F10.0"), {&symbol, &f1, &f2})) {
      WriteConsoleLine(" *** error reading CNOM record: " + std::string(data.Trimmed()));
      // The row is still written for a record that does not read; both corrections are reset
      // because the failed read may have set one of them.
      f1 = 0.0f;
      f2 = 0.0f;
    }
    if (first) PutTableLine(page, "/,' Anomalous dispersion corrections  : '", {});
    first = false;
    PutTableLine(page, "5X,A4,F12.6,F12.6", {symbol, f1, f2});
  }
}

// The record file's directory: where relative names of the project are taken.
void SetProjectDirectory(TablePage& page, const PathText& loaded_path) {
  GetDirectoryPart(loaded_path, page.project_dir);
}

// Trailing blanks are dropped first so that they cannot hide the extension. A path ending in "."
// yields an empty extension, since substr accepts a start at the very end. Mixed case such as
// "Mlt" does not match.
bool IsProjectList(std::string_view path) {
  path = TrimRight(path);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = path.substr(dot + 1, 3);
  return ext == "MLT" || ext == "mlt";
}

// Writes the page of the loaded record file into `out`.
void WritePage(std::string& out, const PathText& shown_path, const PathText& loaded_path, int page_number,
               std::string_view date, bool list_mode, int mode, std::string_view base_name) {
  // Each project gets a fresh page, so marks, atom offset and wavelength do not carry over from
  // the one before. The records come from the table filled by the last LoadRecordFile, so the page
  // must be finished before the next project is loaded.
  TablePage page;
  page.record_file = shown_path;
  SetProjectDirectory(page, loaded_path);
  page.list_mode = list_mode;
  page.mode = mode;
  // The header comes first because it reads the phase count, decimals and restraint marks into the
  // page.
  WriteTableHeader(page, page_number, date);
  // `phases` of TablePage has entries only up to kMaxPhases, so a larger count is cut here. A
  // count of zero or less skips the loop.
  const int phases = std::min(page.phase_count, kMaxPhases);
  if (page.phase_count > kMaxPhases) {
    WriteConsoleLine(" Only the first 10 phases are listed");
  }
  for (int p = 1; p <= phases; ++p) {
    WriteTablePhase(page, p);
    WriteTableAtoms(page, p);
  }
  WriteTableClosing(page);
  if (mode >= kTablePlusMode && !list_mode) WriteTableBraggIntensities(page, base_name);
  out += page.text;
}

}  // namespace

// The order matters: restraints are read before the agreement lines that quote them, and the run
// controls before the settings that print them.
void WriteTableHeader(TablePage& page, int page_number, std::string_view date) {
  std::string title;
  if (!FindRecordText("TITL", title)) title = "Untitled";
  page.title.AssignCut(title);
  PutTableLine(page, "A60,A10,'   Page',I3,/,/", {page.title, date.substr(0, 10), page_number});
  ReadTableDigits(page);
  ReadRestraints(page);
  WriteAgreement(page);
  ReadRunControls(page);
  WriteRunSettings(page);
}

// Pages are collected in memory and the output is opened only at the end, so an input that cannot
// be read leaves an existing table untouched.
int WriteResultTable(const PathText& input, const PathText& output, int mode, std::string_view base_name) {
  char stamp[20];
  FormatTimestamp(stamp);
  const std::string date(stamp, 10);

  const bool list_mode = IsProjectList(input.View());
  std::string list_bytes;
  PathText list_dir;
  if (list_mode) {
    if (!IsRegularFile(NativePath(input.View())) || !ReadWholeFile(NativePath(input.View()), list_bytes)) {
      WriteConsoleLine(" error opening project list " + input.Str());
      return 1;
    }
    GetDirectoryPart(input, list_dir);
  }

  std::string out;
  int page_number = 0;
  if (!list_mode) {
    PumpMessages();
    if (LoadRecordFile(input) <= 0) {
      WriteConsoleLine(" error loading project " + input.Str());
      return 1;
    }
    WritePage(out, input, input, ++page_number, date, false, mode, base_name);
  } else {
    RecordFileLines list(list_bytes);
    for (RecordFileLine list_line; list.Next(list_line);) {
      PumpMessages();
      const std::string_view line = list_line.text;
      if (TrimRight(line).empty()) continue;
      PathText name;
      if (!name.Assign(line)) {
        WriteConsoleLine(" project name longer than 260 characters skipped: " + std::string(TrimRight(line)));
        continue;
      }
      // Declared inside the loop so that every name starts from "rec"; the span passes only the
      // first three characters.
      char extension[4] = {'r', 'e', 'c', ' '};
      if (EnsureFileExtension(name, std::span<char>(extension, 3)) == 0) continue;
      // `name` stays as the list gives it and is what the page shows; `path` gets the list's
      // directory and is what is loaded.
      PathText path = name;
      if (PrefixDirectory(path, list_dir) == 0) continue;
      // The page number rises only for a project that loads: if the second of three fails, the
      // others are pages 1 and 2.
      if (LoadRecordFile(path) <= 0) continue;
      WritePage(out, name, path, ++page_number, date, true, mode, base_name);
    }
  }

  // A list in which no project loads still reaches this point and produces an empty table with
  // result 0.
  SafeFileWriter writer(NativePath(output.View()));
  if (!writer.Open() || !writer.Write(out) || !writer.Commit()) {
    writer.Abandon();
    WriteConsoleLine(writer.FailureLine(" error writing result table"));
    return 1;
  }
  return 0;
}

}  // namespace torval
