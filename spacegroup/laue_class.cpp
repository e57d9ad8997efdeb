/*
 * Classifies a space-group symbol from its text alone. The part after the lattice letter is tidied
 * to single blanks and lower case and cut into three element fields, and ReduceField boils each
 * field down to one character. The three characters then go through a ladder of tests whose order
 * matters, because short monoclinic symbols must be caught before blank fields are read as '1'.
 */
#include "spacegroup/laue_class.h"

#include <array>
#include <string>

#include "records/text_utils.h"

namespace torval {
namespace {

constexpr int kWork = 18;  // characters 3 to 20
constexpr int kFieldWidth = 6;

// One field reduced to the character that names its element.
char ReduceField(std::string f) {
  if (f.empty()) return ' ';
  if (f[0] == '-') f.erase(0, 1);
  for (char& c : f) {
    if (c == 'a' || c == 'b' || c == 'c' || c == 'd' || c == 'n') c = 'm';
  }
  // Drops a screw digit: 21/c, by now 21/m, becomes 2/m and ends as 'm', while 63/m ends as '6'.
  if (f.size() >= 2 && f[0] >= '1' && f[0] <= '6' && f[1] >= '1' && f[1] <= '5') f.erase(1, 1);
  if (f.empty()) return ' ';
  if (f[0] == '2') f[0] = 'm';
  return f[0];
}

}  // namespace

int GetLaueClassFromSymbol(const SymbolText& symbol) {
  if (symbol.Length() < 3) return kLaueClassNone;
  std::string work(symbol.View().substr(2, kWork));
  const std::size_t lead = work.find_first_not_of(' ');
  work = lead == std::string::npos ? std::string() : work.substr(lead);
  std::string squeezed;
  for (const char c : work) {
    if (c == ' ' && !squeezed.empty() && squeezed.back() == ' ') continue;
    squeezed += c;
  }
  // The padding puts a blank after a short last field, so only text that fills all 18 characters
  // can run out without one.
  squeezed.resize(kWork, ' ');
  for (char& c : squeezed) LowerCaseChar(c);

  std::array<std::string, 3> fields;
  std::size_t start = 0;
  for (std::string& field : fields) {
    if (start >= squeezed.size()) break;
    const std::size_t blank = squeezed.find(' ', start);
    if (blank == std::string::npos) break;  // runs to the end without a blank: blank field
    field = squeezed.substr(start, std::min<std::size_t>(blank - start, kFieldWidth));
    start = blank + 1;
  }
  const char a0 = ReduceField(fields[0]);
  const char b0 = ReduceField(fields[1]);
  const char c0 = ReduceField(fields[2]);
  // Must come before blanks turn into '1': P 21/c reduces to 'm' and two blanks and has unique
  // axis b, whereas P 21/c 1 1 has unique axis a.
  if (a0 == 'm' && b0 == ' ' && c0 == ' ') return 3;
  if (a0 == 'm' && b0 == '1' && c0 == '1') return 2;
  if (a0 == '1' && b0 == 'm' && c0 == '1') return 3;
  if (a0 == '1' && b0 == '1' && c0 == 'm') return 4;
  const char a = a0 == ' ' ? '1' : a0;
  const char b = b0 == ' ' ? '1' : b0;
  const char c = c0 == ' ' ? '1' : c0;
  const char lattice = symbol[0];
  if (a == '1' && b == '1' && c == '1') return 1;
  if (a == 'm' && b == 'm' && c == 'm') return 5;
  if (a == '4' && b == '1' && c == '1') return 6;
  if (a == '4' && b == 'm' && c == 'm') return 7;
  if (a == '3' && lattice == 'P') {
    if (b == '1' && c == '1') return 8;
    if (b == 'm' && c == '1') return 10;
    if (b == '1' && c == 'm') return 11;
  }
  if (a == '3' && lattice == 'R') {
    if (b == '1' && c == '1') return 9;
    if (b == 'm') return 12;
  }
  if (a == '6' && b == '1' && c == '1') return 13;
  if (a == '6' && b == 'm' && c == 'm') return 14;
  if (a == 'm' && b == '3' && c == '1') return 15;
  if ((a == 'm' || a == '4') && b == '3' && c == 'm') return 16;
  return kLaueClassNone;
}

}  // namespace torval
