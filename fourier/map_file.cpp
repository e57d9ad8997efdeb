/*
 * Turns values into the lines of the map file and returns them as strings, leaving the writing to
 * the caller; each fixed layout is built once, on first use.
 */
#include "fourier/map_file.h"

#include "records/fixed_layout.h"

namespace torval {

std::string FormatMapHeadLine(int mark_count, const std::array<float, 6 + 1>& cell) {
  static const Layout layout("(I5,6F10.5)");
  return FormatFields(layout, {mark_count, cell[1], cell[2], cell[3], cell[4], cell[5], cell[6]});
}

std::string FormatMapMarkLine(const LabelText& label, float x, float y, float z) {
  static const Layout layout("(A4,6X,3F10.6)");
  return FormatFields(layout, {label, x, y, z});
}

std::string FormatMapTitleLine(std::string_view title) {
  static const Layout layout("(A10)");
  // A shorter title passes through substr unharmed; a 12-character one loses its last two.
  return FormatFields(layout, {title.substr(0, 10)});
}

std::string FormatMapSectionLine(float flag, float rmax) {
  static const Layout fixed[6] = {Layout("(2F10.5)"), Layout("(F10.5,F10.4)"), Layout("(F10.5,F10.3)"),
                                  Layout("(F10.5,F10.2)"), Layout("(F10.5,F10.1)"), Layout("(F10.5,F10.0)")};
  // An asterisk marks a value too wide for its field, so each pass gives up one decimal: 1234.5
  // just fills the 10 columns as 1234.50000, while 12345.678 needs 11 and comes out as 12345.6780.
  for (const Layout& layout : fixed) {
    std::string line = FormatFields(layout, {flag, rmax});
    if (line.find('*') == std::string::npos) return line;
  }
  static const Layout exponent("(F10.5,E10.4)");
  return FormatFields(exponent, {flag, rmax});
}

std::string FormatMapGridLine(const std::array<float, 6 + 1>& limits, const std::array<float, 3 + 1>& steps,
                              const std::array<int, 3 + 1>& points) {
  static const Layout layout("(9F10.4,3I5)");
  return FormatFields(layout, {limits[1], limits[2], limits[3], limits[4], limits[5], limits[6], steps[1], steps[2],
                               steps[3], points[1], points[2], points[3]});
}

// The quoted literals supply the parentheses, so the result is itself a layout, which the map
// loader uses to read the rows.
std::string BuildRowLayout(int nx) {
  static const Layout layout("('(',I3,'I4)')");
  return FormatFields(layout, {nx});
}

}  // namespace torval
