#include "recorder/input_monitor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace hlrec {

QStringList input_device_names()
{
    QStringList names;
    const uint16_t count = waveInGetNumDevs();
    for (uint16_t device = 0; device < count; ++device) {
        WAVEINCAPS caps{};
        if (waveInGetDevCaps(device, &caps, sizeof caps) != MMSYSERR_NOERROR)
            caps.szPname[0] = '\0';
        names << QString::fromUtf8(caps.szPname, static_cast<qsizetype>(strnlen(caps.szPname, sizeof caps.szPname)));
    }
    return names;
}

bool InputMonitor::start(uint16_t device)
{
    stop();
    peak_ = 0;
    PcmWaveFormat format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16};
    const uint16_t count = waveInGetNumDevs();
    const uint16_t first = device == WAVE_MAPPER ? 0 : device;
    const uint16_t last = device == WAVE_MAPPER ? count : static_cast<uint16_t>(device + 1);
    for (uint16_t d = first; d < last && handle_ == 0; ++d)
        if (waveInOpen(&handle_, d, &format, nullptr, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
            handle_ = 0;
    if (handle_ == 0)
        return false;
    for (Buffer &buffer : buffers_) {
        buffer.header = WAVEHDR{};
        buffer.header.lpData = reinterpret_cast<char *>(buffer.samples.data());
        buffer.header.dwBufferLength = sizeof buffer.samples;
        if (waveInPrepareHeader(handle_, &buffer.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR || !queue(buffer)) {
            stop();
            return false;
        }
    }
    if (waveInStart(handle_) != MMSYSERR_NOERROR) {
        stop();
        return false;
    }
    return true;
}

bool InputMonitor::queue(Buffer &buffer)
{
    return waveInAddBuffer(handle_, &buffer.header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

void InputMonitor::stop()
{
    if (handle_ == 0)
        return;
    waveInReset(handle_);  // every queued buffer comes back done
    for (Buffer &buffer : buffers_)
        if (buffer.header.dwFlags & WHDR_PREPARED)
            waveInUnprepareHeader(handle_, &buffer.header, sizeof(WAVEHDR));
    waveInClose(handle_);
    handle_ = 0;
}

int32_t InputMonitor::poll()
{
    if (handle_ == 0)
        return 0;
    int32_t peak = -1;
    for (Buffer &buffer : buffers_) {
        if (!wave_header_done(&buffer.header))
            continue;
        const std::size_t samples = std::min<std::size_t>(buffer.header.dwBytesRecorded / 2, BUFFER_SAMPLES);
        for (std::size_t i = 0; i < samples; ++i)
            peak = std::max(peak, std::min(std::abs(int32_t{buffer.samples[i]}), 32767));
        waveInUnprepareHeader(handle_, &buffer.header, sizeof(WAVEHDR));
        buffer.header.dwFlags = 0;
        buffer.header.dwBytesRecorded = 0;
        if (waveInPrepareHeader(handle_, &buffer.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR || !queue(buffer)) {
            stop();
            return 0;
        }
    }
    // Nothing new: the last peak stays, so that the meter does not flicker between buffers.
    if (peak >= 0)
        peak_ = peak;
    return peak_;
}

}  // namespace hlrec
