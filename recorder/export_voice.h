// The voice options of Export: the sound cleaned up and brought to -16 LUFS before it is
// written, as `harborlark decode --clean --loudness` does.
#pragma once

#include <string>

#include "recorder/export_source.h"

namespace hlrec {

struct ExportVoice {
    bool clean = false;
    bool loudness = false;
};

// Empty on success, else what went wrong; `sound` keeps its rate, channels and length.
std::string apply_export_voice(const ExportVoice &voice, DecodedSound &sound);

}  // namespace hlrec
