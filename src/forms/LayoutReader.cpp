#include "forms/LayoutReader.h"

#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

#include "forms/Exceptions.h"
#include "forms/Form.h"
#include "forms/Scaling.h"

namespace forms {

namespace {

const QStringList kFormKeys = {"class", "name", "properties", "components"};
const QStringList kComponentKeys = {"class", "name", "properties", "events"};
// Set by the reader on every windowed component rather than by the control.
const QStringList kPlaceProperties = {"Left", "Top", "Width", "Height", "TabOrder"};
// Lengths that follow the font as the controls' places do: a list's rows
// hold a line of its text.
const QStringList kFontLengths = {"ItemHeight"};
const QStringList kFormProperties = {"Font.Name",  "Font.Height", "Font.Style",  "Font.Charset",
                                     "Font.Color", "TextHeight",  "Color",       "Caption",
                                     "Left",       "Top",         "Width",       "Height",
                                     "Position",   "BorderStyle", "BorderIcons", "AutoScroll"};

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

struct NamedColor {
  const char* name;
  QPalette::ColorRole role;  // NoRole: a fixed colour
  QRgb rgb;
};

constexpr NamedColor kColors[] = {
    {"clBtnFace", QPalette::Button, 0},        {"clBtnText", QPalette::ButtonText, 0},
    {"clWindow", QPalette::Base, 0},           {"clWindowText", QPalette::WindowText, 0},
    {"clHighlight", QPalette::Highlight, 0},   {"clHighlightText", QPalette::HighlightedText, 0},
    {"clBlack", QPalette::NoRole, 0xff000000}, {"clWhite", QPalette::NoRole, 0xffffffff},
};

struct NamedFlag {
  const char* name;
  int value;
};

constexpr NamedFlag kFontStyles[] = {
    {"fsBold", 1}, {"fsItalic", 2}, {"fsUnderline", 4}, {"fsStrikeOut", 8}};

constexpr NamedFlag kBorderIcons[] = {
    {"biSystemMenu", Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint},
    {"biMinimize", Qt::WindowMinimizeButtonHint},
    {"biMaximize", Qt::WindowMaximizeButtonHint},
    {"biHelp", Qt::WindowContextHelpButtonHint}};

constexpr NamedFlag kBorderStyles[] = {{"bsSizeable", 0}, {"bsNone", Qt::FramelessWindowHint}};

}  // namespace

LayoutReader::LayoutReader(TForm& form, ClassRegistry registry)
    : form_(form), registry_(std::move(registry)), screenPpi_(ScreenPpi()) {}

void LayoutReader::Fail(const QString& text) const {
  throw Exception(QStringLiteral("%1: %2").arg(formName_, text));
}

QString LayoutReader::FormDescription() const {
  return QStringLiteral("%1 (%2)").arg(formName_,
                                       QString::fromLatin1(form_.metaObject()->className()));
}

int LayoutReader::ToInt(const QJsonValue& value, const QString& property,
                        const QString& where) const {
  const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
  if (!value.isDouble() || number != std::trunc(number) ||
      number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
    Fail(QStringLiteral("wrong value %1 of property \"%2\" of %3: a whole number is needed")
             .arg(ValueText(value), property, where));
  return static_cast<int>(number);
}

QString LayoutReader::ToName(const QJsonValue& value, const QString& property,
                             const QString& where) const {
  if (!value.isString())
    Fail(QStringLiteral("wrong value %1 of property \"%2\" of %3: a text is needed")
             .arg(ValueText(value), property, where));
  return value.toString();
}

QJsonObject LayoutReader::ToObject(const QJsonValue& value, const QString& what) const {
  if (value.isUndefined()) return {};
  if (!value.isObject()) Fail(QStringLiteral("%1 is not a JSON object").arg(what));
  return value.toObject();
}

void LayoutReader::Read(const QByteArray& layout) {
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
  if (className != formClass && !formClass.endsWith("::" + className))
    Fail(QStringLiteral("the layout is of class \"%1\", not %2").arg(className, formClass));
  form_.setObjectName(name);

  ReadFormProperties(ToObject(root.value("properties"), QStringLiteral("the form's properties")));
  const QJsonValue components = root.value("components");
  if (!components.isUndefined() && !components.isArray())
    Fail(QStringLiteral("the components are not a JSON array"));
  for (const QJsonValue& component : components.toArray()) ReadComponent(component);
  CheckFields();
  Finish();
}

void LayoutReader::ReadFormProperties(const QJsonObject& properties) {
  const QString where = FormDescription();
  for (const QString& key : properties.keys())
    if (!kFormProperties.contains(key))
      Fail(QStringLiteral("unknown property \"%1\" of %2").arg(key, where));

  const auto lookup = [&](const QJsonValue& value, const QString& property, const auto& table) {
    const QString key = ToName(value, property, where);
    for (const auto& entry : table)
      if (key == QLatin1String(entry.name)) return &entry;
    Fail(QStringLiteral("unknown value \"%1\" of property \"%2\" of %3").arg(key, property, where));
  };
  const auto lookupSet = [&](const QJsonValue& value, const QString& property, const auto& table) {
    if (!value.isArray())
      Fail(QStringLiteral("wrong value %1 of property \"%2\" of %3: a list of names is needed")
               .arg(ValueText(value), property, where));
    int bits = 0;
    for (const QJsonValue& item : value.toArray()) bits |= lookup(item, property, table)->value;
    return bits;
  };
  const auto color = [&](const QString& property) {
    const NamedColor* named = lookup(properties.value(property), property, kColors);
    return named->role == QPalette::NoRole ? QColor::fromRgba(named->rgb)
                                           : form_.palette().color(named->role);
  };

  const bool scaling = screenPpi_ != kDesignPpi;
  QFont font = form_.font();
  if (properties.contains("Font.Name"))
    font.setFamily(ToName(properties.value("Font.Name"), "Font.Name", where));
  if (properties.contains("Font.Height")) {
    int height = ToInt(properties.value("Font.Height"), "Font.Height", where);
    if (scaling) height = ScaledFontHeight(height, screenPpi_);
    if (height != 0) font.setPixelSize(std::abs(height));
  }
  if (properties.contains("Font.Style")) {
    const int style = lookupSet(properties.value("Font.Style"), "Font.Style", kFontStyles);
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
  }
  if (properties.contains("Font.Charset")) {
    // Text is Unicode throughout; the only character set is the default one.
    static constexpr NamedFlag kCharsets[] = {{"DEFAULT_CHARSET", 1}};
    lookup(properties.value("Font.Charset"), "Font.Charset", kCharsets);
  }
  form_.setFont(font);
  if (properties.contains("TextHeight")) {
    designedTextHeight_ = ToInt(properties.value("TextHeight"), "TextHeight", where);
    if (designedTextHeight_ <= 0)
      Fail(QStringLiteral("wrong value %1 of property \"TextHeight\" of %2")
               .arg(designedTextHeight_)
               .arg(where));
  }
  measuredTextHeight_ =
      scaling ? QFontMetrics(font).size(Qt::TextSingleLine, "0").height() : designedTextHeight_;

  QPalette palette = form_.palette();
  if (properties.contains("Font.Color"))
    palette.setColor(QPalette::WindowText, color("Font.Color"));
  if (properties.contains("Color")) palette.setColor(QPalette::Window, color("Color"));
  form_.setPalette(palette);

  if (properties.contains("Caption"))
    form_.SetCaption(ToName(properties.value("Caption"), "Caption", where));
  // The outer frame keeps its designed size at any resolution.
  if (properties.contains("Left")) form_.SetLeft(ToInt(properties.value("Left"), "Left", where));
  if (properties.contains("Top")) form_.SetTop(ToInt(properties.value("Top"), "Top", where));
  if (properties.contains("Width"))
    form_.SetWidth(ToInt(properties.value("Width"), "Width", where));
  if (properties.contains("Height"))
    form_.SetHeight(ToInt(properties.value("Height"), "Height", where));
  if (properties.contains("Position")) {
    // The window opens where it was designed; no other placement is offered.
    static constexpr NamedFlag kPositions[] = {{"poDesigned", 0}};
    lookup(properties.value("Position"), "Position", kPositions);
  }

  int flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (properties.contains("BorderStyle"))
    flags |= lookup(properties.value("BorderStyle"), "BorderStyle", kBorderStyles)->value;
  if (properties.contains("BorderIcons"))
    flags |= lookupSet(properties.value("BorderIcons"), "BorderIcons", kBorderIcons);
  else
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint;
  form_.setWindowFlags(Qt::WindowFlags(flags));

  if (properties.contains("AutoScroll")) {
    const QJsonValue autoScroll = properties.value("AutoScroll");
    if (!autoScroll.isBool())
      Fail(
          QStringLiteral("wrong value %1 of property \"AutoScroll\" of %2: true or false is needed")
              .arg(ValueText(autoScroll), where));
    const Qt::ScrollBarPolicy policy =
        autoScroll.toBool() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    form_.scroller_->setHorizontalScrollBarPolicy(policy);
    form_.scroller_->setVerticalScrollBarPolicy(policy);
  }
}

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
  if (form_.FindComponent(name)) Fail(QStringLiteral("a second component named %1").arg(name));
  const ClassRegistry::Class* type = registry_.Find(className);
  if (!type) Fail(QStringLiteral("unknown class \"%1\" of %2").arg(className, name));
  const QString where = QStringLiteral("%1 (%2)").arg(name, className);
  const QJsonObject properties =
      ToObject(object.value("properties"), QStringLiteral("the properties of %1").arg(where));
  const QJsonObject events =
      ToObject(object.value("events"), QStringLiteral("the events of %1").arg(where));

  QObject* component = type->create(form_.client_, &form_);
  component->setObjectName(name);
  form_.AddComponent(component);
  SetProperties(component, *type, properties, where);
  BindEvents(component, *type, events, where);
  AssignField(component, where);
}

void LayoutReader::SetProperties(QObject* component, const ClassRegistry::Class& type,
                                 const QJsonObject& properties, const QString& where) {
  QWidget* widget = type.windowed ? qobject_cast<QWidget*>(component) : nullptr;
  const QMetaObject* meta = component->metaObject();
  for (const QString& key : properties.keys()) {
    if (widget && kPlaceProperties.contains(key)) continue;
    if (meta->indexOfProperty(key.toLatin1().constData()) < 0)
      Fail(QStringLiteral("unknown property \"%1\" of %2").arg(key, where));
  }

  if (widget) {
    const auto place = [&](const char* property, int fallback) {
      return properties.contains(property) ? ToInt(properties.value(property), property, where)
                                           : fallback;
    };
    const QRect current = widget->geometry();
    QRect rect(place("Left", current.x()), place("Top", current.y()),
               place("Width", current.width()), place("Height", current.height()));
    if (screenPpi_ != kDesignPpi)
      rect = ScaledControlRect(rect, measuredTextHeight_, designedTextHeight_);
    widget->setGeometry(rect);
    if (properties.contains("TabOrder")) {
      const int order = ToInt(properties.value("TabOrder"), "TabOrder", where);
      if (order < 0)
        Fail(QStringLiteral("wrong value %1 of property \"TabOrder\" of %2").arg(order).arg(where));
      tabOrder_.emplace_back(order, widget);
    } else {
      tabOrder_.emplace_back(std::numeric_limits<int>::max(), widget);
    }
  }

  // In the order the class declares its properties, so that a range is set
  // before a position within it.
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    const QString name = QString::fromLatin1(property.name());
    if (properties.contains(name))
      WriteProperty(component, property, properties.value(name), where);
  }
}

void LayoutReader::WriteProperty(QObject* target, const QMetaProperty& property,
                                 const QJsonValue& value, const QString& where) {
  const QString name = QString::fromLatin1(property.name());
  if (!property.isWritable())
    Fail(QStringLiteral("property \"%1\" of %2 cannot be set").arg(name, where));
  QVariant variant;
  if (property.isEnumType()) {
    const QMetaEnum enumerator = property.enumerator();
    const auto keyValue = [&](const QJsonValue& key) {
      const QString text = ToName(key, name, where);
      bool ok = false;
      const int v = enumerator.keyToValue(text.toUtf8().constData(), &ok);
      if (!ok)
        Fail(
            QStringLiteral("unknown value \"%1\" of property \"%2\" of %3").arg(text, name, where));
      return v;
    };
    int bits = 0;
    if (property.isFlagType()) {
      if (!value.isArray())
        Fail(QStringLiteral("wrong value %1 of property \"%2\" of %3: a list of names is needed")
                 .arg(ValueText(value), name, where));
      for (const QJsonValue& key : value.toArray()) bits |= keyValue(key);
    } else {
      bits = keyValue(value);
    }
    if (property.metaType().sizeOf() != sizeof(int))
      Fail(QStringLiteral("property \"%1\" of %2 has a type the layout cannot hold")
               .arg(name, where));
    variant = QVariant(property.metaType(), &bits);
  } else {
    switch (property.metaType().id()) {
      case QMetaType::Bool:
        if (!value.isBool())
          Fail(QStringLiteral("wrong value %1 of property \"%2\" of %3: true or false is needed")
                   .arg(ValueText(value), name, where));
        variant = value.toBool();
        break;
      case QMetaType::Int: {
        int number = ToInt(value, name, where);
        if (screenPpi_ != kDesignPpi && kFontLengths.contains(name))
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
  void* argv[] = {variant.data(), &variant, &status, &flags};
  try {
    target->qt_metacall(QMetaObject::WriteProperty, property.propertyIndex(), argv);
  } catch (const Exception& e) {
    Fail(QStringLiteral("wrong value %1 of property \"%2\" of %3: %4")
             .arg(ValueText(value), name, where, e.Message()));
  }
}

void LayoutReader::BindEvents(QObject* component, const ClassRegistry::Class& type,
                              const QJsonObject& events, const QString& where) {
  const QMetaObject* formMeta = form_.metaObject();
  for (const QString& eventName : events.keys()) {
    const ClassRegistry::Event* event = type.FindEvent(eventName);
    if (!event) Fail(QStringLiteral("unknown event \"%1\" of %2").arg(eventName, where));
    const QString handler = ToName(events.value(eventName), eventName, where);
    int found = -1;
    bool named = false;
    for (int i = 0; i < formMeta->methodCount() && found < 0; ++i) {
      const QMetaMethod method = formMeta->method(i);
      if (method.methodType() != QMetaMethod::Method && method.methodType() != QMetaMethod::Slot)
        continue;
      if (QString::fromLatin1(method.name()) != handler) continue;
      named = true;
      if (event->fits(method)) found = i;
    }
    if (!named)
      Fail(QStringLiteral("unknown handler \"%1\" for %2 of %3").arg(handler, eventName, where));
    if (found < 0)
      Fail(QStringLiteral("handler \"%1\" for %2 of %3 must take %4")
               .arg(handler, eventName, where, event->parameters));
    event->bind(component, &form_, found);
    form_.unbinders_.push_back([clear = event->clear, bound = QPointer<QObject>(component)] {
      if (bound) clear(bound);
    });
  }
}

void LayoutReader::AssignField(QObject* component, const QString& where) {
  const QMetaObject* formMeta = form_.metaObject();
  const QString name = component->objectName();
  const int index = formMeta->indexOfProperty(name.toLatin1().constData());
  if (index < TForm::staticMetaObject.propertyCount())
    Fail(QStringLiteral("%1 has no field for %2").arg(FormDescription(), where));
  const QMetaProperty field = formMeta->property(index);
  const QMetaObject* fieldClass = field.metaType().metaObject();
  if (!field.metaType().flags().testFlag(QMetaType::PointerToQObject) || !fieldClass)
    Fail(QStringLiteral("field \"%1\" of %2 is not a component").arg(name, FormDescription()));
  if (!component->metaObject()->inherits(fieldClass))
    Fail(QStringLiteral("field \"%1\" of %2 is a %3, which %4 is not")
             .arg(name, FormDescription(), QString::fromLatin1(fieldClass->className()), where));
  QObject* pointer = component;
  int status = -1;
  int flags = 0;
  void* argv[] = {&pointer, nullptr, &status, &flags};
  form_.qt_metacall(QMetaObject::WriteProperty, index, argv);
}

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
  std::stable_sort(tabOrder_.begin(), tabOrder_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < tabOrder_.size(); ++i)
    QWidget::setTabOrder(tabOrder_[i - 1].second, tabOrder_[i].second);
  // The chain is a ring; where the window enters it is the focus it starts with.
  if (!tabOrder_.empty()) tabOrder_.front().second->setFocus(Qt::OtherFocusReason);

  QSize extent(0, 0);
  for (const auto& [order, widget] : tabOrder_) {
    extent =
        extent.expandedTo(QSize(widget->x() + widget->width(), widget->y() + widget->height()));
    if (widget->accessibleName().isEmpty()) {
      const QString caption = widget->property("Caption").toString();
      widget->setAccessibleName(caption.isEmpty() ? widget->objectName() : caption);
    }
  }
  form_.client_->setMinimumSize(extent);
}

}  // namespace forms
