// A push button with a caption; clicks by mouse, Space, and Enter while focused.
#pragma once

#include <QPushButton>

#include "forms/Events.h"

namespace forms {

class TButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool Default READ Default WRITE SetDefault)
  Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)

 public:
  explicit TButton(QWidget* parent);

  QString Caption() const;
  void SetCaption(const QString& caption);
  bool Default() const { return default_; }
  void SetDefault(bool v) { default_ = v; }
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }

  TNotifyEvent OnClick;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool default_ = false;
  bool cancel_ = false;
};

}  // namespace forms
