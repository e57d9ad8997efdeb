// torval-fields: reads every line of a text file by a fixed layout and prints its fields,
// one line per input line, or the line number of a line that cannot be read.
//
//   torval-fields LAYOUT FILE      for example  torval-fields "(4I4,7F9.0)" %quartz.fou
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/fixed_layout.h"

int main(int argc, char** argv) {
  using namespace torval;
  if (argc != 3) {
    WriteConsoleLine(" Usage: torval-fields LAYOUT FILE");
    return 2;
  }
  const Layout layout(argv[1]);
  if (!layout.Valid()) {
    WriteConsoleLine(" " + layout.Error());
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    WriteConsoleLine(std::string(" Cannot open ") + argv[2]);
    return 1;
  }
  // Every data field of the layout is read as text first to learn its kind; numbers are
  // then read into doubles and integers so that the printed values show what was read.
  std::vector<LayoutItem> fields;
  for (const LayoutItem& item : layout.Items()) {
    if (item.kind != FieldKind::kBlanks && item.kind != FieldKind::kLiteral && item.kind != FieldKind::kNewLine) {
      fields.push_back(item);
    }
  }
  std::string line;
  int number = 0;
  int failures = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<int> ints(fields.size());
    std::vector<double> reals(fields.size());
    std::vector<std::string> texts(fields.size());
    std::vector<FieldTarget> targets;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].kind == FieldKind::kInteger) {
        targets.emplace_back(&ints[i]);
      } else if (fields[i].kind == FieldKind::kText) {
        targets.emplace_back(&texts[i]);
      } else {
        targets.emplace_back(&reals[i]);
      }
    }
    if (!ReadFields(line, layout, targets)) {
      WriteConsoleLine(FormatFields(Layout("' Line',I6,' cannot be read'"), {number}));
      ++failures;
      continue;
    }
    std::string out = FormatFields(Layout("I6,':'"), {number});
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].kind == FieldKind::kInteger) {
        out += FormatFields(Layout("1X,I11"), {ints[i]});
      } else if (fields[i].kind == FieldKind::kText) {
        out += " '" + texts[i] + "'";
      } else {
        out += FormatFields(Layout("1X,G16.8"), {reals[i]});
      }
    }
    WriteConsoleLine(out);
  }
  return failures == 0 ? 0 : 1;
}
