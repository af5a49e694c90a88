// The exports of one decoder library as C++ entries in its own namespace.
// Include qsadlbr.h or qsadmpg.h; this file is read once per library (no
// include guard) with HL_DECODER_NAMESPACE naming that library.
#include "decoder/decoder_types.h"

#ifndef HL_DECODER_NAMESPACE
#error "include decoder/qsadlbr.h or decoder/qsadmpg.h"
#endif

namespace HL_DECODER_NAMESPACE {

int16_t PREPSYNCSOUND(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings);
int16_t DECODEANAUDIOFRAME(int32_t *report, const uint8_t *frame, void *output);
int16_t GETHEADINFO(FrameHeaderInfo *info, const uint8_t *data);
void SETDECODE(DecodeSettings settings);
int16_t GETSOUNDCAPS(SoundCaps *caps);
void GETDECODEINISETTINGS(const char *path, DecodeSettings *settings);
int16_t WEP(int16_t exit_type);

}  // namespace HL_DECODER_NAMESPACE
