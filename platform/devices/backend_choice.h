// The backend a device family uses: the one its setting names, chosen at
// first use, unless a test picks another.
#pragma once

#include <atomic>

namespace hl::devices {

template <class Backend>
class BackendChoice {
public:
    constexpr explicit BackendChoice(Backend &(*from_environment)()) : from_environment_(from_environment) {}

    Backend &get() {
        Backend *backend = current_.load(std::memory_order_acquire);
        if (backend == nullptr) {
            Backend *chosen = &from_environment_();
            current_.compare_exchange_strong(backend, chosen, std::memory_order_acq_rel);
            backend = current_.load(std::memory_order_acquire);
        }
        return *backend;
    }
    void use(Backend &backend) { current_.store(&backend, std::memory_order_release); }
    void use_from_environment() { use(from_environment_()); }

private:
    Backend &(*from_environment_)();
    std::atomic<Backend *> current_{nullptr};
};

}  // namespace hl::devices
