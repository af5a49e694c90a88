// Non-throwing operator new that runs out on demand, for the libraries that
// take their memory that way and report it (the media library's records,
// copies and buffers). Test-only: this executable replaces the operator, and
// every other request goes to the one it replaced.
#pragma once

#include <cstddef>

namespace hl::robustness {

// From now on new(std::nothrow) of at least `bytes` bytes returns null.
void fail_nothrow_new_of_at_least(std::size_t bytes);
void allow_nothrow_new();

// Arms the fault for the life of the object.
class NothrowNewFails {
public:
    explicit NothrowNewFails(std::size_t bytes) { fail_nothrow_new_of_at_least(bytes); }
    ~NothrowNewFails() { allow_nothrow_new(); }
    NothrowNewFails(const NothrowNewFails &) = delete;
    NothrowNewFails &operator=(const NothrowNewFails &) = delete;
};

}  // namespace hl::robustness
