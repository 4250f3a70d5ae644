// vost/function.hpp - an owning, type-erased callable
// function<R(P...)> holds one target (a plain function, a lambda, any object whose call with
// P... yields something convertible to R) in a heap-allocated container that it owns:
//   - empty by default, after reset(), after being moved from, and when built from a null
//     function pointer or nullptr; operator bool tells whether a target is held;
//   - a copy copies the target (container::copy), a move hands the container over untouched;
//   - the call passes its arguments on as they came (references stay references) and returns
//     the target's result. The target is called as a non-const object, so a mutable lambda may
//     keep state between calls. Calling an empty function is the caller's error (no check).
// An untyped pointer (void*, const void*) says nothing about how to call what it points at, so
// that constructor is deleted: such code does not compile. Use nullptr for "no target".
// Allocation failure throws std::bad_alloc; whatever the target throws passes through.
#ifndef VOST_FUNCTION_HPP
#define VOST_FUNCTION_HPP

#include "vost/detail/abi.hpp"

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

VOST_NAMESPACE_BEGIN

template <typename Signature> struct function;

template <typename R, typename... P> struct function<R(P...)> {
  // The polymorphic holder of a target; the order of its virtual operations is fixed.
  struct container {
    virtual R operator()(P... p) const = 0;
    virtual container* copy() const = 0;  // a new container holding a copy of the target
    virtual ~container() {}
  };

  // The container for a target of type T.
  template <typename T> struct holder final : container {
    mutable T target;
    explicit holder(T&& target_) : target(static_cast<T&&>(target_)) {}
    explicit holder(const T& target_) : target(target_) {}
    R operator()(P... p) const override {
      if constexpr (std::is_void_v<R>) {
        std::invoke(target, static_cast<P&&>(p)...);
      } else {
        return std::invoke(target, static_cast<P&&>(p)...);
      }
    }
    container* copy() const override { return new holder(static_cast<const T&>(target)); }
  };

  // Whether a value of type F can become a target (not another function of this type, nor nullptr).
  template <typename F> static constexpr bool accepts = !std::is_same_v<F, function> &&
                                                        !std::is_same_v<F, std::nullptr_t> &&
                                                        std::is_invocable_r_v<R, F&, P...>;

  container* callback;  // owned; null when empty

  constexpr function() noexcept : callback(nullptr) {}
  constexpr function(std::nullptr_t) noexcept : callback(nullptr) {}
  function(R (*target)(P...)) : callback(target ? new holder<R (*)(P...)>(target) : nullptr) {}
  function(const volatile void*) = delete;
  template <typename F, typename = std::enable_if_t<accepts<F>>> function(F target) : callback(nullptr) {
    if constexpr (std::is_pointer_v<F> || std::is_member_pointer_v<F>) {
      if (!target) return;  // a null pointer of a compatible type is no target either
    }
    callback = new holder<F>(static_cast<F&&>(target));
  }
  function(const function& source) : callback(source.callback ? source.callback->copy() : nullptr) {}
  function(function&& source) noexcept : callback(source.callback) { source.callback = nullptr; }
  ~function() { delete callback; }

  // Copies the source's target first, so a failed copy leaves this function unchanged.
  function& operator=(const function& source) {
    if (this != &source) {
      container* copied = source.callback ? source.callback->copy() : nullptr;
      delete callback;
      callback = copied;
    }
    return *this;
  }
  function& operator=(function&& source) noexcept {
    if (this != &source) {
      delete callback;
      callback = source.callback;
      source.callback = nullptr;
    }
    return *this;
  }
  function& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }
  function& operator=(R (*target)(P...)) { return *this = function(target); }
  template <typename F, typename = std::enable_if_t<accepts<F>>> function& operator=(F target) {
    return *this = function(static_cast<F&&>(target));
  }

  // Releases the target; the function is empty afterwards.
  void reset() noexcept {
    delete callback;
    callback = nullptr;
  }

  explicit operator bool() const noexcept { return callback != nullptr; }

  R operator()(P... p) const { return (*callback)(static_cast<P&&>(p)...); }
};

VOST_NAMESPACE_END

#endif
