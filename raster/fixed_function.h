// A callable kept in place: the holder stores a copy of a small callable
// object inside itself, so that making, copying and assigning one never
// allocates (std::function allocates for a lambda that captures more than a
// couple of pointers, and so may throw std::bad_alloc where nothing else
// does). Only a trivially copyable callable of at most Capacity bytes fits -
// a lambda capturing references, pointers and plain values; anything larger,
// or anything that owns memory, is refused when it is compiled.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace kp {

template <class Signature, std::size_t Capacity = 128>
class TFixedFunction;

template <class R, class... Args, std::size_t Capacity>
class TFixedFunction<R(Args...), Capacity> {
 public:
  TFixedFunction() = default;

  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, TFixedFunction> &&
             std::is_invocable_r_v<R, std::remove_cvref_t<F>&, Args...>)
  TFixedFunction(F&& f) noexcept {  // NOLINT(google-explicit-constructor)
    using Target = std::remove_cvref_t<F>;
    static_assert(std::is_trivially_copyable_v<Target>,
                  "the callable must be trivially copyable (capture references or plain values)");
    static_assert(sizeof(Target) <= Capacity, "the callable does not fit the holder");
    static_assert(alignof(Target) <= alignof(std::max_align_t));
    ::new (static_cast<void*>(storage_)) Target(std::forward<F>(f));
    call_ = [](void* target, Args... args) -> R {
      return static_cast<R>((*std::launder(static_cast<Target*>(target)))(std::forward<Args>(args)...));
    };
  }

  explicit operator bool() const noexcept { return call_ != nullptr; }

  R operator()(Args... args) const {
    return call_(static_cast<void*>(storage_), std::forward<Args>(args)...);
  }

 private:
  alignas(std::max_align_t) mutable unsigned char storage_[Capacity] = {};
  R (*call_)(void*, Args...) = nullptr;
};

}  // namespace kp
