// Runs the raw-data reader on test files and collects what it reports.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/rawdata/raw_data.h"
#include "support/test_support.h"

namespace torval::rawdata_test {

struct Outcome {
  int weighting = 0;
  float start = 0.0f;
  float step = 0.0f;
  std::vector<std::string> lines;
};

// The pattern the last read returned.
inline RawPattern& Pattern() {
  static RawPattern pattern;
  return pattern;
}

inline std::string Fixture(const std::string& name) {
  return name.empty() ? std::string() : test::DataPath("rawdata/" + name).string();
}

struct Request {
  int format = kFormatStd;
  std::string data{};
  std::string weights{};
  std::string background{};
  int weighting = 0;
  float background_factor = 1.0f;
  float footprint = -1.0f;
};

// Runs the reader on files given by full path.
inline Outcome ReadPaths(const Request& r) {
  RawDataFiles files;
  EXPECT_TRUE(files.data.Assign(r.data));
  EXPECT_TRUE(files.weights.Assign(r.weights));
  EXPECT_TRUE(files.background.Assign(r.background));
  files.background_named = !r.background.empty();
  Pattern() = RawPattern{};
  ConsoleCapture capture;
  Outcome out;
  out.weighting = r.weighting;
  out.step = -99.0f;
  ReadRawData(files, Pattern(), out.weighting, r.format, r.background_factor, r.footprint, out.start, out.step);
  out.lines = capture.Lines();
  return out;
}

// Runs the reader on fixtures of tests/data/rawdata.
inline Outcome Read(Request r) {
  r.data = Fixture(r.data);
  r.weights = Fixture(r.weights);
  r.background = Fixture(r.background);
  return ReadPaths(r);
}

// `text` with its '@', which stands for a folder in an expected message, replaced by `folder`.
inline std::string PlaceFolder(std::string text, const std::string& folder) {
  const std::size_t at = text.find('@');
  if (at != std::string::npos) text.replace(at, 1, folder);
  return text;
}

inline std::vector<float> Slice(const RawPattern::Points& a) {
  return std::vector<float>(a.begin() + 1, a.begin() + 1 + Pattern().point_count);
}

// The slit factor written out independently: 1 / (sin(t/2 · 0.0153201 + 0.1947787) − 0.19355).
inline float ExpectedSlitFactor(double t) { return static_cast<float>(1.0 / (std::sin(t * 0.5 * 0.0153201 + 0.1947787) - 0.19355)); }

}  // namespace torval::rawdata_test
