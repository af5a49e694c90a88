#include "recorder/export_voice.h"

#include "voice/loudness.h"
#include "voice/voice_cleanup.h"

namespace hlrec {

std::string apply_export_voice(const ExportVoice &voice, DecodedSound &sound)
{
    if (voice.clean) {
        auto cleaned = hl::voice::clean_voice(sound.samples, sound.rate, sound.channels);
        if (!cleaned)
            return "the voice cannot be cleaned up at " + std::to_string(sound.rate) + " Hz with " +
                   std::to_string(sound.channels) + " channels";
        sound.samples = std::move(*cleaned);
    }
    if (voice.loudness) {
        auto normalised = hl::voice::normalise_loudness(sound.samples, sound.rate, sound.channels);
        if (!normalised)
            return "the loudness cannot be measured at " + std::to_string(sound.rate) + " Hz";
        sound.samples = std::move(*normalised);
    }
    return {};
}

}  // namespace hlrec
