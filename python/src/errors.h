// The failures the package raises as its own Python exceptions (module.cpp maps them).
#pragma once

#include <stdexcept>

namespace hl::python {

// The input is no sound the decoders take, or a MIDI file the library cannot read.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The encoder's data files are missing or damaged.
struct DataFilesError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace hl::python
