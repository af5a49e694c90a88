// Songs of the MIDI library's model, loaded for editing: what it keeps of a file and how it
// times it are the library's. Tracks give their events as named tuples, built when asked for.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "midi/load_verdict.h"
#include "midi/song.h"
#include "python/src/bindings.h"
#include "python/src/errors.h"

namespace py = pybind11;

namespace hl::python {

namespace {

using Song = std::shared_ptr<CMIDIFILE>;

const char *event_kind(const CMIDIEVENT &event) {
    if (event.ISLONG()) return "meta";
    if (event.ISNOTEON()) return "note_on";
    if (event.ISNOTEOFF()) return "note_off";
    switch (event.KIND()) {
    case 0xA0: return "key_pressure";
    case 0xB0: return "controller";
    case 0xC0: return "program";
    case 0xD0: return "channel_pressure";
    default: return "pitch_bend";
    }
}

// An instance of the named tuple type `type` (a tuple subclass with no fields of its own),
// filled as tuple.__new__ fills one, without the argument tuple.
py::object named_tuple(const py::handle &type, std::initializer_list<py::object> items) {
    auto *tuple_type = reinterpret_cast<PyTypeObject *>(type.ptr());
    PyObject *made = tuple_type->tp_alloc(tuple_type, static_cast<Py_ssize_t>(items.size()));
    if (!made) throw py::error_already_set();
    Py_ssize_t i = 0;
    for (const py::object &item : items) PyTuple_SET_ITEM(made, i++, item.inc_ref().ptr());
    return py::reinterpret_steal<py::object>(made);
}

struct Track {
    Song song;
    CMIDITRACK *track;

    py::list events(const py::handle &event_type) const {
        py::list out(track->EVENTCOUNT());
        std::map<const char *, py::str> kinds;  // one string object per kind
        size_t i = 0;
        for (const CMIDIEVENT *e = track->GETFIRSTEVENT(); e; e = e->GETNEXT(), ++i) {
            py::bytes data;
            if (e->ISLONG()) {
                std::string bytes(1, static_cast<char>(e->LONGDATA->TYPE));
                bytes.append(e->LONGDATA->DATA.begin(), e->LONGDATA->DATA.end());
                data = py::bytes(bytes);
            } else {
                data = py::bytes(reinterpret_cast<const char *>(e->MESSAGE), e->LENGTH);
            }
            const char *kind = event_kind(*e);
            auto [known, added] = kinds.try_emplace(kind);
            if (added) known->second = py::str(kind);
            out[i] = named_tuple(event_type, {py::int_(e->TICKS), py::int_(e->GETTIME()), known->second, data});
        }
        return out;
    }
};

Song load(const py::buffer &source) {
    const py::buffer_info info = source.request();
    if (info.itemsize != 1 || info.ndim != 1 || info.strides[0] != 1)
        throw py::type_error("expected a contiguous run of bytes");
    auto song = std::make_shared<CMIDIFILE>();
    if (!song->LOADFILE(info.ptr, static_cast<uint32_t>(info.size), 1))
        throw FormatError(hl::midi::unreadable_reason(*song));
    return song;
}

std::vector<Track> tracks(const Song &song) {
    std::vector<Track> out;
    for (uint16_t i = 0; CMIDITRACK *track = song->GETTRACK(i); ++i) out.push_back({song, track});
    return out;
}

py::list tempo_map(const Song &song, const py::handle &tempo_type) {
    py::list out;
    for (const auto &entry : song->TEMPOMAP.entries())
        out.append(named_tuple(tempo_type, {py::int_(entry.TICKS), py::int_(entry.TIME), py::int_(entry.TEMPO),
                                            py::float_(entry.TEMPO ? 60000000.0 / entry.TEMPO : 0.0)}));
    return out;
}

}  // namespace

void bind_midi(py::module_ m) {
    py::class_<CMIDIFILE, Song>(m, "Song")
        .def_readonly("format", &CMIDIFILE::FORMAT)
        .def_readonly("division", &CMIDIFILE::DIVISION)
        .def_property_readonly("time_signature",
                               [](const CMIDIFILE &s) { return py::make_tuple(s.BEATSPERBAR, s.DENOMINATOR); })
        .def_property_readonly("length_ticks", &CMIDIFILE::GETSONGLENGTH)
        .def_property_readonly("length_ms", [](const CMIDIFILE &s) { return s.TICKS2TIME(s.GETSONGLENGTH()); })
        .def("tempo_map", &tempo_map)
        .def("tracks", &tracks)
        .def("save", [](CMIDIFILE &s, const std::string &path) { return s.SAVEFILE(path.c_str()) != 0; });
    py::class_<Track>(m, "Track")
        .def_property_readonly("name", [](const Track &t) { return py::bytes(t.track->NAME); })
        .def_property_readonly("channel", [](const Track &t) { return t.track->CHANNEL; })
        .def_property_readonly("device", [](const Track &t) { return t.track->DEVICE; })
        .def("__len__", [](const Track &t) { return t.track->EVENTCOUNT(); })
        .def("events", &Track::events);
    m.def("load", &load);
}

}  // namespace hl::python
