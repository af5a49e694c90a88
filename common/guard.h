// Keeps C++ exceptions (out of memory, mostly) from crossing a C export: the body's result, or
// `failure` when it throws. Shared by the libraries' C boundaries.
#pragma once

#include <utility>

namespace hl {

template <class R, class F>
R guarded(R failure, F &&body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        return failure;
    }
}

}  // namespace hl
