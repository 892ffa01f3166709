/*
 * Supplies std::expected and std::unexpected when the library's feature macro is absent, and
 * otherwise adds nothing. The general template keeps either a value or an error in a variant,
 * while the void form needs only an optional error. An unexpected carries the error into either
 * form through the converting constructors, so a function can return it directly.
 */
#pragma once
// clang 14 cannot compile libstdc++'s <expected> (it needs newer concepts support), so the fuzz
// build and clang-tidy (scripts/host-tidy.sh) force-include this stand-in with the part of the
// interface the host's code and tests use.
#include <version>

#if !defined(__cpp_lib_expected)
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

// clang-format 14 runs requires clauses into the declarations they constrain.
// clang-format off
namespace std {

template <class E>
class unexpected {
 public:
  template <class G = E>
    requires(is_constructible_v<E, G> && !is_same_v<remove_cvref_t<G>, unexpected>)
  // The requires clause keeps copies and moves away; clang-tidy 14 does not read it.
  // NOLINTNEXTLINE(bugprone-forwarding-reference-overload)
  constexpr explicit unexpected(G&& e) : e_(std::forward<G>(e)) {}
  constexpr const E& error() const& noexcept { return e_; }
  constexpr E& error() & noexcept { return e_; }
  constexpr E&& error() && noexcept { return std::move(e_); }
  template <class E2>
  friend constexpr bool operator==(const unexpected& x, const unexpected<E2>& y) {
    return x.error() == y.error();
  }

 private:
  E e_;
};
template <class E>
unexpected(E) -> unexpected<E>;

// Lets the constraints below tell an unexpected from an ordinary value.
template <class T>
struct is_unexpected_compat : false_type {};
template <class E>
struct is_unexpected_compat<unexpected<E>> : true_type {};

template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  constexpr expected()
    requires is_default_constructible_v<T>
      : v_(in_place_index<0>) {}
  // Leaving out unexpected sends a returned error to the constructors below even if T could be
  // built from it. The default U = T allows a braced list to initialise a T.
  template <class U = T>
    requires(is_constructible_v<T, U> && !is_same_v<remove_cvref_t<U>, expected> &&
             !is_unexpected_compat<remove_cvref_t<U>>::value)
  // As above, the requires clause keeps copies and moves away.
  // NOLINTNEXTLINE(bugprone-forwarding-reference-overload)
  constexpr expected(U&& u) : v_(in_place_index<0>, std::forward<U>(u)) {}
  // The index picks the error side explicitly. With expected<std::string, std::string> both
  // alternatives have the same type, so the type alone could not tell a value from an error.
  template <class G>
  constexpr expected(const unexpected<G>& u) : v_(in_place_index<1>, u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : v_(in_place_index<1>, std::move(u).error()) {}

  constexpr bool has_value() const noexcept { return v_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  // The comma runs check() first, so a missing value throws its std::logic_error before std::get
  // is reached.
  constexpr T& value() & { return check(), std::get<0>(v_); }
  constexpr const T& value() const& { return check(), std::get<0>(v_); }
  constexpr T&& value() && { return check(), std::get<0>(std::move(v_)); }
  // There is no check() here, but std::get still throws std::bad_variant_access when an error is
  // held. The error() accessors behave the same way when a value is held.
  constexpr T& operator*() & { return std::get<0>(v_); }
  constexpr const T& operator*() const& { return std::get<0>(v_); }
  constexpr T&& operator*() && { return std::get<0>(std::move(v_)); }
  constexpr T* operator->() { return &std::get<0>(v_); }
  constexpr const T* operator->() const { return &std::get<0>(v_); }
  constexpr E& error() & { return std::get<1>(v_); }
  constexpr const E& error() const& { return std::get<1>(v_); }
  constexpr E&& error() && { return std::get<1>(std::move(v_)); }
  // Returns a copy of the held value or the fallback converted to T; the expected itself is left
  // unchanged.
  template <class U>
  constexpr T value_or(U&& fallback) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
  }
  template <class T2, class E2>
    requires(!is_void_v<T2>)
  friend constexpr bool operator==(const expected& x, const expected<T2, E2>& y) {
    // Once both sides are known to be in the same state, only the alternative they hold is
    // compared.
    if (x.has_value() != y.has_value()) return false;
    return x.has_value() ? *x == *y : x.error() == y.error();
  }
  template <class T2>
    requires(!is_unexpected_compat<T2>::value)
  friend constexpr bool operator==(const expected& x, const T2& v) {
    // An expected that holds an error equals no plain value; testing that first keeps *x from
    // being evaluated.
    return x.has_value() && *x == v;
  }
  template <class E2>
  friend constexpr bool operator==(const expected& x, const unexpected<E2>& e) {
    return !x.has_value() && x.error() == e.error();
  }

 private:
  // Throws std::logic_error, so a handler for std::bad_expected_access would not catch it.
  constexpr void check() const {
    if (!has_value()) throw std::logic_error("expected holds an error");
  }
  // Index 0 is the value and index 1 the error; has_value() and the accessors rely on this order.
  variant<T, E> v_;
};

// Success has nothing to store, so an empty optional means success and a filled one holds the
// error. A default-constructed object is therefore a success, which is what `return {};` gives.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  constexpr expected() = default;
  template <class G>
  constexpr expected(const unexpected<G>& u) : e_(u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : e_(std::move(u).error()) {}

  constexpr bool has_value() const noexcept { return !e_.has_value(); }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr void value() const {
    if (e_) throw std::logic_error("expected holds an error");
  }
  constexpr void operator*() const noexcept {}
  // Dereferences the optional without a check, so call it only after has_value() was false.
  constexpr E& error() & { return *e_; }
  constexpr const E& error() const& { return *e_; }
  constexpr E&& error() && { return std::move(*e_); }
  template <class E2>
  friend constexpr bool operator==(const expected& x, const expected<void, E2>& y) {
    if (x.has_value() != y.has_value()) return false;
    // Two successes are equal at once; error() is read only when both sides hold one.
    return x.has_value() || x.error() == y.error();
  }
  template <class E2>
  friend constexpr bool operator==(const expected& x, const unexpected<E2>& e) {
    return !x.has_value() && x.error() == e.error();
  }

 private:
  optional<E> e_;
};

}  // namespace std
// clang-format on
#endif
