// The record reader: any bytes as a record file, loaded into the table and searched for records
// of every kind (ordinary, labelled, consumed).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "records/record_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torval;
  fuzz::SilenceConsole();
  const std::string path = fuzz::WriteScratchFile("input.rec", fuzz::AsText(data, size));
  if (LoadRecordFile(path) >= 1) {
    RecordLine text;
    for (const char* keyword : {"TITL", "CELL", "XYZ ", "LRES", "BETA", "XXXX", "END", "titl", "PHNA", "CZET"}) {
      while (FindRecord(keyword, text) == 1) {
      }
    }
  }
  ResetRecordTable();
  return 0;
}
