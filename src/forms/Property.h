// Field-like access to a control's state, so that the program can write
// `ScrollBar1->Position = x` while the control still runs its setter.
//
// Naming: where a control has such a field, the field takes the bare name
// (`Position`) and its accessors are `GetPosition` and `SetPosition`; every
// other setting has a getter of the bare name and a setter with `Set`
// (`AutoEnable()`, `SetAutoEnable`). So `Get` means a field of that name.
#pragma once

#include <utility>

namespace forms {

template <class Owner, class T, T (Owner::*Get)() const, void (Owner::*Set)(T)>
class Property {
 public:
  explicit Property(Owner* owner) : owner_(owner) {}
  Property(const Property&) = delete;
  Property& operator=(const Property& other) { return *this = T(other); }

  operator T() const { return (owner_->*Get)(); }
  Property& operator=(T value) {
    (owner_->*Set)(std::move(value));
    return *this;
  }

 private:
  Owner* owner_;
};

template <class Owner, class T, T (Owner::*Get)() const>
class ReadOnlyProperty {
 public:
  explicit ReadOnlyProperty(const Owner* owner) : owner_(owner) {}
  ReadOnlyProperty(const ReadOnlyProperty&) = delete;
  ReadOnlyProperty& operator=(const ReadOnlyProperty&) = delete;

  operator T() const { return (owner_->*Get)(); }

 private:
  const Owner* owner_;
};

// `Items->Strings[i]`: an indexed read-only property.
template <class Owner, class T, T (Owner::*Get)(int) const>
class IndexedProperty {
 public:
  explicit IndexedProperty(const Owner* owner) : owner_(owner) {}
  IndexedProperty(const IndexedProperty&) = delete;
  IndexedProperty& operator=(const IndexedProperty&) = delete;

  T operator[](int index) const { return (owner_->*Get)(index); }

 private:
  const Owner* owner_;
};

}  // namespace forms
