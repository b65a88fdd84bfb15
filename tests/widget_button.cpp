// The Load button: clicks by mouse, Space and Enter, and its caption.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <memory>

#include "forms/Button.h"
#include "forms/Exceptions.h"
#include "support/Modal.h"
#include "support/QtPrinters.h"

using forms::TButton;

namespace {

// Gives each test its own visible, focused button with a handler that counts. A test may swap
// OnClick, as the failing-handler test does, without touching the others.
class Button : public ::testing::Test {
 protected:
  void SetUp() override {
    button = std::make_unique<TButton>(nullptr);
    button->SetCaption(QStringLiteral("載入"));
    button->resize(75, 22);
    button->OnClick = [this](forms::TObject* sender) {
      EXPECT_EQ(sender, button.get());
      ++clicks;
    };
    button->show();
    // A fatal failure here makes the framework skip the test body, so no gesture is sent to a
    // button that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button.get()));
    button->setFocus();
  }

  std::unique_ptr<TButton> button;
  int clicks = 0;
};

TEST_F(Button, TheCaptionIsTheButtonsTextAndName) {
  EXPECT_EQ(button->Caption(), QStringLiteral("載入"));
  EXPECT_EQ(button->text(), QStringLiteral("載入"));
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button.get());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->role(), QAccessible::Button);
  EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("載入"));
}

TEST_F(Button, IsNeitherDefaultNorCancel) {
  EXPECT_FALSE(button->Default());
  EXPECT_FALSE(button->Cancel());
  EXPECT_FALSE(button->isDefault());
  // With both flags off, the clicks that Return and Enter give in the gesture test cannot come
  // from Qt's handling of default buttons.
  EXPECT_FALSE(button->autoDefault());
}

struct Gesture {
  const char* name;
  std::function<void(QWidget*)> act;
  int expectClicks;
};

TEST_F(Button, ClicksByMouseSpaceAndEnter) {
  const Gesture gestures[] = {
      {"left click", [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }, 1},
      {"right click", [](QWidget* w) { QTest::mouseClick(w, Qt::RightButton); }, 0},
      {"press and leave before letting go",
       [](QWidget* w) {
         QTest::mousePress(w, Qt::LeftButton);
         // The button is 75 wide, so the release lands at x = 95, outside it, and must cancel the
         // press.
         QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(w->width() + 20, 5));
       },
       0},
      {"Space", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space); }, 1},
      {"Return", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, 1},
      {"Enter on the keypad",
       [](QWidget* w) { QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier); }, 1},
      {"Enter held down clicks once",
       [](QWidget* w) {
         QTest::keyPress(w, Qt::Key_Return);
         // The repeat is built by hand because its last argument, the auto-repeat flag, is what
         // tells a held key from a second press. It is sent between press and release, and the
         // total must stay at one.
         QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                          true);
         QApplication::sendEvent(w, &repeat);
         QTest::keyRelease(w, Qt::Key_Return);
       },
       1},
      {"Ctrl+Return", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return, Qt::ControlModifier); },
       0},
      {"a letter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_L); }, 0},
  };
  for (const Gesture& g : gestures) {
    SCOPED_TRACE(g.name);
    // One button serves all the gestures, so the count starts again for each row.
    clicks = 0;
    g.act(button.get());
    EXPECT_EQ(clicks, g.expectClicks);
  }
}

TEST_F(Button, AFailingHandlerIsReportedOnce) {
  testsupport::BoxRecorder boxes;
  // This replaces the counting handler. The exception must be dealt with before it reaches Qt's
  // event code, and "Broken" comes out with a full stop added.
  button->OnClick = [](forms::TObject*) { throw forms::EMCIDeviceError(QStringLiteral("Broken")); };
  QTest::mouseClick(button.get(), Qt::LeftButton);
  EXPECT_EQ(boxes.texts, QStringList{"Broken."});
  EXPECT_TRUE(button->isEnabled());
}

}  // namespace
