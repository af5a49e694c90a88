// A locked global memory block of the platform, freed with its owner.
#pragma once

#include "platform/memory.h"

#include <cstdint>
#include <utility>

namespace hl::decoder {

// Move-only owner of one block. The handle and the locked pointer go together: after allocate both
// are set or both are empty, so a non-null data() means memory that stays locked until free.
class GlobalBlock {
public:
    GlobalBlock() = default;
    GlobalBlock(const GlobalBlock &) = delete;
    GlobalBlock &operator=(const GlobalBlock &) = delete;
    GlobalBlock(GlobalBlock &&other) noexcept
        : handle_(std::exchange(other.handle_, 0)), data_(std::exchange(other.data_, nullptr)) {}
    // Swapping leaves this object's old block in other, which frees it on its own destruction;
    // assigning an object to itself changes nothing.
    GlobalBlock &operator=(GlobalBlock &&other) noexcept {
        std::swap(handle_, other.handle_);
        std::swap(data_, other.data_);
        return *this;
    }
    ~GlobalBlock() { free(); }

    // A zero-filled, movable, shareable block, locked; false when memory runs out.
    bool allocate(uint32_t size) {
        // A repeated allocate drops the earlier block and its contents first, even if the new
        // allocation then fails.
        free();
        handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, size);
        if (handle_ == 0) return false;
        data_ = static_cast<uint8_t *>(GlobalLock(handle_));
        // The pointer is null here, so free skips the unlock.
        if (data_ == nullptr) free();
        return data_ != nullptr;
    }

    void free() {
        if (handle_ == 0) return;
        if (data_ != nullptr) GlobalUnlock(handle_);
        GlobalFree(handle_);
        handle_ = 0;
        data_ = nullptr;
    }

    uint8_t *data() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    HGLOBAL handle_ = 0;
    uint8_t *data_ = nullptr;
};

}  // namespace hl::decoder
