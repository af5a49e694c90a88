// Two sounds played at once on one virtual device arrive there interleaved, in pieces as the
// clock gives each stream its turn.
#pragma once

#include <algorithm>
#include <cstddef>

#include "tests/support/bytes.h"

namespace hl::testing {

// Whether `mixed` is exactly `a` and `b`, cut into pieces and interleaved, each in its own
// order. Takes the longer matching run at each step, which suffices for sounds that differ.
inline bool interleaves(const Bytes &mixed, const Bytes &a, const Bytes &b) {
    auto run = [&](size_t at, const Bytes &from, size_t start) {
        size_t n = 0;
        while (at + n < mixed.size() && start + n < from.size() && mixed[at + n] == from[start + n]) ++n;
        return n;
    };
    size_t at = 0, in_a = 0, in_b = 0;
    while (at < mixed.size()) {
        const size_t with_a = run(at, a, in_a), with_b = run(at, b, in_b);
        if (with_a == 0 && with_b == 0) return false;
        if (with_a >= with_b) {
            in_a += with_a;
            at += with_a;
        } else {
            in_b += with_b;
            at += with_b;
        }
    }
    return in_a == a.size() && in_b == b.size();
}

}  // namespace hl::testing
