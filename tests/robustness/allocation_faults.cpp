#include "tests/robustness/allocation_faults.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace hl::robustness {
namespace {

// 0: off.
std::atomic<std::size_t> smallest_refused{0};

bool refused(std::size_t size) {
    const std::size_t limit = smallest_refused.load(std::memory_order_relaxed);
    return limit != 0 && size >= limit;
}

using nothrow_new = void *(*)(std::size_t, const std::nothrow_t &) noexcept;
using plain_new = void *(*)(std::size_t);

// The operator this executable replaces (a sanitizer's, or the C++ library's),
// so that what it hands out is freed by the matching delete.
template <class Operator>
Operator replaced(const char *mangled) {
    auto next = reinterpret_cast<Operator>(dlsym(RTLD_NEXT, mangled));
    if (next == nullptr) std::abort();
    return next;
}

}  // namespace

void fail_new_of_at_least(std::size_t bytes) { smallest_refused.store(bytes == 0 ? 1 : bytes); }
void allow_new() { smallest_refused.store(0); }

}  // namespace hl::robustness

void *operator new(std::size_t size, const std::nothrow_t &tag) noexcept {
    static const auto next = hl::robustness::replaced<hl::robustness::nothrow_new>("_ZnwmRKSt9nothrow_t");
    return hl::robustness::refused(size) ? nullptr : next(size, tag);
}

void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept {
    static const auto next = hl::robustness::replaced<hl::robustness::nothrow_new>("_ZnamRKSt9nothrow_t");
    return hl::robustness::refused(size) ? nullptr : next(size, tag);
}

void *operator new(std::size_t size) {
    static const auto next = hl::robustness::replaced<hl::robustness::plain_new>("_Znwm");
    if (hl::robustness::refused(size)) throw std::bad_alloc();
    return next(size);
}

void *operator new[](std::size_t size) {
    static const auto next = hl::robustness::replaced<hl::robustness::plain_new>("_Znam");
    if (hl::robustness::refused(size)) throw std::bad_alloc();
    return next(size);
}
