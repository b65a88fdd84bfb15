/*
 * Builds a form from its JSON layout and stops with an Exception at the first thing it does not
 * know. Read sets the form's own properties first, because the controls are scaled by its font,
 * then creates each component in turn. ReadComponent places it, sets its properties, binds its
 * events and stores it in the form's field of the same name. CheckFields and Finish need all
 * components, so they come last. The properties are reached through the toolkit's meta-objects,
 * with names checked by Find before WriteProperty converts and writes the values.
 */
#include "forms/LayoutReader.h"

#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "forms/Exceptions.h"
#include "forms/Form.h"
#include "forms/Scaling.h"

namespace forms {

namespace {

// A key outside these lists stops the reading, so that a misspelt one is not silently passed over.
const QStringList kFormKeys = {"class", "name", "properties", "components"};
const QStringList kComponentKeys = {"class", "name", "properties", "events"};
// Set by the reader on every windowed component rather than by the control.
const QStringList kPlaceProperties = {"Left",   "Top",      "Width",
                                      "Height", "TabOrder", "AccessibleName"};
// Lengths that follow the font as the controls' places do: a list's rows
// hold a line of its text.
const QStringList kFontLengths = {"ItemHeight"};
// Whole numbers below which a property the reader itself uses is wrong.
const std::pair<const char*, int> kLeastValues[] = {{"TextHeight", 1}, {"TabOrder", 0}};

// Gives a value as it would stand in the layout, for use in error messages.
QString ValueText(const QJsonValue& value) {
  if (value.isString()) return QStringLiteral("\"%1\"").arg(value.toString());
  if (value.isArray())
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
  if (value.isObject())
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.isDouble()) return QString::number(value.toDouble());
  return QStringLiteral("null");
}

}  // namespace

LayoutReader::LayoutReader(TForm& form, ClassRegistry registry)
    : form_(form), registry_(std::move(registry)), screenPpi_(ScreenPpi()) {}

// Does not return, and the callers rely on it: what follows a call may take the check as passed.
void LayoutReader::Fail(const QString& text) const {
  throw Exception(QStringLiteral("%1: %2").arg(formName_, text));
}

QString LayoutReader::FormDescription() const {
  return QStringLiteral("%1 (%2)").arg(formName_,
                                       QString::fromLatin1(form_.metaObject()->className()));
}

void LayoutReader::WrongValue(const QString& valueText, const QString& property,
                              const QString& where, const QString& why) const {
  const QString text =
      QStringLiteral("wrong value %1 of property \"%2\" of %3").arg(valueText, property, where);
  Fail(why.isEmpty() ? text : QStringLiteral("%1: %2").arg(text, why));
}

int LayoutReader::ToInt(const QJsonValue& value, const QString& property,
                        const QString& where) const {
  // What is not a number becomes NaN. 12.0 passes and 12.5 does not; the range is tested before
  // the cast, which is undefined for a double that does not fit an int.
  const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
  if (!value.isDouble() || number != std::trunc(number) ||
      number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
    WrongValue(ValueText(value), property, where, QStringLiteral("a whole number is needed"));
  const int whole = static_cast<int>(number);
  // The least values go by the property's name alone, whatever object it belongs to: a TextHeight
  // of 0 or a TabOrder of -1 is refused.
  for (const auto& [name, least] : kLeastValues)
    if (property == QLatin1String(name) && whole < least)
      WrongValue(QString::number(whole), property, where);
  return whole;
}

QString LayoutReader::ToName(const QJsonValue& value, const QString& property,
                             const QString& where) const {
  if (!value.isString())
    WrongValue(ValueText(value), property, where, QStringLiteral("a text is needed"));
  return value.toString();
}

QJsonObject LayoutReader::ToObject(const QJsonValue& value, const QString& what) const {
  // A key left out counts as an empty object, but an explicit null is refused.
  if (value.isUndefined()) return {};
  if (!value.isObject()) Fail(QStringLiteral("%1 is not a JSON object").arg(what));
  return value.toObject();
}

void LayoutReader::Read(const QByteArray& layout) {
  // Until the layout's own name is known, messages begin with the form's class.
  formName_ = QString::fromLatin1(form_.metaObject()->className());
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(layout, &error);
  if (error.error != QJsonParseError::NoError)
    Fail(QStringLiteral("the layout is not valid JSON (%1 at offset %2)")
             .arg(error.errorString())
             .arg(error.offset));
  if (!document.isObject()) Fail(QStringLiteral("the layout is not a JSON object"));
  const QJsonObject root = document.object();
  const QString name = root.value("name").toString();
  if (name.isEmpty()) Fail(QStringLiteral("the layout names no form"));
  formName_ = name;
  for (const QString& key : root.keys())
    if (!kFormKeys.contains(key)) Fail(QStringLiteral("unknown key \"%1\" in the layout").arg(key));
  const QString className = root.value("class").toString();
  const QString formClass = QString::fromLatin1(form_.metaObject()->className());
  // The layout may leave out the namespace: "MainForm" fits app::MainForm, but not
  // app::OtherMainForm, as the "::" must stand before it.
  if (className != formClass && !formClass.endsWith("::" + className))
    Fail(QStringLiteral("the layout is of class \"%1\", not %2").arg(className, formClass));
  form_.setObjectName(name);

  const QJsonObject properties =
      ToObject(root.value("properties"), QStringLiteral("the form's properties"));
  // The form's own properties, not those of the toolkit's window nor the fields of the form.
  const int first = TForm::staticMetaObject.propertyOffset();
  const int last = TForm::staticMetaObject.propertyCount();
  // All names are checked before the first value is set, as SetProperties passes over names it
  // does not find.
  CheckNames(&form_, first, last, properties, {}, FormDescription());
  SetProperties(&form_, first, last, properties, FormDescription());
  // Applies the form's font, which the measurement below depends on, before any control is made.
  form_.Loaded();
  designedTextHeight_ = form_.TextHeight();
  // At the design's resolution both heights are equal and nothing is scaled. Elsewhere a line of
  // text is measured in the form's font: 26 against a designed 13 doubles the controls' places.
  measuredTextHeight_ = screenPpi_ != kDesignPpi
                            ? QFontMetrics(form_.font()).size(Qt::TextSingleLine, "0").height()
                            : designedTextHeight_;
  const QJsonValue components = root.value("components");
  // A layout without this key is a form without components; a value that is not an array is an
  // error.
  if (!components.isUndefined() && !components.isArray())
    Fail(QStringLiteral("the components are not a JSON array"));
  for (const QJsonValue& component : components.toArray()) ReadComponent(component);
  CheckFields();
  Finish();
}

// Whatever can be checked without the component is checked before it is created.
void LayoutReader::ReadComponent(const QJsonValue& value) {
  if (!value.isObject()) Fail(QStringLiteral("a component is not a JSON object"));
  const QJsonObject object = value.toObject();
  const QString name = object.value("name").toString();
  const QString className = object.value("class").toString();
  if (name.isEmpty())
    Fail(QStringLiteral("a component of class \"%1\" has no name").arg(className));
  for (const QString& key : object.keys())
    if (!kComponentKeys.contains(key))
      Fail(QStringLiteral("unknown key \"%1\" in component %2").arg(key, name));
  // Names must be unique, since both FindComponent and the form's fields go by them.
  if (form_.FindComponent(name)) Fail(QStringLiteral("a second component named %1").arg(name));
  const ClassRegistry::Class* type = registry_.Find(className);
  if (!type) Fail(QStringLiteral("unknown class \"%1\" of %2").arg(className, name));
  const QString where = QStringLiteral("%1 (%2)").arg(name, className);
  const QJsonObject properties =
      ToObject(object.value("properties"), QStringLiteral("the properties of %1").arg(where));
  const QJsonObject events =
      ToObject(object.value("events"), QStringLiteral("the events of %1").arg(where));

  QObject* component = type->create(form_.Client(), &form_);
  component->setObjectName(name);
  // From here the form deletes the component, also when a later step throws.
  form_.AddComponent(component);
  // Null for a windowless component: it gets no place, and a key such as "Left" is then refused
  // unless its class declares that property.
  QWidget* widget = type->windowed ? qobject_cast<QWidget*>(component) : nullptr;
  const int count = component->metaObject()->propertyCount();
  CheckNames(component, 0, count, properties, widget ? kPlaceProperties : QStringList(), where);
  if (widget) Place(widget, properties, where);
  SetProperties(component, 0, count, properties, where);
  // Bound after the properties are set, so that giving a component its first values calls none of
  // its handlers.
  BindEvents(component, *type, events, where);
  AssignField(component, where);
}

// Finds the object and property that a key means. For "Font.Height" it looks up Font, reads the
// object it points to and searches that for Height. A key that names a part without a dot is
// refused, as is a dot after a plain property.
std::optional<LayoutReader::Target> LayoutReader::Find(QObject* object, int first, int last,
                                                       const QString& key) {
  const qsizetype dot = key.indexOf(u'.');
  const QMetaObject* meta = object->metaObject();
  const int index = meta->indexOfProperty((dot < 0 ? key : key.left(dot)).toLatin1().constData());
  // A name that is not found has the index -1, which also falls below first.
  if (index < first || index >= last) return std::nullopt;
  const QMetaProperty property = meta->property(index);
  const bool holdsPart = property.metaType().flags().testFlag(QMetaType::PointerToQObject);
  if (dot < 0) {
    if (holdsPart) return std::nullopt;
    return Target{object, property};
  }
  QObject* part = holdsPart ? property.read(object).value<QObject*>() : nullptr;
  if (!part) return std::nullopt;
  const QMetaObject* partMeta = part->metaObject();
  // Only what the part's own class declares can be set, not what it inherits, such as objectName.
  return Find(part, partMeta->propertyOffset(), partMeta->propertyCount(), key.mid(dot + 1));
}

void LayoutReader::CheckNames(QObject* object, int first, int last, const QJsonObject& properties,
                              const QStringList& readerOwn, const QString& where) const {
  for (const QString& key : properties.keys()) {
    // Place reads these keys, so the component need not have such properties.
    if (readerOwn.contains(key)) continue;
    if (!Find(object, first, last, key))
      Fail(QStringLiteral("unknown property \"%1\" of %2").arg(key, where));
  }
}

void LayoutReader::Place(QWidget* widget, const QJsonObject& properties, const QString& where) {
  const auto place = [&](const char* property, int fallback) {
    return properties.contains(property) ? ToInt(properties.value(property), property, where)
                                         : fallback;
  };
  // A side that the layout leaves out keeps the widget's present value.
  const QRect current = widget->geometry();
  QRect rect(place("Left", current.x()), place("Top", current.y()), place("Width", current.width()),
             place("Height", current.height()));
  // The whole rectangle is scaled, including the sides that came from the widget itself.
  if (screenPpi_ != kDesignPpi)
    rect = ScaledControlRect(rect, measuredTextHeight_, designedTextHeight_);
  widget->setGeometry(rect);
  // A control without a TabOrder gets the greatest number and so comes after the numbered ones.
  tabOrder_.emplace_back(place("TabOrder", std::numeric_limits<int>::max()), widget);
  // What a screen reader calls the control, where the program names its role.
  if (properties.contains("AccessibleName"))
    widget->setAccessibleName(ToName(properties.value("AccessibleName"), "AccessibleName", where));
}

// Walks the class's properties, not the layout's keys, because QJsonObject gives its keys in
// alphabetical order. A key that matches no property is passed over without a word, so CheckNames
// must run first.
void LayoutReader::SetProperties(QObject* object, int first, int last,
                                 const QJsonObject& properties, const QString& where) {
  // In the order the class declares its properties, so that a range is set
  // before a position within it; a part (the form's Font) where it is declared.
  const QMetaObject* meta = object->metaObject();
  for (int i = first; i < last; ++i) {
    const QMetaProperty property = meta->property(i);
    const QString name = QString::fromLatin1(property.name());
    if (property.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
      QObject* part = property.read(object).value<QObject*>();
      if (!part) continue;
      const QMetaObject* partMeta = part->metaObject();
      // The same range of properties that Find accepts for a part, so each key it let through is
      // met here.
      for (int j = partMeta->propertyOffset(); j < partMeta->propertyCount(); ++j) {
        const QMetaProperty partProperty = partMeta->property(j);
        const QString key = name + u'.' + QString::fromLatin1(partProperty.name());
        if (properties.contains(key))
          WriteProperty(part, partProperty, properties.value(key), key, where);
      }
    } else if (properties.contains(name)) {
      WriteProperty(object, property, properties.value(name), name, where);
    }
  }
}

// Turns the JSON value into a variant of exactly the property's type, then writes it. A type that
// is not an enum, bool, int or string is refused.
void LayoutReader::WriteProperty(QObject* target, const QMetaProperty& property,
                                 const QJsonValue& value, const QString& name,
                                 const QString& where) {
  if (!property.isWritable())
    Fail(QStringLiteral("property \"%1\" of %2 cannot be set").arg(name, where));
  QVariant variant;
  if (property.isEnumType()) {
    const QMetaEnum enumerator = property.enumerator();
    const auto keyValue = [&](const QJsonValue& key) {
      const QString text = ToName(key, name, where);
      bool ok = false;
      // Names are matched exactly, with case, and a number in place of a name is refused by
      // ToName.
      const int v = enumerator.keyToValue(text.toUtf8().constData(), &ok);
      if (!ok)
        Fail(
            QStringLiteral("unknown value \"%1\" of property \"%2\" of %3").arg(text, name, where));
      return v;
    };
    int bits = 0;
    if (property.isFlagType()) {
      if (!value.isArray())
        WrongValue(ValueText(value), name, where, QStringLiteral("a list of names is needed"));
      // The named flags are joined. An empty list gives 0, which is still written: BorderIcons as
      // [] leaves a form no buttons, while a layout without the key leaves the default ones.
      for (const QJsonValue& key : value.toArray()) bits |= keyValue(key);
    } else {
      bits = keyValue(value);
    }
    // The variant copies as many bytes as its type has from bits, so the type must be the size of
    // an int.
    if (property.metaType().sizeOf() != sizeof(int))
      Fail(QStringLiteral("property \"%1\" of %2 has a type the layout cannot hold")
               .arg(name, where));
    variant = QVariant(property.metaType(), &bits);
  } else {
    switch (property.metaType().id()) {
      case QMetaType::Bool:
        if (!value.isBool())
          WrongValue(ValueText(value), name, where, QStringLiteral("true or false is needed"));
        variant = value.toBool();
        break;
      case QMetaType::Int: {
        int number = ToInt(value, name, where);
        // The font's height follows the resolution and not the measured text: when the form's own
        // font is set, the text has not been measured yet.
        if (screenPpi_ != kDesignPpi && name == QLatin1String("Font.Height"))
          number = ScaledFontHeight(number, screenPpi_);
        else if (screenPpi_ != kDesignPpi && kFontLengths.contains(name))
          number = ScaleValue(number, measuredTextHeight_, designedTextHeight_);
        variant = number;
        break;
      }
      case QMetaType::QString:
        variant = ToName(value, name, where);
        break;
      default:
        Fail(QStringLiteral("property \"%1\" of %2 has a type the layout cannot hold")
                 .arg(name, where));
    }
  }
  // Through the component's own moc code rather than QMetaProperty::write,
  // so that a setter's exception (a value out of range) crosses no frame of
  // the toolkit.
  int status = -1;
  int flags = 0;
  // The generated code reads the value through argv[0] by a plain cast, so the variant must
  // already hold the right type.
  void* argv[] = {variant.data(), &variant, &status, &flags};
  try {
    // The index counts from the topmost base class, as qt_metacall expects.
    target->qt_metacall(QMetaObject::WriteProperty, property.propertyIndex(), argv);
  } catch (const Exception& e) {
    // The setter's message is thrown on with the value, property and component it concerns.
    WrongValue(ValueText(value), name, where, e.Message());
  }
}

// For each event, finds a method of the form with the handler's name and fitting parameters, and
// binds it by its index.
void LayoutReader::BindEvents(QObject* component, const ClassRegistry::Class& type,
                              const QJsonObject& events, const QString& where) {
  const QMetaObject* formMeta = form_.metaObject();
  for (const QString& eventName : events.keys()) {
    const ClassRegistry::Event* event = type.FindEvent(eventName);
    if (!event) Fail(QStringLiteral("unknown event \"%1\" of %2").arg(eventName, where));
    const QString handler = ToName(events.value(eventName), eventName, where);
    int found = -1;
    // Keeps apart two errors: no method of that name, and one whose parameters do not fit.
    bool named = false;
    for (int i = 0; i < formMeta->methodCount() && found < 0; ++i) {
      const QMetaMethod method = formMeta->method(i);
      // Signals are no handlers, even if the name is the same.
      if (method.methodType() != QMetaMethod::Method && method.methodType() != QMetaMethod::Slot)
        continue;
      if (QString::fromLatin1(method.name()) != handler) continue;
      named = true;
      // With overloads the search goes on past those that do not fit; the first that fits is
      // taken.
      if (event->fits(method)) found = i;
    }
    if (!named)
      Fail(QStringLiteral("unknown handler \"%1\" for %2 of %3").arg(handler, eventName, where));
    if (found < 0)
      Fail(QStringLiteral("handler \"%1\" for %2 of %3 must take %4")
               .arg(handler, eventName, where, event->parameters));
    event->bind(component, &form_, found);
    // The form's destructor runs these first. The component may have been deleted before that, so
    // it is held by a QPointer and then skipped.
    form_.unbinders_.push_back([clear = event->clear, bound = QPointer<QObject>(component)] {
      if (bound) clear(bound);
    });
  }
}

void LayoutReader::AssignField(QObject* component, const QString& where) {
  const QMetaObject* formMeta = form_.metaObject();
  const QString name = component->objectName();
  const int index = formMeta->indexOfProperty(name.toLatin1().constData());
  // Below this count lie the toolkit's and TForm's own properties, and -1 for no property at all:
  // a component named Caption does not pass for a field.
  if (index < TForm::staticMetaObject.propertyCount())
    Fail(QStringLiteral("%1 has no field for %2").arg(FormDescription(), where));
  const QMetaProperty field = formMeta->property(index);
  const QMetaObject* fieldClass = field.metaType().metaObject();
  if (!field.metaType().flags().testFlag(QMetaType::PointerToQObject) || !fieldClass)
    Fail(QStringLiteral("field \"%1\" of %2 is not a component").arg(name, FormDescription()));
  // The write below does not check the class, so a field declared as one control must be kept from
  // receiving another here.
  if (!component->metaObject()->inherits(fieldClass))
    Fail(QStringLiteral("field \"%1\" of %2 is a %3, which %4 is not")
             .arg(name, FormDescription(), QString::fromLatin1(fieldClass->className()), where));
  QObject* pointer = component;
  int status = -1;
  int flags = 0;
  // For a field the value is the pointer itself, so argv[0] is the address of that pointer, not of
  // the component.
  void* argv[] = {&pointer, nullptr, &status, &flags};
  form_.qt_metacall(QMetaObject::WriteProperty, index, argv);
}

// The counterpart of AssignField: there each component needs a field, here each component field
// needs a component. It tells by null, so the form's fields must start as null.
void LayoutReader::CheckFields() const {
  const QMetaObject* formMeta = form_.metaObject();
  for (int i = TForm::staticMetaObject.propertyCount(); i < formMeta->propertyCount(); ++i) {
    const QMetaProperty field = formMeta->property(i);
    if (!field.metaType().flags().testFlag(QMetaType::PointerToQObject)) continue;
    if (!field.read(&form_).value<QObject*>())
      Fail(QStringLiteral("the layout has no component for field \"%1\"")
               .arg(QString::fromLatin1(field.name())));
  }
}

void LayoutReader::Finish() {
  // Stable, so controls with equal numbers, or with none, keep the layout's order: 2, none, 0
  // becomes 0, 2, none.
  std::stable_sort(tabOrder_.begin(), tabOrder_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < tabOrder_.size(); ++i)
    QWidget::setTabOrder(tabOrder_[i - 1].second, tabOrder_[i].second);
  // The chain is a ring; where the window enters it is the focus it starts with.
  if (!tabOrder_.empty()) tabOrder_.front().second->setFocus(Qt::OtherFocusReason);

  // The least area that holds all controls at their scaled places: one at 10, 20 of 100 by 30
  // needs 110 by 50. As the client's minimum size it makes the form scroll rather than cut
  // controls off.
  QSize extent(0, 0);
  for (const auto& [order, widget] : tabOrder_) {
    extent =
        extent.expandedTo(QSize(widget->x() + widget->width(), widget->y() + widget->height()));
    // A name given by the layout stands. Otherwise the caption serves, and for a control without
    // one, its component name.
    if (widget->accessibleName().isEmpty()) {
      const QString caption = widget->property("Caption").toString();
      widget->setAccessibleName(caption.isEmpty() ? widget->objectName() : caption);
    }
  }
  form_.Client()->setMinimumSize(extent);
}

}  // namespace forms
