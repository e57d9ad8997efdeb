#include "workbench/fourier_commands.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "fourier/map_loader.h"
#include "fourier/map_panel.h"
#include "plot/graph_view.h"
#include "plot/graphics_paint.h"
#include "project/project.h"
#include "records/fixed_text.h"
#include "reports/structure_cif.h"
#include "workbench/command_dispatch.h"
#include "workbench/external_programs.h"
#include "workbench/fourier_map_panel.h"
#include "workbench/fourier_peak_dialogs.h"
#include "workbench/graphics_window.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"

namespace torval {

namespace {

bool g_panel_queued = false;
bool g_print_queued = false;

// The window rectangle of the graphics window is that of its MDI child frame.
const QWidget& GraphicsFrame(const QWidget& graphics) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(graphics.parentWidget())) return *sub;
  return graphics;
}

void RepaintGraphicsWindow() {
  if (QWidget* graphics = g_window_handles.graphics_window) graphics->update();
}

// Opens the panel beside the graphics window while the map is shown and its request asks
// for the panel. Runs after the paint that asked for it, never inside a paint.
void OpenFourierMapPanel() {
  g_panel_queued = false;
  QWidget* graphics = g_window_handles.graphics_window;
  if (graphics == nullptr || g_window_handles.modeless_dialog != nullptr) return;
  if (g_graph_view.plot_kind != kPlotFourierMap || std::abs(g_map_view_request.request) > 1) return;
  auto* panel = new FourierMapPanel(graphics, RepaintGraphicsWindow);
  g_window_handles.modeless_dialog = panel;
  const QWidget& frame = GraphicsFrame(*graphics);
  const QWidget* client = g_window_handles.mdi_client;
  if (client == nullptr) client = frame.parentWidget();
  if (client != nullptr) panel->PlaceBeside(frame, *graphics, *client);
  panel->show();
}

void PrintFourierMap() {
  g_print_queued = false;
  PrintGraphics(g_window_handles.frame);
}

// The map's part of the graphics window's paint: the section, then the panel or a print,
// both started once the paint has returned.
void PaintMapInGraphicsWindow(PenDevice& device, int printing) {
  PaintFourierMap(device, printing);
  switch (MapPaintFollowUp(g_window_handles.modeless_dialog != nullptr)) {
    case kMapPaintOpenPanel:
      if (!g_panel_queued && g_window_handles.graphics_window != nullptr) {
        g_panel_queued = true;
        QTimer::singleShot(0, OpenFourierMapPanel);
      }
      break;
    case kMapPaintPrint:
      if (!g_print_queued) {
        g_print_queued = true;
        QTimer::singleShot(0, PrintFourierMap);
      }
      break;
    default:
      break;
  }
}

}  // namespace

int ShowStructureView() {
  PathText cif_file;
  if (ShowStructure(g_project_files.work_file, g_project_files.base_name, cif_file) != 0) return 1;
  // The program path is taken whole (it may hold blanks); the file's absolute path is one argument.
  return ShowFileInProgram(g_app_settings.viewer_program.Trimmed(), cif_file.Trimmed());
}

int PlotFourierMaps() {
  const int result = LoadFourierMaps();
  if (result != 0) return result;
  // A panel of the map shown before would show its projection: the new map starts afresh.
  CloseFourierMapPanel();
  g_graph_view.plot_kind = kPlotFourierMap;
  NotifyGraphicsWindow(kRaiseGraphicsWindow | kRepaintGraphicsWindow);
  return result;
}

void CloseFourierMapPanel() {
  QWidget* panel = g_window_handles.modeless_dialog;
  if (qobject_cast<FourierMapPanel*>(panel) == nullptr) return;
  g_window_handles.modeless_dialog = nullptr;
  panel->hide();
  panel->deleteLater();
}

void RegisterFourierCommands() {
  SetFourierMapPainter(PaintMapInGraphicsWindow);
  RegisterCommandHandler(kCmdPlotMaps, [] { PlotFourierMaps(); });
  RegisterCommandHandler(kCmdAddAtoms, [] { AddFourierPeakAtom(); });
  RegisterCommandHandler(kCmdStructure, [] { ShowStructureView(); });
}

}  // namespace torval
