/*
 * Keeps overlong file names paired with their refusals in one list, so that a later attempt to use
 * such a name logs the reason recorded for it.
 */
#include "project/long_file_names.h"

#include <string_view>
#include <utility>
#include <vector>

#include "project/status_line.h"
#include "records/record_table.h"

namespace torval {
namespace {

// Each name with its status line.
std::vector<std::pair<std::string, std::string>>& LongNames() {
  static std::vector<std::pair<std::string, std::string>> names;
  return names;
}

}  // namespace

void ForgetLongFileNames() { LongNames().clear(); }

void RememberLongFileName(const PathText& name, std::string refusal) {
  LongNames().emplace_back(name.Str(), std::move(refusal));
}

bool FileNameUsable(const PathText& name) {
  if (name.Length() <= kFileNameWidth) return true;
  // A name remembered twice logs its earlier refusal, since the search stops at the first match.
  for (const auto& [long_name, refusal] : LongNames()) {
    if (long_name == name.Str()) {
      LogStatus(refusal);
      return false;
    }
  }
  LogStatus(name.Str() + ": " + LongFileNameReason());
  return false;
}

}  // namespace torval
