// Drives real modal windows from a test: the Open dialog and the error box.
#pragma once

#include <QStringList>
#include <QTimer>
#include <functional>

class QFileDialog;
class QWidget;

namespace testsupport {

// Runs action on the next modal widget that opens, from inside its loop.
void OnNextModal(std::function<void(QWidget*)> action);

// In an open file dialog: choose these files (absolute paths; those outside the
// first one's folder are typed whole) and press OK.
void ChooseFiles(QFileDialog* dialog, const QStringList& paths);

// Schedules: the next Open dialog chooses paths (or is cancelled when paths is empty).
void AnswerNextDialog(const QStringList& paths);

// Records and closes every message box that opens while it lives.
class BoxRecorder {
 public:
  BoxRecorder();
  ~BoxRecorder();
  QStringList texts;     // box texts, in order
  QStringList captions;  // box captions
 private:
  QTimer timer_;
};

}  // namespace testsupport
