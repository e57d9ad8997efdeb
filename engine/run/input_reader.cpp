// The frame of the input reader: the record protocol every section follows, the entry presets
// and the fixed order of the sections.
#include "engine/run/input_reader.h"

#include <string>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/run/input_sections.h"
#include "records/record_table.h"

namespace torval {
namespace {

// The record the input reader read last in this run, named by its read errors.
FoundRecord g_last_input_record;

}  // namespace

bool FindInputRecord(std::string_view keyword, RecordLine& data) {
  return FindRecord(keyword, data, g_last_input_record) == 1;
}

void WriteUnreadRecordNote(std::string_view keyword) {
  const std::string note = UnreadRecordNote(keyword);
  if (!note.empty()) WriteConsoleLine(" " + note);
}

void WriteRecordMissing(std::string_view keyword) {
  WriteConsoleLine(FormatFields(Layout("A"), {std::string(" ") + std::string(keyword) + " record missing"}));
  WriteUnreadRecordNote(keyword);
}

void WriteReadError(const RecordLine& data) {
  WriteConsoleLine(FormatFields(Layout("A,A"), {" Error reading ", data.Trimmed()}));
  const std::string taken = g_last_input_record.Text();
  if (!taken.empty()) WriteConsoleLine(" " + taken);
}

bool ReadRecordValues(const RecordLine& data, std::string_view layout, std::initializer_list<FieldTarget> targets) {
  if (ReadFields(data.View(), Layout(layout), targets)) return true;
  WriteReadError(data);
  return false;
}

int ReadRequiredRecord(std::string_view keyword, std::string_view layout, std::initializer_list<FieldTarget> targets) {
  RecordLine data;
  if (!FindInputRecord(keyword, data)) {
    WriteRecordMissing(keyword);
    return 1;
  }
  return ReadRecordValues(data, layout, targets) ? 0 : 1;
}

void ListFields(std::string_view layout, std::initializer_list<FieldArg> values) {
  const Layout parsed(layout);
  const std::string text = FormatFields(parsed, values);
  if (parsed.KeepsLineOpen()) {
    WriteListingText(text);
  } else {
    WriteListingLine(text);
  }
}

void ConsoleFields(std::string_view layout, std::initializer_list<FieldArg> values) {
  const Layout parsed(layout);
  const std::string text = FormatFields(parsed, values);
  if (parsed.KeepsLineOpen()) {
    WriteConsoleText(text);
  } else {
    WriteConsoleLine(text);
  }
}

void PresetInput() {
  for (int i = 1; i <= kMaxLsParameters; ++i) g_normal_equations.rhs[static_cast<std::size_t>(i)] = 1.0E-20f;
  g_engine_labels.title.Assign("UNTITLED");
}

void ReadEngineInput(int& refine_flag, int& status) {
  status = 0;
  g_last_input_record = FoundRecord{};
  PresetInput();
  InputReaderState state;
  if (ReadRunHeader(state, refine_flag) != 0) {
    status = 1;
    return;
  }
  using Section = int (*)(InputReaderState&);
  static constexpr Section kSections[] = {
      ReadOutputControls,           // UTPT, DSPL
      ReadWavelengths,              // CWAV, ELAM or WAVE
      ReadInstrumentConstants,      // RLIM
      ReadRefinementControls,       // RELX
      ReadDampingLimitsAndRegions,  // DAMP, LIMP, BLOK, EXRG
      ReadScatteringSets,           // ANOM, with AXTB, BXTB and CXTB
      ReadGlobalParameters,         // ZETT, CZET, AXID, CAXI, CBKG, BKGR
      ReadCrystallinityRange,       // CRYS
      ReadCalibrationControls,      // ICLT, then SPLC or POLY
      SetUpPattern,                 // the measured pattern or the calculated grid
      ReadPhaseLoop,                // every phase: records, listing, codewords, set-up
      CompleteInput,                // restraints, global decoding, couplings
  };
  for (Section section : kSections) {
    if (section(state) != 0) {
      status = 1;
      return;
    }
  }
}

}  // namespace torval
