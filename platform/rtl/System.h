// Stand-in for the RTL's interface model: reference-counted interfaces asked
// for one another by identifier, a counting base object and one smart pointer.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// The root of the class tree: what an event's Sender is.
class TObject {
 public:
  virtual ~TObject() = default;
};

// An interface identifier.
struct TGUID {
  uint32_t D1;
  uint16_t D2, D3;
  uint8_t D4[8];
  friend bool operator==(const TGUID& a, const TGUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
  std::string ToString() const;
};

// The identifier of an interface, derived from its name: the stand-in's
// interfaces need only be told apart, and a name names one interface.
constexpr TGUID InterfaceID(std::string_view name) {
  auto fnv = [name](uint64_t h) {
    for (char c : name) {
      h ^= static_cast<unsigned char>(c);
      h *= 0x100000001B3ull;
    }
    return h;
  };
  const uint64_t a = fnv(0xCBF29CE484222325ull), b = fnv(0x84222325CBF29CE4ull);
  TGUID g{static_cast<uint32_t>(a >> 32), static_cast<uint16_t>(a >> 16), static_cast<uint16_t>(a), {}};
  for (int i = 0; i < 8; ++i) g.D4[i] = static_cast<uint8_t>(b >> (8 * (7 - i)));
  return g;
}

// The basic interface: query by identifier, add a reference, release one.
// Interfaces derive from it virtually so that an object implementing several
// of them holds one reference count.
struct IInterface {
  static constexpr TGUID IID = InterfaceID("IInterface");
  virtual bool QueryInterface(const TGUID& iid, void** obj) = 0;
  virtual int32_t _AddRef() = 0;
  virtual int32_t _Release() = 0;

 protected:
  virtual ~IInterface() = default;
};

// A counted reference to an interface (or to a counting object).
template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  explicit Ref(T* p) noexcept : p_(p) { if (p_) p_->_AddRef(); }
  Ref(const Ref& o) noexcept : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) noexcept : Ref(static_cast<T*>(o.get())) {}
  ~Ref() { reset(); }

  Ref& operator=(Ref o) noexcept { std::swap(p_, o.p_); return *this; }
  void reset() noexcept { if (T* p = std::exchange(p_, nullptr)) p->_Release(); }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.p_ == nullptr; }

  // Takes over a reference that was already added (as QueryInterface hands out).
  static Ref Adopt(T* p) noexcept { Ref r; r.p_ = p; return r; }

 private:
  T* p_ = nullptr;
};

// The first of the listed interfaces of Self whose identifier is IID, or none.
template <class... Interfaces, class T>
void* InterfaceOf(T* self, const TGUID& iid) {
  void* r = nullptr;
  ((r == nullptr && iid == Interfaces::IID ? (r = static_cast<Interfaces*>(self)) : nullptr), ...);
  return r;
}

// Base of reference-counted objects: frees itself when its last reference goes.
// Construction holds one count, so an object that hands out references to
// itself while it is being made (registering itself somewhere) is not freed
// when those go; MakeRef adopts that count as the first reference.
class TInterfacedObject : public virtual IInterface {
 public:
  TInterfacedObject() = default;
  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;

  bool QueryInterface(const TGUID& iid, void** obj) override;
  int32_t _AddRef() override { return ++refCount_; }
  int32_t _Release() override {
    int32_t n = --refCount_;
    if (n == 0) delete this;
    return n;
  }
  int32_t RefCount() const { return refCount_; }

 protected:
  ~TInterfacedObject() override = default;
  // Answers one interface identifier; descendants list what they implement
  // through TImplements, or override this.
  virtual void* GetInterface(const TGUID& iid);

 private:
  std::atomic<int32_t> refCount_{1};
};

// A counting object that implements the listed interfaces: QueryInterface
// answers each of them by its IID. The interfaces are virtual bases, so an
// interface may be listed together with the interfaces it derives from
// (IOTAModule with IOTAProject) and each is answered by its own IID.
template <class... Interfaces>
class TImplements : public TInterfacedObject, public virtual Interfaces... {
 protected:
  void* GetInterface(const TGUID& iid) override {
    void* r = InterfaceOf<Interfaces...>(this, iid);
    return r ? r : TInterfacedObject::GetInterface(iid);
  }
};

// A descendant of a counting class that implements further interfaces
// (a notifier wrapper deriving from the notifier base): QueryInterface answers
// them, then whatever Base answers.
template <class Base, class... Interfaces>
class TExtends : public Base, public virtual Interfaces... {
 public:
  using Base::Base;

 protected:
  void* GetInterface(const TGUID& iid) override {
    void* r = InterfaceOf<Interfaces...>(this, iid);
    return r ? r : Base::GetInterface(iid);
  }
};

// An object whose lifetime is managed elsewhere but that hands out interfaces
// (the window as delegate): references are not counted.
template <class... Interfaces>
class TNoRefCount : public virtual Interfaces... {
 public:
  bool QueryInterface(const TGUID& iid, void** obj) override {
    void* r = InterfaceOf<Interfaces...>(this, iid);
    if (!r && iid == IInterface::IID) r = static_cast<IInterface*>(this);
    *obj = r;
    return r != nullptr;
  }
  int32_t _AddRef() override { return -1; }
  int32_t _Release() override { return -1; }
};

// Asks an interface for another one by identifier (the RTL's Supports).
template <class T, class U>
Ref<T> Supports(U* intf) {
  if (!intf) return nullptr;
  void* out = nullptr;
  if (!intf->QueryInterface(T::IID, &out)) return nullptr;
  return Ref<T>::Adopt(static_cast<T*>(out));
}
template <class T, class U>
Ref<T> Supports(const Ref<U>& intf) { return Supports<T>(intf.get()); }

// Creates a counting object and hands out the first reference: the count
// its construction held.
template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
  static_assert(std::is_base_of_v<TInterfacedObject, T>, "MakeRef makes counting objects");
  return Ref<T>::Adopt(new T(std::forward<Args>(args)...));
}
