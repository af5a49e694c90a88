#include <fcntl.h>
#include <unistd.h>

#include <new>
#include <string>

#include "encoder/qsaelbr.h"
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

// The encoder library has one encoding stream for the process; the recorder that
// holds it, so that a second recorder cannot re-open it under the first.
const LbrRecorder *encoder_holder = nullptr;

// The encoder refuses data paths this long or longer.
constexpr std::size_t kEncoderPathLimit = 128;

// Opens the encoder on the installation's data files wherever they are: a path too
// long for the encoder is handed over through a descriptor of its directory.
Status open_encoder(uint16_t kbps, uint16_t sf_spread) {
    const auto tables = hl::platform::find_data_file("tat32.bin");
    if (!tables) return STATUS_FAILED;
    std::string path = tables->string();
    int directory = -1;
    if (path.size() >= kEncoderPathLimit) {
        directory = ::open(tables->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) return STATUS_FAILED;
        path = "/proc/self/fd/" + std::to_string(directory) + "/" + tables->filename().string();
    }
    const int16_t result = LBRENCOPEN(static_cast<int16_t>(kbps), static_cast<int16_t>(sf_spread), path.c_str());
    if (directory >= 0) ::close(directory);  // the encoder reads its tables while it opens
    return result < 0 ? STATUS_FAILED : STATUS_OK;
}

}  // namespace

LbrRecorder::LbrRecorder(HWND notify_window, uint16_t user_value) : WavRecorder(notify_window, user_value) {}

LbrRecorder::~LbrRecorder() { end_recording(); }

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
    if (!open) {
        if (encoder_holder == this) {
            LBRENCCLOSE();
            encoder_holder = nullptr;
        }
        return STATUS_OK;
    }
    if (encoder_holder != nullptr) return STATUS_RECORDING;
    const Status status = open_encoder(kbps_, sf_spread_);
    if (status == STATUS_OK) encoder_holder = this;
    return status;
}

Status LbrRecorder::write_data(const uint8_t *p, uint32_t length) {
    uint8_t frame[256];
    // A remainder shorter than a frame is dropped.
    for (; length >= kLbrFramePcmBytes; p += kLbrFramePcmBytes, length -= kLbrFramePcmBytes) {
        uint16_t n = LBRENCODE(reinterpret_cast<const int16_t *>(p), frame, 1, 0);
        // A refusal (the stream was closed under us) ends the recording; what was written stays.
        if (n == 0) return STATUS_FAILED;
        if (!store_.write(frame, n)) return STATUS_WRITE_FAILED;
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
