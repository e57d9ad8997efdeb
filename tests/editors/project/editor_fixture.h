// A scratch copy of the example project as the open project: quartz.rec with its working copy
// %quartz.par, for the settings editors' tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "project/project.h"

namespace torval::test {

// The lines of a record file's text, trailing blanks and line ends removed.
inline std::vector<std::string> SplitRecordLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// The lines of the example project.
inline std::vector<std::string> ExampleLines() {
  return SplitRecordLines(ReadFileBytes(DataPath("../../examples/quartz/quartz.rec")));
}

class EditorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProjectState();
    g_project_files.project_dir.Assign(dir_.path().string() + "/");
    g_project_files.project_file.Assign("quartz.rec");
    g_project_files.base_name.Assign("quartz");
    g_project_files.work_file.Assign("%quartz.par");
    const std::string example = ReadFileBytes(DataPath("../../examples/quartz/quartz.rec"));
    ASSERT_FALSE(example.empty());
    WriteFileBytes(dir_ / "quartz.rec", example);
    WriteFileBytes(WorkFile(), example);
  }
  std::filesystem::path WorkFile() const { return dir_ / "%quartz.par"; }
  std::string Work() const { return ReadFileBytes(WorkFile()); }
  void UseLines(const std::vector<std::string>& lines) { WriteFileBytes(WorkFile(), RecordFileText(lines)); }

  // The working copy's lines, trailing blanks and line ends removed.
  std::vector<std::string> Lines() const { return SplitRecordLines(Work()); }
  // The working copy's lines of one keyword.
  std::vector<std::string> Lines(std::string_view keyword) const {
    std::vector<std::string> out;
    for (const std::string& line : Lines()) {
      if (line.compare(0, keyword.size(), keyword) == 0) out.push_back(line);
    }
    return out;
  }
  std::string Line(std::string_view keyword) const {
    const auto lines = Lines(keyword);
    return lines.empty() ? std::string() : lines.front();
  }

  ScratchDir dir_;
};

}  // namespace torval::test
