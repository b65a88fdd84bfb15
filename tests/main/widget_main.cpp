// Test entry for widget tests: one offscreen QApplication for the whole run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  // The player's stored layout, as the program's own main() makes it readable.
  Q_INIT_RESOURCE(resources);
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Whatever the toolkit might store goes to a folder of this run, never the user's.
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
  qputenv("XDG_CACHE_HOME", home.filePath("cache").toLocal8Bit());
  int qtArgc = 1;
  char name[] = "widget-tests";
  char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  return RUN_ALL_TESTS();
}
