// The two halves of the extension module.
#pragma once

#include <pybind11/pybind11.h>

namespace hl::python {

void bind_audio(pybind11::module_ &m);
void bind_midi(pybind11::module_ m);

}  // namespace hl::python
