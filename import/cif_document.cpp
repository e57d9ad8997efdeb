// Compiled as C++17 (import/CMakeLists.txt): see cif_document.h.
#include "import/cif_document.h"

#include <gemmi/cif.hpp>

#include <exception>
#include <utility>

namespace torval {

namespace cif = gemmi::cif;

// Parses into a local document and copies it over only after success, so `doc` has no blocks after
// a false return. Exceptions from the parser become `error` text and do not reach the caller.
bool ParseCifDocument(const std::string& text, const std::string& source, CifDocument& doc, std::string& error,
                      std::size_t& error_line) {
  doc.blocks.clear();
  error.clear();
  error_line = 0;
  cif::Document parsed;
  try {
    tao::pegtl::memory_input<> in(text.data(), text.size(), source);
    // Set before the missing-value check, whose message names the file from it.
    parsed.source = source;
    cif::parse_input(parsed, in);
    cif::check_for_missing_values(parsed);
  } catch (const tao::pegtl::parse_error& e) {
    // parse_error derives from std::exception, so it must be caught first; the handlers after it
    // have no position and leave error_line at 0.
    error = e.what();
    if (!e.positions().empty()) error_line = e.positions().front().line;
    return false;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  } catch (...) {
    error = "the parser stopped";
    return false;
  }
  for (cif::Block& block : parsed.blocks) {
    CifBlock out;
    out.name = block.name;
    for (cif::Item& item : block.items) {
      CifItem copy;
      if (item.type == cif::ItemType::Pair) {
        // The strings can be moved out because `parsed` is local and each item is visited once.
        copy.tags.push_back(std::move(item.pair[0]));
        copy.values.push_back(std::move(item.pair[1]));
      } else if (item.type == cif::ItemType::Loop) {
        copy.loop = true;
        copy.tags = std::move(item.loop.tags);
        // Values stay one flat list: 3 tags with 12 values make 4 rows.
        copy.values = std::move(item.loop.values);
      } else {
        continue;  // save frames and comments hold nothing the import reads
      }
      out.items.push_back(std::move(copy));
    }
    doc.blocks.push_back(std::move(out));
  }
  return true;
}

std::string CifValueText(const std::string& raw) { return cif::as_string(raw); }

bool CifIsNull(const std::string& raw) { return cif::is_null(raw); }

}  // namespace torval
