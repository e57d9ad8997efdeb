#include "spacegroup/symmetry_records.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "console/console.h"
#include "records/fixed_layout.h"
#include "records/text_utils.h"

namespace torval {
namespace {

constexpr int kRecordData = 70;

// The 70 characters of a LATT record's data, upper-cased.
std::string UpperRecordData(std::string_view text) {
  std::string s(text.substr(0, kRecordData));
  s.resize(kRecordData, ' ');
  for (char& c : s) UpperCaseChar(c);
  return s;
}

// An operator whole, however long (a CIF operator with long decimals), upper-cased.
std::string UpperCopy(std::string_view text) {
  std::string s(text);
  for (char& c : s) UpperCaseChar(c);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The piece of `length` characters at `start` of the operator that does not read, said on the
// console (in capitals, as `upper` holds the operator), or, when `problem` is given, in it as
// `typed` writes it (nothing on the console).
void ReportUnreadable(std::size_t start, std::size_t length, const std::string& upper, std::string_view typed,
                      std::string* problem) {
  if (problem == nullptr) {
    WriteConsoleLine(FormatFreeList(
        {"Cannot read '", upper.substr(start, length), "' in symmetry operator ", TrimRight(upper), ": not read"}));
  } else {
    const std::string_view piece = start < typed.size() ? typed.substr(start, length) : std::string_view();
    *problem = "cannot read '" + std::string(piece) + "'";
  }
}

// Reads a number at `i` (digits with at most one point, then an exponent: E, its sign and
// digits, as in 5E-1); returns false when there is none. A number beyond the range of a double
// is infinite.
bool ReadNumber(const std::string& s, std::size_t end, std::size_t& i, double& value) {
  const std::size_t start = i;
  bool point = false;
  bool digit = false;
  while (i < end && (IsDigit(s[i]) || (s[i] == '.' && !point))) {
    point = point || s[i] == '.';
    digit = digit || IsDigit(s[i]);
    ++i;
  }
  if (!digit) {
    i = start;
    return false;
  }
  if (i < end && s[i] == 'E') {
    std::size_t e = i + 1;
    if (e < end && (s[e] == '+' || s[e] == '-')) ++e;
    if (e < end && IsDigit(s[e])) {
      while (e < end && IsDigit(s[e])) ++e;
      i = e;
    }
  }
  return DecimalNumberValue(std::string_view(s).substr(start, i - start), &value);
}

// A coefficient in single precision; one beyond its range is infinite (and refused).
float ToFloat(double v) {
  if (std::fabs(v) <= std::numeric_limits<float>::max()) return static_cast<float>(v);
  return v < 0.0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
}

void SkipBlanks(const std::string& s, std::size_t end, std::size_t& i) {
  while (i < end && (s[i] == ' ' || s[i] == '\t' || s[i] == '*')) ++i;
}

}  // namespace

void ParseLatticeRecord(std::string_view text, int& centric, int& lattice) {
  centric = kCentricNone;
  lattice = 0;
  const std::string s = UpperRecordData(text);
  enum { kSeeking, kAfterC, kSkipping } state = kSeeking;
  for (const char c : s) {
    switch (state) {
      case kSeeking:
        if (c == 'N') {
          centric = kCentricNo;
          if (lattice > 0) return;
          state = kSkipping;
        } else if (c == 'C') {
          state = kAfterC;
        } else {
          const std::string_view letters = "PIRFAB";
          const std::size_t at = letters.find(c);
          if (at != std::string_view::npos) {
            lattice = static_cast<int>(at) + 1;
            if (centric > 0) return;
            state = kSkipping;
          }
        }
        break;
      case kAfterC:
        if (c == 'E') {
          centric = kCentricYes;
          if (lattice > 0) return;
          state = kSkipping;
        } else {
          lattice = 7;
          if (centric > 0) return;
          state = c == ',' ? kSeeking : kSkipping;
        }
        break;
      case kSkipping:
        if (c == ',') state = kSeeking;
        break;
    }
  }
}

namespace {

// ParseSymmetryOperator, saying what does not read on the console, or in `problem` when given.
int ReadOperator(std::string_view text, SymmetryRowValues& numerator, SymmetryRowValues& denominator,
                 SymmetryRowValues& xcoef, SymmetryRowValues& ycoef, SymmetryRowValues& zcoef, std::string* problem) {
  const std::string s = UpperCopy(text);
  const auto clear = [&] {
    numerator.fill(0.0f);
    denominator.fill(0.0f);
    xcoef.fill(0.0f);
    ycoef.fill(0.0f);
    zcoef.fill(0.0f);
  };
  // A piece that does not read refuses the operator whole: read without it, it would be another.
  const auto unreadable = [&](std::size_t start, std::size_t length) {
    ReportUnreadable(start, length, s, text, problem);
    clear();
    return 1;
  };
  clear();
  std::size_t begin = 0;
  bool fourth_part = false;  // a comma ends the third part
  for (std::size_t r = 0; r < 3 && begin < s.size(); ++r) {
    std::size_t end = s.find(',', begin);
    const bool last_part = end == std::string::npos;
    if (last_part) end = s.size();
    double translation = 0.0;
    double sign = 1.0;
    std::size_t i = begin;
    while (i < end) {
      const char c = s[i];
      if (c == ' ' || c == '\t' || c == '*' || c == '+') {
        ++i;
      } else if (c == '-') {
        sign = -sign;
        ++i;
      } else if (c == 'X' || c == 'Y' || c == 'Z') {
        SymmetryRowValues& coef = c == 'X' ? xcoef : c == 'Y' ? ycoef : zcoef;
        coef[r] += static_cast<float>(sign);
        sign = 1.0;
        ++i;
      } else if (IsDigit(c) || c == '.') {
        const std::size_t start = i;
        double value = 0.0;
        if (!ReadNumber(s, end, i, value)) return unreadable(start, 1);
        std::size_t after = i;
        SkipBlanks(s, end, after);
        if (after < end && s[after] == '/') {
          ++after;
          SkipBlanks(s, end, after);
          double below = 0.0;
          if (!ReadNumber(s, end, after, below) || below == 0.0) {
            return unreadable(start, after - start + (after < end ? 1 : 0));
          }
          translation += sign * value / below;  // a fraction is always a translation
          sign = 1.0;
          i = after;
          continue;
        }
        if (after < end && (s[after] == 'X' || s[after] == 'Y' || s[after] == 'Z')) {
          SymmetryRowValues& coef = s[after] == 'X' ? xcoef : s[after] == 'Y' ? ycoef : zcoef;
          coef[r] += ToFloat(sign * value);
          sign = 1.0;
          i = after + 1;
          continue;
        }
        translation += sign * value;
        sign = 1.0;
      } else {
        return unreadable(i, 1);
      }
    }
    const bool coefficients_finite = std::isfinite(xcoef[r]) && std::isfinite(ycoef[r]) && std::isfinite(zcoef[r]);
    if (!std::isfinite(translation) || !coefficients_finite) {
      if (problem == nullptr) {
        WriteConsoleLine(
            FormatFreeList({"Symmetry operator ", TrimRight(s), " holds a number that is not finite: not read"}));
      } else {
        *problem = "it holds a number that is not finite";
      }
      clear();
      return 1;
    }
    // Translations are kept in twelfths, reduced; a whole number of cells is dropped first
    // (keeping the sign), so that any finite translation rounds within range.
    const long twelfths = std::lround(std::fmod(translation, 1.0) * 12.0);
    if (twelfths != 0) {
      const long g = std::gcd(twelfths < 0 ? -twelfths : twelfths, 12L);
      numerator[r] = static_cast<float>(twelfths / g);
      denominator[r] = static_cast<float>(12 / g);
    }
    if (last_part) break;
    begin = end + 1;
    fourth_part = r == 2;
  }
  // An operator refused as a whole, for a reason that no single piece carries.
  const auto refused = [&](std::string_view why) {
    if (problem == nullptr) {
      WriteConsoleLine(FormatFreeList({"Symmetry operator ", TrimRight(s), " ", why, ": not read"}));
    } else {
      *problem = "it " + std::string(why);
    }
    clear();
    return 1;
  };
  // What stands after a third comma would be dropped: the operator meant is not known.
  if (fourth_part && s.find_first_not_of(" \t", begin) != std::string::npos) {
    return refused("has more than three parts");
  }
  // A part that is missing, blank or a number alone gives a row of zeros, and an operator whose
  // rotation has no inverse maps the cell onto a plane or a line: neither is a symmetry operator.
  for (std::size_t r = 0; r < 3; ++r) {
    if (xcoef[r] == 0.0f && ycoef[r] == 0.0f && zcoef[r] == 0.0f) return refused("has a part without x, y or z");
  }
  const auto m = [&](std::size_t r, std::size_t c) {
    return static_cast<double>(c == 0 ? xcoef[r] : c == 1 ? ycoef[r] : zcoef[r]);
  };
  const double det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                     m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                     m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
  if (det == 0.0) return refused("has a rotation without an inverse");
  return 0;
}

}  // namespace

int ParseSymmetryOperator(std::string_view text, SymmetryRowValues& numerator, SymmetryRowValues& denominator,
                          SymmetryRowValues& xcoef, SymmetryRowValues& ycoef, SymmetryRowValues& zcoef,
                          std::string* problem) {
  return ReadOperator(text, numerator, denominator, xcoef, ycoef, zcoef, problem);
}

std::string SymmetryOperatorProblem(std::string_view text) {
  SymmetryRowValues numerator, denominator, xcoef, ycoef, zcoef;
  std::string problem;
  ReadOperator(text, numerator, denominator, xcoef, ycoef, zcoef, &problem);
  return problem;
}

}  // namespace torval
