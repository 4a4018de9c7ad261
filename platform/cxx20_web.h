// Included ahead of every source of the web build (cmake/web.cmake): what
// the browser's C++ library (emscripten's libc++ 13) lacks of C++20 and the
// code uses.
#pragma once
#if defined(__cplusplus)
#include <version>
#if !defined(__cpp_lib_bit_cast)
#include <bit>
#include <type_traits>

namespace std {
// The compiler's own bit cast; the library declares none.
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>) constexpr To
    bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
#endif
