/*
 * Paints a test sheet into an in-memory image and saves it as a PNG. The plotter's stroke text and
 * axis routines draw through a QtPenDevice between BeginPlot and EndPlot, while two helpers build
 * the glyph rows and stack them down the page. Positions are in centimetres with y growing
 * upwards, so the negative y values lie below the top edge.
 */
#include "workbench/qtpen/plot_specimen.h"

#include <QImage>
#include <QPainter>
#include <string>

#include "plot/plot_axes.h"
#include "plot/plotter.h"
#include "plot/stroke_text.h"
#include "workbench/qtpen/qt_pen_device.h"

namespace torval {
namespace {

// Every glyph of the font, one text per row.
std::string GreekRow(const char* letters) {
  // Each letter gets its own '|' escape, so "abc" becomes "|a|b|c".
  std::string row;
  for (const char* p = letters; *p != '\0'; ++p) {
    row += '|';
    row += *p;
  }
  return row;
}

void DrawGlyphRows(float x, float y, float height, float pitch) {
  const std::string rows[] = {
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
      "abcdefghijklmnopqrstuvwxyz",
      std::string("0123456789 +-*/\\\"#%'_(),.:;=[]@") + static_cast<char>(kDegreeByte),
      GreekRow("abcdefghiklmnopqrstuwxyz"),
      GreekRow("ABCDEFGHIKLMNOPQRSTUWXYZ"),
  };
  for (const std::string& row : rows) {
    PlotStrokeText(x, y, row, height, 0.0f, 7);
    // From -1.5 with a pitch of 0.9 the five rows stand at -1.5, -2.4, -3.3, -4.2 and -5.1, clear
    // of the second block at -6.3.
    y -= pitch;
  }
}

}  // namespace

int WritePlotSpecimen(const QString& path) {
  // 32 × 22 cm at 160 dots per inch.
  constexpr int kWidth = 2016, kHeight = 1386;
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  // 160 / 0.0254 is about 6299 dots per metre. QtPenDevice takes its scale from the image's size
  // in millimetres, so this has to be set before the device is built.
  image.setDotsPerMeterX(6299);
  image.setDotsPerMeterY(6299);
  image.fill(Qt::white);
  {
    // The device is declared after the painter and so is destroyed first: its last flush still
    // finds the painter active. Both are gone before the image is saved.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QtPenDevice device(painter, kWidth, kHeight);
    BeginPlot(device, 0);

    PlotStrokeText(1.0f, -0.6f, "Stroke font: Latin and Greek at 0.5 cm and 0.25 cm", 0.35f, 0.0f, 7);
    DrawGlyphRows(1.0f, -1.5f, 0.5f, 0.9f);
    DrawGlyphRows(1.0f, -6.3f, 0.25f, 0.45f);

    // Escapes: Greek, degree sign, lowered and raised runs, fallback glyphs.
    const std::string raised = std::string("I = I$0$ 10") + static_cast<char>(kRaisedRunByte) + "-3" +
                               static_cast<char>(kRaisedRunByte) + " cm" + static_cast<char>(kRaisedRunByte) +
                               "2" + static_cast<char>(kRaisedRunByte);
    PlotStrokeText(16.0f, -6.3f, "2|q = 45.5@   Cu K|a$1$", 0.4f, 0.0f, 7);
    PlotStrokeText(16.0f, -7.3f, raised, 0.4f, 0.0f, 7);
    PlotStrokeText(16.0f, -8.5f, "No glyph: ! ? & ~ \xe9", 0.4f, 0.0f, 7);

    // Turned text.
    int colour = 0x0000c0, reserved = -1;
    float text_height = -1.0f, tick = 0.0f;
    SetPlotTextDefaults(text_height, colour, tick, reserved);
    PlotStrokeText(20.0f, -14.0f, "Turned 30@: |l = 1.5406", 0.4f, 30.0f, 1);
    PlotStrokeText(30.5f, -9.5f, "Turned 90@", 0.4f, 90.0f, 1);
    colour = 0;
    SetPlotTextDefaults(text_height, colour, tick, reserved);

    // The pattern plot's axes: 2θ from 10 to 80 degrees over 18 cm, counts from 0 to 1000
    // over 8 cm.
    float shift_x = 3.0f, shift_y = -19.5f;
    ShiftPlotOrigin(shift_x, shift_y);
    float axis_tick = 0.15f;
    // The fourth argument is centimetres per data unit, here 18 / 70 or about 0.257 cm per degree,
    // so it must change along with the length or the range.
    PlotXAxis(18.0f, 10.0f, 80.0f, 18.0f / 70.0f, axis_tick, 0.27f, "2|q");
    PlotYAxis(8.0f, 0.0f, 1000.0f, 8.0f / 1000.0f, axis_tick, 0.27f, -270.0f, "Counts");
    EndPlot();
  }
  return image.save(path, "PNG") ? 1 : 0;
}

}  // namespace torval
