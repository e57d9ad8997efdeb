// Main of the widget tests: the QApplication for the whole program, on the offscreen platform
// unless another one is asked for, so that no display is needed. The offscreen screen is the
// 1366 x 768 screen the workbench is laid out for (offscreen_screen.json).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TORVAL_OFFSCREEN_SCREEN_CONFIG);
  }
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
