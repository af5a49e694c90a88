// The extension module `harborlark._harborlark`: the codec and MIDI pieces as Python types.
// The package's Python modules (harborlark/) give them their public names and documentation.
#include <pybind11/pybind11.h>

#include <stdexcept>

#include "python/src/bindings.h"
#include "python/src/errors.h"

namespace py = pybind11;

PYBIND11_MODULE(_harborlark, m) {
    py::register_exception_translator([](std::exception_ptr raised) {
        const auto raise = [](const char *name, const char *text) {
            const py::object type = py::module_::import("harborlark._errors").attr(name);
            PyErr_SetString(type.ptr(), text);
        };
        try {
            if (raised) std::rethrow_exception(raised);
        } catch (const hl::python::FormatError &e) {
            raise("FormatError", e.what());
        } catch (const hl::python::DataFilesError &e) {
            raise("DataFilesError", e.what());
        }
    });
    hl::python::bind_audio(m);
    hl::python::bind_midi(m.def_submodule("midi"));
}
