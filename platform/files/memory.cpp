// Global memory: every block is zero-filled and never moves, so a lock is only
// counted and the page lock has nothing to do.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/fault_hooks.h"
#include "common/guard.h"
#include "platform/handle_table.h"
#include "platform/memory.h"

namespace hl::platform {
namespace {

// Far beyond any sound of this system; a larger request is a damaged size.
constexpr DWORD largest_block = 1u << 30;

// The block owns its bytes. size keeps the request, so a zero-sized block reports 0 although one
// byte stands behind it.
struct block {
    std::unique_ptr<std::byte[]> bytes;
    DWORD size;
    UINT locks = 0;
};

// by_address leads from a pointer back to its handle. An entry must enter and leave both maps
// under the one mutex, or GlobalHandle would give out a handle already freed.
struct memory_state {
    std::mutex mutex;
    detail::handle_table<block> blocks;
    std::unordered_map<const void *, HGLOBAL> by_address;
};

memory_state &memory() {
    static memory_state instance;
    return instance;
}

}  // namespace
}  // namespace hl::platform

std::size_t hl::platform::faults::detail::global_blocks() {
    memory_state &s = memory();
    std::lock_guard lock(s.mutex);
    return s.blocks.size();
}

using namespace hl::platform;

extern "C" {

HGLOBAL GlobalAlloc(UINT, DWORD size) {
    return hl::guarded<HGLOBAL>(0, [&]() -> HGLOBAL {
        if (size > largest_block || faults::detail::on_allocate()) return 0;
        // A zero-sized block still has an address of its own.
        auto bytes = std::make_unique<std::byte[]>(size == 0 ? 1 : size);
        memory_state &s = memory();
        std::lock_guard lock(s.mutex);
        const void *address = bytes.get();
        const HGLOBAL handle = s.blocks.insert(block{std::move(bytes), size});
        if (handle != 0) s.by_address.emplace(address, handle);
        return handle;
    });
}

void *GlobalLock(HGLOBAL handle) {
    return hl::guarded<void *>(nullptr, [&]() -> void * {
        memory_state &s = memory();
        std::lock_guard lock(s.mutex);
        block *b = s.blocks.find(handle);
        if (b == nullptr) return nullptr;
        ++b->locks;
        return b->bytes.get();
    });
}

BOOL GlobalUnlock(HGLOBAL handle) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL {
        memory_state &s = memory();
        std::lock_guard lock(s.mutex);
        block *b = s.blocks.find(handle);
        if (b == nullptr || b->locks == 0) return FALSE;
        return --b->locks != 0 ? TRUE : FALSE;
    });
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    return hl::guarded<HGLOBAL>(0, [&]() -> HGLOBAL {
        memory_state &s = memory();
        std::lock_guard lock(s.mutex);
        block *b = s.blocks.find(handle);
        if (b == nullptr) return handle;
        s.by_address.erase(b->bytes.get());
        s.blocks.erase(handle);
        return 0;
    });
}

DWORD GlobalSize(HGLOBAL handle) {
    return hl::guarded<DWORD>(0, [&]() -> DWORD {
        memory_state &s = memory();
        std::lock_guard lock(s.mutex);
        const block *b = s.blocks.find(handle);
        return b == nullptr ? 0 : b->size;
    });
}

HGLOBAL GlobalHandle(const void *pointer) {
    return hl::guarded<HGLOBAL>(0, [&]() -> HGLOBAL {
        memory_state &s = memory();
        std::lock_guard lock(s.mutex);
        auto it = s.by_address.find(pointer);
        return it == s.by_address.end() ? 0 : it->second;
    });
}

UINT GlobalPageLock(HGLOBAL) {
    return hl::guarded<UINT>(0, [&]() -> UINT { return 1; });
}
UINT GlobalPageUnlock(HGLOBAL) {
    return hl::guarded<UINT>(0, [&]() -> UINT { return 0; });
}

BOOL GlobalFirst(GLOBALENTRY *, WORD) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL { return FALSE; });
}
BOOL GlobalNext(GLOBALENTRY *, WORD) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL { return FALSE; });
}
HMODULE ModuleFindHandle(MODULEENTRY *, HMODULE) {
    return hl::guarded<HMODULE>(0, [&]() -> HMODULE { return 0; });
}

}  // extern "C"
