// The self-contained player of a decoder library: a file, or the caller's
// 64 KB memory block, decoded ahead into four wave buffers on the probed
// output device, refilled whenever the caller asks.
#pragma once

#include "decoder/player/bitstream_buffer.h"
#include "decoder/decoder_types.h"
#include "decoder/front/front.h"
#include "decoder/player/global_block.h"
#include "decoder/player/player_scan.h"
#include "decoder/player/stream_window.h"
#include "platform/devices/wave.h"
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <vector>

namespace hl::decoder {

// The figures whose addresses a playback hands to its caller.
struct PlayPosition {
    int32_t duration_ms;
    int32_t start_time;   // platform clock at the start of the device
    int32_t total_bytes;  // estimated PCM bytes of the whole playback
    int32_t reserved;
};

class SyncPlayer {
public:
    static constexpr int kBuffers = 4;
    static constexpr uint32_t kBufferBytes = 16384;

    SyncPlayer(DecoderFront &front, const PlayerScan &scan, BitstreamBuffer &memory);
    SyncPlayer(const SyncPlayer &) = delete;
    SyncPlayer &operator=(const SyncPlayer &) = delete;
    ~SyncPlayer() { stop(); }

    // LOADSYNCSOUND: duration 0 queries a file's duration; otherwise loads a
    // playback (a name starting with '>' plays the memory block from `offset`).
    int32_t load(const char *name, int32_t start_ms, int32_t duration_ms, int32_t **first, int32_t **second,
                 uint16_t offset);
    int16_t play();
    int32_t service();
    int16_t stop();
    int32_t audio_time() const;

    bool plays_memory() const { return active_ && memory_source_; }

private:
    struct Buffer {
        GlobalBlock data;
        WAVEHDR header{};
    };

    int32_t query(const char *name, int32_t **first, int32_t **second);
    int32_t load_playback(const char *name, int32_t start_ms, int32_t duration_ms, uint16_t offset);
    int32_t open_source(const char *name, int32_t start_ms, int32_t duration_ms, uint16_t offset);
    int32_t prepare_stream();
    int32_t decode_ahead();
    int32_t open_device(int filled);
    bool has_input() const;
    uint32_t fill(Buffer &buffer);
    bool send(Buffer &buffer);
    void note_read_position();
    void release();
    // Bytes decoded ahead into one buffer: by the device's sample width.
    uint32_t block_size() { return front_.device().bytes_per_sample == 1 ? 8192 : 16384; }

    DecoderFront &front_;
    const PlayerScan &scan_;
    BitstreamBuffer &memory_;

    // The query's answer and the playback's figures, handed out by address.
    int32_t queried_duration_ = 0;
    int32_t queried_other_ = 0;
    PlayPosition position_{};

    bool active_ = false;
    bool playing_ = false;
    bool memory_source_ = false;
    bool prepared_ = false;
    HFILE file_ = -1;
    GlobalBlock stream_block_;
    StreamWindow window_;
    uint32_t size_ = 0;
    uint32_t minimum_bytes_ = 0;
    PcmWaveFormat format_{};
    uint32_t frame_bytes_ = 0;
    uint32_t frames_decoded_ = 0;
    std::array<Buffer, kBuffers> buffers_;
    HWAVEOUT device_ = 0;
    bool device_open_ = false;
    std::vector<uint8_t> pcm_;
};

// Milliseconds a stream of `bytes` lasts at `bit_rate` bit/s; 0 when the rate
// is below 8 bit/s.
int32_t stream_duration_ms(uint32_t bytes, int32_t bit_rate);

}  // namespace hl::decoder
