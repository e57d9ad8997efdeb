// Shared set-up of the input-reader tests: a cleared engine, a record table loaded from
// record lines, and the console and listing captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/run/input_reader.h"
#include "engine/run/input_sections.h"
#include "engine/state.h"
#include "records/record_table.h"
#include "support/test_support.h"

namespace torval::test {

// One record: keyword and the data from column 11 (a labelled record's data begin with its
// ten-column label).
using Record = std::pair<std::string, std::string>;

inline std::string RecordText(const std::vector<Record>& records) {
  std::string text;
  for (const auto& [keyword, data] : records) {
    std::string line = keyword;
    line.resize(10, ' ');
    text += line + data + "\r\n";
  }
  return text;
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearEngineCommons();
    g_crystallinity_range = CrystallinityRange{};
    ResetRecordTable();
  }

  // Loads the records into the record table.
  void Load(const std::vector<Record>& records) {
    const auto path = dir_ / "project.rec";
    ASSERT_TRUE(WriteFileBytes(path, RecordText(records)));
    ASSERT_GT(LoadRecordFile(path.string()), 0);
  }

  std::vector<std::string> ListingLines() const { return listing_.Lines(); }
  std::vector<std::string> ConsoleLines() const { return console_.Lines(); }
  static std::string Trim(const std::string& s) { return std::string(TrimRight(s)); }

  ScratchDir dir_;
  ConsoleCapture console_;
  ListingCapture listing_;
  InputReaderState state_;
};

}  // namespace torval::test
