// operator new that runs out on demand: new(std::nothrow) returns null and plain new throws
// std::bad_alloc, for the libraries that report running out (the media library's records,
// copies and buffers; the C exports' guard). Test-only: this executable replaces the
// operators, and every other request goes to the one it replaced.
#pragma once

#include <cstddef>

namespace hl::robustness {

// From now on new of at least `bytes` bytes fails.
void fail_new_of_at_least(std::size_t bytes);
void allow_new();

// Arms the fault for the life of the object.
class NewFails {
public:
    explicit NewFails(std::size_t bytes) { fail_new_of_at_least(bytes); }
    ~NewFails() { allow_new(); }
    NewFails(const NewFails &) = delete;
    NewFails &operator=(const NewFails &) = delete;
};

}  // namespace hl::robustness
