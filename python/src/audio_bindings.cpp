// info/read's decoding, write's and the streaming classes' coding. The coding runs without the
// GIL, each object under a lock of its own, so that several run in threads at once.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "python/src/bindings.h"
#include "python/src/lbr_stream.h"
#include "python/src/sound_decoding.h"

namespace py = pybind11;

namespace hl::python {

namespace {

// The samples as an array that owns them, (frames,) for mono, else (frames, channels).
py::array_t<int16_t> to_array(std::vector<int16_t> &&samples, size_t channels) {
    auto *owned = new std::vector<int16_t>(std::move(samples));
    py::capsule free_when_done(owned, [](void *p) { delete static_cast<std::vector<int16_t> *>(p); });
    const auto frames = static_cast<py::ssize_t>(owned->size() / channels);
    if (channels == 1) return py::array_t<int16_t>({frames}, owned->data(), free_when_done);
    return py::array_t<int16_t>({frames, static_cast<py::ssize_t>(channels)}, owned->data(), free_when_done);
}

py::bytes to_bytes(const std::vector<uint8_t> &bytes) {
    return py::bytes(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// A contiguous run of bytes: bytes, bytearray, memoryview, mmap.
std::pair<const uint8_t *, size_t> byte_view(const py::buffer_info &info) {
    if (info.itemsize != 1 || info.ndim != 1 || info.strides[0] != 1)
        throw py::type_error("expected a contiguous run of bytes");
    return {static_cast<const uint8_t *>(info.ptr), static_cast<size_t>(info.size)};
}

py::tuple decode(const py::buffer &data, const std::string &name, bool want_pcm) {
    const py::buffer_info info = data.request();
    const auto [bytes, size] = byte_view(info);
    DecodedSound s;
    {
        py::gil_scoped_release unlocked;
        s = decode_sound(bytes, size, name, want_pcm);
    }
    py::dict facts;
    facts["kind"] = s.kind;
    facts["layout"] = s.layout;
    facts["frames"] = s.frames;
    facts["play_time_ms"] = static_cast<long long>(std::nearbyint(s.seconds * 1000));  // as printf rounds
    facts["bit_rate"] = s.bit_rate;
    facts["sampling_rate"] = s.stream_rate;
    facts["channels"] = s.stream_channels;
    facts["truncated"] = s.truncated;
    facts["damage"] = s.damage;
    facts["duration"] = s.seconds;
    facts["output_rate"] = s.rate;
    facts["output_channels"] = s.channels;
    facts["undecoded_bytes"] = s.undecoded_bytes;
    py::object pcm = py::none();
    if (want_pcm) pcm = to_array(std::move(s.pcm), s.channels);
    return py::make_tuple(facts, pcm);
}

class Encoder {
public:
    Encoder(int rate, int channels, int kbps, int sf_spread) : coder_(rate, channels, kbps, sf_spread) {}

    py::bytes encode(const py::array &samples) {
        std::vector<uint8_t> out;
        if (samples.dtype().is(py::dtype::of<int16_t>())) {
            const auto pcm = py::array_t<int16_t, py::array::c_style | py::array::forcecast>::ensure(samples);
            py::gil_scoped_release unlocked;
            std::lock_guard lock(mutex_);
            coder_.encode(pcm.data(), frames_of(pcm), out);
        } else {
            const auto pcm = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(samples);
            if (!pcm) throw py::type_error("expected an array of numbers");
            py::gil_scoped_release unlocked;
            std::lock_guard lock(mutex_);
            coder_.encode(pcm.data(), frames_of(pcm), out);
        }
        return to_bytes(out);
    }

    py::bytes finish() {
        std::vector<uint8_t> out;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard lock(mutex_);
            coder_.finish(out);
        }
        return to_bytes(out);
    }

private:
    static size_t frames_of(const py::array &pcm) { return pcm.ndim() == 0 ? 1 : static_cast<size_t>(pcm.shape(0)); }

    std::mutex mutex_;
    LbrStreamEncoder coder_;
};

class Decoder {
public:
    py::array_t<int16_t> decode(const py::buffer &data) {
        const py::buffer_info info = data.request();
        const auto [bytes, size] = byte_view(info);
        std::vector<int16_t> pcm;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard lock(mutex_);
            coder_.decode(bytes, size, pcm);
        }
        return to_array(std::move(pcm), 1);
    }

    py::array_t<int16_t> flush() {
        std::vector<int16_t> pcm;
        {
            std::lock_guard lock(mutex_);
            coder_.flush(pcm);
        }
        return to_array(std::move(pcm), 1);
    }

    void reset() {
        std::lock_guard lock(mutex_);
        coder_.reset();
    }
    uint32_t frames() {
        std::lock_guard lock(mutex_);
        return coder_.frames();
    }
    bool truncated() {
        std::lock_guard lock(mutex_);
        return coder_.truncated();
    }

private:
    std::mutex mutex_;
    LbrStreamDecoder coder_;
};

}  // namespace

void bind_audio(py::module_ &m) {
    m.def("decode", &decode, py::arg("data"), py::arg("name"), py::arg("want_pcm"));
    py::class_<Encoder>(m, "Encoder")
        .def(py::init<int, int, int, int>(), py::arg("rate"), py::arg("channels"), py::arg("kbps"),
             py::arg("sf_spread"))
        .def("encode", &Encoder::encode)
        .def("finish", &Encoder::finish);
    py::class_<Decoder>(m, "Decoder")
        .def(py::init<>())
        .def("decode", &Decoder::decode)
        .def("flush", &Decoder::flush)
        .def("reset", &Decoder::reset)
        .def_property_readonly("frames", &Decoder::frames)
        .def_property_readonly("truncated", &Decoder::truncated);
}

}  // namespace hl::python
