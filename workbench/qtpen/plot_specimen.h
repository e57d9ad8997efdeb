// A specimen sheet of the stroke font and the axes, written as a PNG for review.
#pragma once

#include <QString>

namespace torval {

// Every Latin and Greek glyph at two sizes, the escapes, turned text and the pattern plot's
// two axes, on a white page. Returns 1 when the PNG was written, 0 otherwise.
int WritePlotSpecimen(const QString& path);

}  // namespace torval
