// A window built from its stored layout: the reader creates its components
// by class name, sets their properties by name and binds their events to the
// handlers that the derived form publishes (Q_INVOKABLE methods) and its
// component fields (Q_PROPERTY ... MEMBER).
#pragma once

#include <QByteArray>
#include <QSize>
#include <QWidget>
#include <functional>
#include <vector>

class QScrollArea;

namespace forms {

class TApplication;

using TObject = QObject;
using TComponent = QObject;

class TForm : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)

 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  QString Caption() const;
  void SetCaption(const QString& caption);
  int Left() const;
  void SetLeft(int left);
  int Top() const;
  void SetTop(int top);
  int Width() const;
  void SetWidth(int width);
  int Height() const;
  void SetHeight(int height);

  // Where the controls live: scrolls when they do not fit.
  QWidget* Client() const { return client_; }

  // Components in creation order (windowed and windowless).
  const std::vector<QObject*>& Components() const { return components_; }
  QObject* FindComponent(const QString& name) const;

 protected:
  // Reads the stored layout (a Qt resource path) into this form. Throws
  // forms::Exception naming any unknown class, property, value or handler.
  void ReadLayout(const QString& resourcePath);
  // The same from the layout's text.
  void ReadLayoutData(const QByteArray& layout);

  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class LayoutReader;
  void AddComponent(QObject* component);
  // Once the window manager has told the frame's size, makes the outer frame
  // (not the client area) the designed size.
  void FitFrame();
  QSize FrameExtra() const;

  TApplication* application_ = nullptr;
  QScrollArea* scroller_ = nullptr;
  QWidget* client_ = nullptr;
  std::vector<QObject*> components_;
  // Detach the program's handlers from the components at shutdown.
  std::vector<std::function<void()>> unbinders_;
  QSize designedFrame_;
  bool frameFitted_ = false;
};

}  // namespace forms
