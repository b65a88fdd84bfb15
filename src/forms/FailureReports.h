// What the default error display has to show. Each failure is described once,
// where it was caught, and judged here alone: whether the user is to read it,
// and in which order the boxes open.
#pragma once

#include <QString>
#include <deque>
#include <exception>
#include <functional>
#include <map>

class QObject;

namespace forms {

// A failure as the error display sees it.
struct TFailureReport {
  QString text;
  // Nothing to show: an abort, or the consequence of a failure the user has
  // already been told about.
  bool silent = false;
  // Neither the library's exception nor a standard one: its text says
  // nothing about this failure, so it never counts as a repeat.
  bool unknown = false;

  static TFailureReport Of(const std::exception& error);
  static TFailureReport Unknown();
};

class FailureReports {
 public:
  enum class Verdict {
    // A poll failing as it did on its last tick: nothing happens at all.
    Repeat,
    // Handled, but there is nothing new to show.
    Quiet,
    // Waits for its box.
    Held,
  };

  // The one decision on whether a failure is news. `poll` is the poll it
  // came from, or null for a handler that runs once.
  Verdict Judge(const TFailureReport& failure, const QObject* poll);
  // The poll ran without failing: its next failure is news again.
  void Succeeded(const QObject* poll);
  bool Knows(const QObject* poll) const { return lastFailure_.count(poll) != 0; }
  void Forget(const QObject* poll) { lastFailure_.erase(poll); }

  bool Showing() const { return showing_; }
  bool AnyHeld() const { return !held_.empty(); }
  // Opens the held boxes one at a time with `show`, including what arrives
  // meanwhile, until none is left or `stop` holds; then drops the rest.
  void ShowHeld(const std::function<void(const QString&)>& show, const std::function<bool()>& stop);
  void DropHeld() { held_.clear(); }

 private:
  bool showing_ = false;
  QString onScreen_;
  std::deque<QString> held_;
  // The last failure of each poll, empty after a success.
  std::map<const QObject*, QString> lastFailure_;
};

}  // namespace forms
