// Keeps C++ exceptions (out of memory, mostly) from crossing a C export.
#pragma once

#include <utility>

namespace hl::platform::detail {

template <class R, class F>
R guarded(R failure, F &&body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        return failure;
    }
}

}  // namespace hl::platform::detail
