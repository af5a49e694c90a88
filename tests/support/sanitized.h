// Whether the test runs under AddressSanitizer or ThreadSanitizer, whose shadow memory and
// quarantine of freed blocks make a process's resident size say nothing of the code's own.
#pragma once

namespace hl::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace hl::testing
