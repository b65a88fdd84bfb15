// Builds a form from its stored layout (JSON): creates each component by its
// class name, sets its properties by name, binds its events to the form's
// handlers by name and fills the form's field of the component's name.
// Anything it does not know is an error that names it; nothing is skipped.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaProperty>
#include <QString>
#include <utility>
#include <vector>

#include "forms/ClassRegistry.h"

class QWidget;

namespace forms {

class TForm;

class LayoutReader {
 public:
  LayoutReader(TForm& form, ClassRegistry registry);

  // The screen's resolution in pixels per inch; by default the primary
  // screen's logical resolution.
  void SetScreenPpi(int ppi) { screenPpi_ = ppi; }

  // Throws forms::Exception, e.g.
  // `Form1: unknown property "Foo" of MediaPlayer1 (TMediaPlayer)`.
  void Read(const QByteArray& layout);

 private:
  [[noreturn]] void Fail(const QString& text) const;
  QString FormDescription() const;
  void ReadFormProperties(const QJsonObject& properties);
  void ReadComponent(const QJsonValue& value);
  void SetProperties(QObject* component, const ClassRegistry::Class& type,
                     const QJsonObject& properties, const QString& where);
  void WriteProperty(QObject* target, const QMetaProperty& property, const QJsonValue& value,
                     const QString& where);
  void BindEvents(QObject* component, const ClassRegistry::Class& type, const QJsonObject& events,
                  const QString& where);
  void AssignField(QObject* component, const QString& where);
  void CheckFields() const;
  void Finish();

  int ToInt(const QJsonValue& value, const QString& property, const QString& where) const;
  QString ToName(const QJsonValue& value, const QString& property, const QString& where) const;
  QJsonObject ToObject(const QJsonValue& value, const QString& what) const;

  TForm& form_;
  ClassRegistry registry_;
  QString formName_;
  int screenPpi_;
  int designedTextHeight_ = 13;
  int measuredTextHeight_ = 13;
  std::vector<std::pair<int, QWidget*>> tabOrder_;
};

}  // namespace forms
