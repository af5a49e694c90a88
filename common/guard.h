// The one guard of the C exports: no C++ exception (out of memory, mostly) crosses into a C
// caller. Every extern "C" definition's body is a single call of `hl::guarded`, returning the
// export's own failure value when the body throws; scripts/check-guard enforces it.
#pragma once

#include <new>
#include <utility>

namespace hl {

// The body's result, or `failure` when it throws.
template <class R, class F>
R guarded(R failure, F &&body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        return failure;
    }
}

// For an export whose codes tell running out of memory from other failures.
template <class R, class F>
R guarded(R out_of_memory, R failure, F &&body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (const std::bad_alloc &) {
        return out_of_memory;
    } catch (...) {
        return failure;
    }
}

// For an export with no result: a throw ends the body, and nothing more.
template <class F>
void guarded(F &&body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {}
}

}  // namespace hl
