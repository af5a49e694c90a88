#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "encoder/lbr_encoder.h"
#include "engine/hlsound.h"
#include "engine/recorder.h"
#include "engine/recording_files.h"
#include "platform/files.h"

namespace hl::engine {

namespace {

bool one_of(uint16_t value, std::initializer_list<uint16_t> allowed) {
    for (uint16_t a : allowed)
        if (value == a) return true;
    return false;
}

// An encoder of the recorder's own on the installation's data files, wherever they are.
LbrEncoder *create_encoder(uint16_t kbps, uint16_t sf_spread) {
    const auto tables = hl::platform::find_data_file("tat32.bin");
    if (!tables) return nullptr;
    return lbr_encoder_create(kbps, sf_spread, tables->parent_path().c_str(), nullptr);
}

}  // namespace

LbrRecorder::LbrRecorder(HWND notify_window, uint16_t user_value) : WavRecorder(notify_window, user_value) {}

LbrRecorder::~LbrRecorder() {
    end_recording();
    lbr_encoder_destroy(encoder_);
}

Status LbrRecorder::set_parameter(RecorderParameter *parameter) {
    if (parameter == nullptr) return STATUS_NO_OBJECT;
    switch (parameter->type) {
    case PARAM_LBR_CODING: {
        auto *coding = static_cast<const LbrCoding *>(parameter->pointer);
        if (coding == nullptr) return STATUS_NO_OBJECT;
        if (!one_of(coding->kbps, {8, 9, 10, 12, 14, 16}) || !one_of(coding->sf_spread, {15, 18, 21, 31}))
            return STATUS_FAILED;
        kbps_ = coding->kbps;
        sf_spread_ = coding->sf_spread;
        return STATUS_OK;
    }
    case PARAM_QUALITY: {
        static constexpr uint16_t kKbps[] = {8, 9, 12, 16};
        sf_spread_ = 31;
        uint16_t quality = static_cast<uint16_t>(parameter->value);
        if (quality < 1 || quality > 4) return STATUS_INVALID_PARAMETER_TYPE;
        kbps_ = kKbps[quality - 1];
        return STATUS_OK;
    }
    default: return WavRecorder::set_parameter(parameter);
    }
}

Status LbrRecorder::get_parameter(RecorderParameter *parameter) {
    if (parameter == nullptr) return STATUS_NO_OBJECT;
    if (parameter->type != PARAM_LBR_CODING) return WavRecorder::get_parameter(parameter);
    auto *coding = static_cast<LbrCoding *>(parameter->pointer);
    if (coding == nullptr) return STATUS_NO_OBJECT;
    *coding = LbrCoding{kbps_, sf_spread_};
    return STATUS_OK;
}

Status LbrRecorder::write_header() {
    auto block = lbr_header_block(kbps_);
    return store_.write(block.data(), block.size()) ? STATUS_OK : STATUS_WRITE_FAILED;
}

Status LbrRecorder::open_codec(bool open) {
    lbr_encoder_destroy(std::exchange(encoder_, nullptr));
    if (!open) return STATUS_OK;
    encoder_ = create_encoder(kbps_, sf_spread_);
    return encoder_ != nullptr ? STATUS_OK : STATUS_FAILED;
}

Status LbrRecorder::write_data(const uint8_t *p, uint32_t length) {
    uint8_t frame[LBR_MAX_FRAME_BYTES];
    int16_t pcm[LBR_FRAME_SAMPLES];
    // A remainder shorter than a frame is dropped.
    for (; length >= kLbrFramePcmBytes; p += kLbrFramePcmBytes, length -= kLbrFramePcmBytes) {
        std::memcpy(pcm, p, kLbrFramePcmBytes);  // the device's bytes need not be aligned for samples
        const size_t n = lbr_encoder_encode(encoder_, pcm, 1, frame, sizeof frame, 0);
        if (n == 0) return STATUS_FAILED;
        const int32_t frame_start = store_.position();
        if (!store_.write(frame, static_cast<uint32_t>(n))) {
            // The file ends with a whole frame, whatever part of this one reached the disk.
            const int error = errno;
            if (frame_start >= 0) cut_store(static_cast<uint32_t>(frame_start));
            errno = error;
            return STATUS_WRITE_FAILED;
        }
    }
    return STATUS_OK;
}

std::unique_ptr<WavPlayer> LbrRecorder::make_player() {
    try {
        return std::make_unique<LbrPlayer>(notify_window(), user_value());
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace hl::engine
