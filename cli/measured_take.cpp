#include "cli/measured_take.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "cli/lbr_file_coder.h"
#include "cli/messages.h"
#include "cli/pcm_take.h"
#include "cli/user_files.h"
#include "cli/pcm_bytes.h"
#include "common/wav_header.h"
#include "engine/recording_store.h"
#include "voice/loudness.h"

namespace hl::cli {

namespace {

constexpr const char *kCommand = "record";
constexpr int kRate = 8000;  // the recorder's PCM

}  // namespace

std::optional<uint64_t> save_measured_take(const std::string &take, const MeasuredOutput &output) {
    std::optional<PcmTake> pcm = PcmTake::of_wav(take);
    if (!pcm) {
        complain(kCommand, "cannot read the take %s: %s", take.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    int status = 0;
    std::optional<Output> file = open_output(kCommand, output.out, {}, status);
    if (!file) return std::nullopt;
    int write_error = 0;
    const auto write = [&](const void *data, std::size_t size) {
        if (write_error == 0 && !file->file.write(data, size)) write_error = errno ? errno : EIO;
        return write_error == 0;
    };
    LbrFileCoder coder;
    hl::voice::PcmSink sink;
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    if (output.wav) {
        // The samples keep their count, so the header's sizes are known before they are.
        const uint32_t data_size = static_cast<uint32_t>(pcm->samples() * 2);
        const PcmWaveFormat format{WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16};
        const auto header = wav_header(format, data_size + kWavHeaderBytes - 8, data_size);
        write(header.data(), header.size());
        size = header.size() + data_size;
        sink = [&](std::span<const int16_t> samples) {
            le_bytes_of(samples, bytes);
            write(bytes.data(), bytes.size());
        };
    } else {
        if (!coder.open(kCommand, output.kbps, 31, output.data_dir, write)) return std::nullopt;
        sink = [&coder](std::span<const int16_t> samples) { coder.add(samples); };
    }
    if (!hl::voice::normalise_loudness(pcm->reader(), kRate, 1, output.target, sink)) {
        complain(kCommand, "cannot read the take %s: %s", take.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    if (!output.wav) {
        coder.finish();
        write_error = write_error != 0 ? write_error : coder.write_error();
        size = coder.bytes();
    }
    if (write_error != 0) {
        complain(kCommand, "cannot write %s: %s", output.out.c_str(), std::strerror(write_error));
        return std::nullopt;
    }
    if (!commit_output(kCommand, *file)) return std::nullopt;
    return size;
}

std::string keep_for_recover(const std::string &take) {
    const std::optional<engine::RecordingLock> kept = engine::RecordingLock::create(".wav");
    if (!kept || std::rename(take.c_str(), kept->name().c_str()) != 0) return take;
    return kept->name();
}

}  // namespace hl::cli
