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
#include <QStringList>
#include <optional>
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
  // A property a layout key names: "Caption", or "Font.Name" for the
  // property Name of the part that the property Font holds.
  struct Target {
    QObject* object;
    QMetaProperty property;
  };

  [[noreturn]] void Fail(const QString& text) const;
  // "wrong value ... of property ...", with the reason when there is one.
  [[noreturn]] void WrongValue(const QString& valueText, const QString& property,
                               const QString& where, const QString& why = {}) const;
  QString FormDescription() const;
  void ReadComponent(const QJsonValue& value);
  // Of the properties of object from index first to before last.
  static std::optional<Target> Find(QObject* object, int first, int last, const QString& key);
  // Every key must name a property, unless the reader sets it itself.
  void CheckNames(QObject* object, int first, int last, const QJsonObject& properties,
                  const QStringList& readerOwn, const QString& where) const;
  void Place(QWidget* widget, const QJsonObject& properties, const QString& where);
  void SetProperties(QObject* object, int first, int last, const QJsonObject& properties,
                     const QString& where);
  void WriteProperty(QObject* target, const QMetaProperty& property, const QJsonValue& value,
                     const QString& name, const QString& where);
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
