/*
 * Turns caught exceptions into reports, sifts out repeats and silent ones, and queues the
 * remaining texts until ShowHeld() shows them in order of arrival.
 */
#include "forms/FailureReports.h"

#include <algorithm>

#include "forms/Exceptions.h"

namespace forms {

TFailureReport TFailureReport::Of(const std::exception& error) {
  // The derived classes are tested before Exception, which would match them too and lose their
  // silence.
  if (const auto* device = dynamic_cast<const EMCIDeviceError*>(&error))
    return {device->Message(), device->AlreadyReported()};
  if (const auto* abort = dynamic_cast<const EAbort*>(&error)) return {abort->Message(), true};
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return {own->Message()};
  return {QString::fromUtf8(error.what())};
}

TFailureReport TFailureReport::Unknown() { return {QStringLiteral("Unknown error"), false, true}; }

FailureReports::Verdict FailureReports::Judge(const TFailureReport& failure, const QObject* poll) {
  if (poll) {
    QString& last = lastFailure_[poll];
    // An unknown failure is stored as empty text, so two in a row both pass as news.
    const QString text = failure.unknown ? QString() : failure.text;
    if (!text.isEmpty() && text == last) return Verdict::Repeat;
    // Stored before the silent check, so a silent failure also counts as the poll's last.
    last = text;
  }
  if (failure.silent) return Verdict::Quiet;
  // A report equal to one on screen or already waiting adds nothing.
  if (showing_ && failure.text == onScreen_) return Verdict::Quiet;
  if (std::find(held_.begin(), held_.end(), failure.text) != held_.end()) return Verdict::Quiet;
  held_.push_back(failure.text);
  return Verdict::Held;
}

void FailureReports::Succeeded(const QObject* poll) {
  if (const auto it = lastFailure_.find(poll); it != lastFailure_.end()) it->second.clear();
}

void FailureReports::ShowHeld(const std::function<void(const QString&)>& show,
                              const std::function<bool()>& stop) {
  showing_ = true;
  while (!held_.empty() && !stop()) {
    onScreen_ = held_.front();
    // Removed before show runs, since a Judge() call made meanwhile may append to the queue.
    held_.pop_front();
    show(onScreen_);
  }
  held_.clear();
  onScreen_.clear();
  showing_ = false;
}

}  // namespace forms
