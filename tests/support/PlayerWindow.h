// The player's real window on the fake device, with files on disk to choose.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "Unit1.h"
#include "support/QtPrinters.h"
#include "support/FakeBackend.h"

namespace testsupport {

class PlayerWindow : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Empty files with these names in a fresh folder; returns their full paths.
  QStringList MakeFiles(const QStringList& names);
  // Presses Load and chooses paths in the real dialog (cancels when empty).
  void Load(const QStringList& paths);
  // Clicks entry i of the playlist with the mouse.
  void ClickEntry(int index);
  // The path of the track open on the fake device, or "" when none.
  QString Playing() const;
  FakeDevice& Device() const;
  QStringList Entries() const;

  std::unique_ptr<TForm1> form;
  std::shared_ptr<FakeBackend> backend;
  QTemporaryDir dir;
};

}  // namespace testsupport
