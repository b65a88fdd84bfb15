// A window built from its stored layout: the reader creates its components
// by class name, sets their properties by name and binds their events to the
// handlers that the derived form publishes (Q_INVOKABLE methods) and its
// component fields (Q_PROPERTY ... MEMBER).
#pragma once

#include <QByteArray>
#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "forms/Font.h"
#include "forms/Types.h"

class QScrollArea;

namespace forms {

class TApplication;

using TObject = QObject;
using TComponent = QObject;

class TForm : public QWidget {
  Q_OBJECT
  // In the order the reader sets them.
  Q_PROPERTY(forms::TFont* Font READ Font CONSTANT)
  Q_PROPERTY(int TextHeight READ TextHeight WRITE SetTextHeight)
  Q_PROPERTY(forms::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(forms::TPosition Position READ Position WRITE SetPosition)
  Q_PROPERTY(forms::TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
  Q_PROPERTY(forms::TBorderIcons BorderIcons READ BorderIcons WRITE SetBorderIcons)
  Q_PROPERTY(bool AutoScroll READ AutoScroll WRITE SetAutoScroll)

 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  TFont* Font() const { return font_; }
  // The height of a line of text at the design's resolution: the controls'
  // places scale with the measured height against it.
  int TextHeight() const { return textHeight_; }
  void SetTextHeight(int height) { textHeight_ = height; }
  TColor Color() const { return color_.value_or(clBtnFace); }
  void SetColor(TColor color);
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
  TPosition Position() const { return poDesigned; }
  void SetPosition(TPosition) {}
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  TBorderIcons BorderIcons() const;
  void SetBorderIcons(TBorderIcons icons);
  bool AutoScroll() const;
  void SetAutoScroll(bool on);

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
  // Once the reader has set the form's properties: applies its colors and
  // borders, and from then on each change of them at once.
  void Loaded();
  void ApplyColors();
  void ApplyBorders();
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
  TFont* font_ = nullptr;
  int textHeight_ = 13;
  std::optional<TColor> color_;
  TFormBorderStyle borderStyle_ = bsSizeable;
  std::optional<TBorderIcons> borderIcons_;
  bool loaded_ = false;
  QSize designedFrame_;
  bool frameFitted_ = false;
};

}  // namespace forms
