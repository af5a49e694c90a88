// Small-number handles for the platform's objects: never 0, and a freed number
// is reused only after the others have been handed out, so a stale handle
// rarely names a new object. Not locked: each user guards its own table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace hl::platform::detail {

template <class T, uint16_t Max = 0xFFFF>
class handle_table {
public:
    // 0 when every handle is taken.
    uint16_t insert(T value) {
        if (items_.size() >= Max) return 0;
        while (next_ == 0 || next_ > Max || items_.contains(next_)) next_ = next_ >= Max ? 1 : next_ + 1;
        const uint16_t handle = next_;
        next_ = next_ >= Max ? 1 : next_ + 1;
        items_.emplace(handle, std::move(value));
        return handle;
    }

    T *find(uint16_t handle) {
        auto it = items_.find(handle);
        return it == items_.end() ? nullptr : &it->second;
    }

    bool erase(uint16_t handle) { return items_.erase(handle) != 0; }

    std::size_t size() const { return items_.size(); }

    template <class F>
    void for_each(F &&f) {
        for (auto &[handle, item] : items_) f(handle, item);
    }

private:
    std::unordered_map<uint16_t, T> items_;
    uint16_t next_ = 1;
};

}  // namespace hl::platform::detail
