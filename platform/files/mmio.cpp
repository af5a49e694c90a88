// Multimedia file handles and RIFF chunk navigation over mmio_stream.
#include "platform/mmio.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <algorithm>
#include <mutex>

#include "common/byte_order.h"
#include "platform/fault_hooks.h"
#include "common/guard.h"
#include "platform/handle_table.h"
#include "platform/files/mmio_stream.h"

namespace hl::platform {
namespace {

constexpr UINT invalid_handle = 5;  // MMSYSERR_INVALHANDLE
constexpr UINT invalid_param = 11;  // MMSYSERR_INVALPARAM

// The streams take absolute positions, so the one cursor shared by reads, writes and chunk calls
// is kept here.
struct mmio_file {
    std::unique_ptr<detail::mmio_stream> stream;
    bool readable;
    bool writable;
    int64_t position = 0;
};

// The mutex covers the table. Stream work runs after it is released, so a slow read on one handle
// does not hold up the others.
struct mmio_state {
    std::mutex mutex;
    detail::handle_table<std::shared_ptr<mmio_file>> files;
};

mmio_state &mmio() {
    static mmio_state instance;
    return instance;
}

// Shared, so that a close on another thread cannot pull the file away mid-call.
std::shared_ptr<mmio_file> lookup(HMMIO handle) {
    mmio_state &s = mmio();
    std::lock_guard lock(s.mutex);
    auto *found = s.files.find(handle);
    return found == nullptr ? nullptr : *found;
}

// These two ids carry a four-byte type at the start of their data, which counts towards the
// chunk's length.
bool has_type(FOURCC id) { return id == FOURCC_RIFF || id == FOURCC_LIST; }

// The first flag found decides and the rest are ignored; with none of the three set, the next
// chunk is accepted whatever it is.
bool matches(UINT flags, const MMCKINFO &wanted, FOURCC id, FOURCC type) {
    if (flags & MMIO_FINDRIFF) return id == FOURCC_RIFF && type == wanted.fccType;
    if (flags & MMIO_FINDLIST) return id == FOURCC_LIST && type == wanted.fccType;
    if (flags & MMIO_FINDCHUNK) return id == wanted.ckid;
    return true;
}

UINT descend(mmio_file &f, MMCKINFO &chunk, const MMCKINFO *parent, UINT flags) {
    if (!f.readable) return MMIOERR_CANNOTREAD;
    const int64_t size = f.stream->size();
    if (size < 0) return MMIOERR_CANNOTREAD;
    int64_t limit = size;
    if (parent != nullptr)
        limit = std::min<int64_t>(limit, static_cast<int64_t>(parent->dwDataOffset) + parent->cksize);
    int64_t at = f.position;
    for (;;) {
        if (at + 8 > limit) return MMIOERR_CHUNKNOTFOUND;
        unsigned char head[12];
        if (f.stream->read_at(at, head, 8) != 8) return MMIOERR_CHUNKNOTFOUND;
        const FOURCC id = hl_read_le32(head);
        uint32_t length = hl_read_le32(head + 4);
        const int64_t data = at + 8;
        // Cut copies and streaming writers overstate sizes (or leave a RIFF size
        // of 0): a chunk holds the bytes that are there, up to its parent's end.
        if ((id == FOURCC_RIFF && parent == nullptr && length == 0) || data + static_cast<int64_t>(length) > limit)
            length = static_cast<uint32_t>(std::min<int64_t>(limit - data, UINT32_MAX));
        FOURCC type = 0;
        if (has_type(id)) {
            if (length < 4 || f.stream->read_at(data, head + 8, 4) != 4) return MMIOERR_CHUNKNOTFOUND;
            type = hl_read_le32(head + 8);
        }
        if (matches(flags, chunk, id, type)) {
            if (data > UINT32_MAX) return MMIOERR_CHUNKNOTFOUND;
            chunk = MMCKINFO{id, length, type, static_cast<DWORD>(data), 0};
            f.position = data + (has_type(id) ? 4 : 0);
            return 0;
        }
        at = data + length + (length & 1);
    }
}

UINT ascend(mmio_file &f, MMCKINFO &chunk) {
    int64_t end = static_cast<int64_t>(chunk.dwDataOffset) + chunk.cksize;
    if (chunk.dwFlags & MMIO_DIRTY) {
        if (chunk.dwDataOffset < 4 || f.position < chunk.dwDataOffset || f.position - chunk.dwDataOffset > UINT32_MAX)
            return MMIOERR_CANNOTSEEK;
        end = f.position;
        const auto length = static_cast<uint32_t>(end - chunk.dwDataOffset);
        if (length != chunk.cksize) {
            unsigned char bytes[4];
            hl_write_le32(bytes, length);
            if (!f.stream->write_at(chunk.dwDataOffset - 4, bytes, 4)) return MMIOERR_CANNOTWRITE;
            chunk.cksize = length;
        }
        if (length & 1) {
            const unsigned char pad = 0;
            if (!f.stream->write_at(end, &pad, 1)) return MMIOERR_CANNOTWRITE;
        }
        chunk.dwFlags &= ~MMIO_DIRTY;
    }
    end += chunk.cksize & 1;
    if (end > INT32_MAX) return MMIOERR_CANNOTSEEK;
    f.position = end;
    return 0;
}

UINT create_chunk(mmio_file &f, MMCKINFO &chunk, UINT flags) {
    if (!f.writable) return MMIOERR_CANNOTWRITE;
    if (flags & MMIO_CREATERIFF) chunk.ckid = FOURCC_RIFF;
    if (flags & MMIO_CREATELIST) chunk.ckid = FOURCC_LIST;
    const bool typed = (flags & (MMIO_CREATERIFF | MMIO_CREATELIST)) != 0;
    unsigned char head[12];
    hl_write_le32(head, chunk.ckid);
    hl_write_le32(head + 4, chunk.cksize);
    hl_write_le32(head + 8, chunk.fccType);
    const std::size_t length = typed ? 12 : 8;
    if (f.position + 8 > INT32_MAX || !f.stream->write_at(f.position, head, length)) return MMIOERR_CANNOTWRITE;
    chunk.dwDataOffset = static_cast<DWORD>(f.position + 8);
    chunk.dwFlags = MMIO_DIRTY;
    f.position += static_cast<int64_t>(length);
    return 0;
}

// Opens the stream first and takes the table lock only to register it. A failure returns 0 and,
// where info was given, leaves the reason in wErrorRet.
HMMIO open(const char *name, MMIOINFO *info, DWORD flags) {
    auto fail = [&](UINT code) -> HMMIO {
        if (info != nullptr) info->wErrorRet = code;
        return 0;
    };
    const DWORD access = flags & 3;
    std::unique_ptr<detail::mmio_stream> stream;
    if (info != nullptr && info->pIOProc != nullptr) return fail(MMIOERR_CANNOTOPEN);
    if (name == nullptr && info != nullptr && info->fccIOProc == FOURCC_MEM) {
        if (info->pchBuffer == nullptr || info->cchBuffer < 0) return fail(MMIOERR_OUTOFMEMORY);
        stream = detail::open_memory_stream(info->pchBuffer, static_cast<std::size_t>(info->cchBuffer),
                                            access != MMIO_READ, (flags & MMIO_CREATE) != 0);
    } else if (name != nullptr && name[0] != '\0') {
        int posix = access == MMIO_WRITE ? O_WRONLY : access == MMIO_READWRITE ? O_RDWR : O_RDONLY;
        // Creating needs write access, so a plain read request is widened to read and write.
        if (flags & MMIO_CREATE) posix = (posix == O_RDONLY ? O_RDWR : posix) | O_CREAT | O_TRUNC;
        stream = detail::open_file_stream(name, posix);
        // errno has to be read here, before another call can change it.
        if (!stream) return fail(errno == ENOENT ? MMIOERR_FILENOTFOUND : MMIOERR_CANNOTOPEN);
    } else {
        return fail(MMIOERR_CANNOTOPEN);
    }
    const bool readable = access != MMIO_WRITE;
    const bool writable = access != MMIO_READ || (flags & MMIO_CREATE) != 0;
    auto file = std::make_shared<mmio_file>(mmio_file{std::move(stream), readable, writable});
    mmio_state &s = mmio();
    std::lock_guard lock(s.mutex);
    const HMMIO handle = s.files.insert(std::move(file));
    // The file was handed to the table by value, so a refused insert leaves nothing here to close.
    if (handle == 0) return fail(MMIOERR_OUTOFMEMORY);
    if (info != nullptr) {
        info->wErrorRet = 0;
        info->hmmio = handle;
    }
    return handle;
}

}  // namespace
}  // namespace hl::platform

std::size_t hl::platform::faults::detail::open_mmio_files() {
    mmio_state &s = mmio();
    std::lock_guard lock(s.mutex);
    return s.files.size();
}

using namespace hl::platform;

extern "C" {

HMMIO mmioOpen(const char *name, MMIOINFO *info, DWORD flags) {
    return hl::guarded<HMMIO>(0, [&] { return open(name, info, flags); });
}

UINT mmioClose(HMMIO handle, UINT) {
    return hl::guarded<UINT>(MMIOERR_CANNOTCLOSE, [&]() -> UINT {
        std::shared_ptr<mmio_file> file;
        {
            mmio_state &s = mmio();
            std::lock_guard lock(s.mutex);
            auto *found = s.files.find(handle);
            if (found == nullptr) return MMIOERR_CANNOTCLOSE;
            file = std::move(*found);
            s.files.erase(handle);
        }
        return file->stream->close() ? 0 : MMIOERR_CANNOTCLOSE;
    });
}

LONG mmioRead(HMMIO handle, void *buffer, LONG count) {
    return hl::guarded<LONG>(-1, [&]() -> LONG {
        const auto file = lookup(handle);
        if (!file || !file->readable || count < 0 || (buffer == nullptr && count > 0)) return -1;
        if (count == 0) return 0;
        const int64_t n = file->stream->read_at(file->position, buffer, static_cast<std::size_t>(count));
        if (n < 0) return -1;
        file->position += n;
        return static_cast<LONG>(n);
    });
}

LONG mmioWrite(HMMIO handle, const void *buffer, LONG count) {
    return hl::guarded<LONG>(-1, [&]() -> LONG {
        const auto file = lookup(handle);
        if (!file || !file->writable || count < 0 || (buffer == nullptr && count > 0)) return -1;
        if (file->position + count > INT32_MAX) return -1;
        if (count > 0 && !file->stream->write_at(file->position, buffer, static_cast<std::size_t>(count))) return -1;
        file->position += count;
        return count;
    });
}

LONG mmioSeek(HMMIO handle, LONG offset, int origin) {
    return hl::guarded<LONG>(-1, [&]() -> LONG {
        const auto file = lookup(handle);
        if (!file) return -1;
        int64_t base = 0;
        switch (origin) {
        case SEEK_SET: break;
        case SEEK_CUR: base = file->position; break;
        case SEEK_END:
            base = file->stream->size();
            if (base < 0) return -1;
            break;
        default: return -1;
        }
        const int64_t target = base + offset;
        if (target < 0 || target > INT32_MAX) return -1;
        file->position = target;
        return static_cast<LONG>(target);
    });
}

UINT mmioDescend(HMMIO handle, MMCKINFO *chunk, const MMCKINFO *parent, UINT flags) {
    return hl::guarded<UINT>(MMIOERR_OUTOFMEMORY, [&]() -> UINT {
        const auto file = lookup(handle);
        if (!file) return invalid_handle;
        if (chunk == nullptr) return invalid_param;
        return descend(*file, *chunk, parent, flags);
    });
}

UINT mmioAscend(HMMIO handle, MMCKINFO *chunk, UINT) {
    return hl::guarded<UINT>(MMIOERR_OUTOFMEMORY, [&]() -> UINT {
        const auto file = lookup(handle);
        if (!file) return invalid_handle;
        if (chunk == nullptr) return invalid_param;
        return ascend(*file, *chunk);
    });
}

UINT mmioCreateChunk(HMMIO handle, MMCKINFO *chunk, UINT flags) {
    return hl::guarded<UINT>(MMIOERR_OUTOFMEMORY, [&]() -> UINT {
        const auto file = lookup(handle);
        if (!file) return invalid_handle;
        if (chunk == nullptr) return invalid_param;
        return create_chunk(*file, *chunk, flags);
    });
}

}  // extern "C"
