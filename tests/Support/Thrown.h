#pragma once

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

namespace TestSupport {

// The exception of type E held by error; none for no exception or one of another type.
template <class E>
std::optional<E> thrown(std::exception_ptr error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const E& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

// The exception of type E that fn throws; none when fn returns. Any other
// exception goes on to the test, which fails.
template <class E, std::invocable Fn>
std::optional<E> thrown(Fn&& fn) {
  try {
    std::forward<Fn>(fn)();
  } catch (const E& e) {
    return e;
  }
  return std::nullopt;
}

// The case of the E that fn throws; none when fn returns.
template <class E, std::invocable Fn>
auto thrownCase(Fn&& fn) -> std::optional<decltype(std::declval<const E&>().kind())> {
  if (auto e = thrown<E>(std::forward<Fn>(fn))) return e->kind();
  return std::nullopt;
}

}
