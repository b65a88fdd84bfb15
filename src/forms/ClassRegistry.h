// The component classes that a stored layout may name: how each is created
// and which of its events can be bound to a handler of the form.
#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class QWidget;

namespace forms {

class ClassRegistry {
 public:
  // An event of a class: a std::function member of the component.
  struct Event {
    QString name;
    QString parameters;  // as the handler must declare them, for error texts
    // True when the form's method can serve as the handler.
    std::function<bool(const QMetaMethod&)> fits;
    // Points the event at the form's method (an absolute method index).
    std::function<void(QObject* component, QObject* form, int methodIndex)> bind;
    std::function<void(QObject* component)> clear;
  };

  struct Class {
    QString name;
    const QMetaObject* metaObject = nullptr;
    bool windowed = false;
    // A windowed component is a child of the form's client area; any other
    // is owned by the form itself.
    std::function<QObject*(QWidget* client, QObject* form)> create;
    std::vector<Event> events;

    const Event* FindEvent(const QString& eventName) const;
  };

  // The classes of the library.
  static ClassRegistry Standard();

  void Add(Class entry);
  const Class* Find(const QString& className) const;

  template <class C>
  static Class Windowed(const QString& name, std::vector<Event> events = {}) {
    return {name, &C::staticMetaObject, true,
            [](QWidget* client, QObject*) -> QObject* { return new C(client); }, std::move(events)};
  }

  template <class C>
  static Class Windowless(const QString& name, std::vector<Event> events = {}) {
    return {name, &C::staticMetaObject, false,
            [](QWidget*, QObject* form) -> QObject* { return new C(form); }, std::move(events)};
  }

  template <class C, class... Args>
  static Event MakeEvent(const QString& name, std::function<void(Args...)> C::*member,
                         const QString& parameters) {
    static_assert(sizeof...(Args) > 0);
    Event event;
    event.name = name;
    event.parameters = parameters;
    event.fits = [](const QMetaMethod& method) { return Fits<Args...>(method); };
    event.bind = [member](QObject* component, QObject* form, int methodIndex) {
      static_cast<C*>(component)->*member = [form, methodIndex](Args... args) {
        // moc reads every argument, references included, through a pointer,
        // so a handler's change of a reference parameter reaches the caller.
        void* argv[] = {nullptr, const_cast<void*>(static_cast<const void*>(&args))...};
        // Straight into the form's own moc code, so that an exception thrown
        // by the handler crosses no frame of the toolkit.
        form->qt_metacall(QMetaObject::InvokeMetaMethod, methodIndex, argv);
      };
    };
    event.clear = [member](QObject* component) { static_cast<C*>(component)->*member = nullptr; };
    return event;
  }

 private:
  template <class... Args>
  static bool Fits(const QMetaMethod& method) {
    if (method.returnType() != QMetaType::Void) return false;
    if (method.parameterCount() != static_cast<int>(sizeof...(Args))) return false;
    const QMetaType types[] = {QMetaType::fromType<std::remove_cvref_t<Args>>()...};
    const bool byReference[] = {std::is_lvalue_reference_v<Args>...};
    for (int i = 0; i < method.parameterCount(); ++i)
      if (!ParameterIs(method, i, types[i], byReference[i])) return false;
    return true;
  }

  // moc knows no meta-type for a reference parameter, only the type's name
  // as the handler spells it (perhaps without its namespace).
  static bool ParameterIs(const QMetaMethod& method, int index, QMetaType type, bool byReference);

  std::vector<Class> classes_;
};

}  // namespace forms
