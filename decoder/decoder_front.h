// The exports of one decoder library as C++ entries in its own namespace.
// Include qsadlbr.h or qsadmpg.h; this file is read once per library (no
// include guard) with HL_DECODER_NAMESPACE naming that library.
#include "common/api.h"
#include "decoder/decoder_types.h"
#include "decoder/host_hooks.h"

#ifndef HL_DECODER_NAMESPACE
#error "include decoder/qsadlbr.h or decoder/qsadmpg.h"
#endif

namespace HL_DECODER_NAMESPACE {

HL_API int16_t PREPSYNCSOUND(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings);
HL_API int16_t DECODEANAUDIOFRAME(int32_t *report, const uint8_t *frame, void *output);
HL_API int16_t GETHEADINFO(FrameHeaderInfo *info, const uint8_t *data);
HL_API void SETDECODE(DecodeSettings settings);
HL_API int16_t GETSOUNDCAPS(SoundCaps *caps);
HL_API void GETDECODEINISETTINGS(const char *path, DecodeSettings *settings);
HL_API int16_t WEP(int16_t exit_type);

HL_API int32_t LOADSYNCSOUND(const char *name, int32_t start_ms, int32_t duration_ms, int32_t **first,
                             int32_t **second, uint16_t offset, int16_t unused);
HL_API int16_t PLAYSYNCSOUND();
HL_API int32_t DOSOUNDSTUFF();
HL_API int16_t STOPPLAY();
HL_API int32_t GETAUDIOTIME();
HL_API int16_t STARVEDWAVEBUFFERS();
HL_API BitstreamControl *INITBSBUFFER();
HL_API int16_t FREEBSBUFFER();
HL_API int16_t SETVOLUME(int16_t level);
HL_API void RESETVOLUME();
HL_API int16_t CONFIGSOUND(HWND owner);
HL_API BOOL HICONFIGSOUNDDLG(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
HL_API int16_t DECODEFILETOFILE(HFILE input, HFILE output, DecodeSettings settings);
HL_API void SETMESSAGEBOXHOOK(DecoderMessageBoxHook hook, void *context);
HL_API void SETSETTINGSDIALOGHOOK(DecoderSettingsDialogHook hook, void *context);
HL_API int16_t GETSETTINGSDIALOGBUTTONS(DecoderDialogButton *buttons, int16_t room);
HL_API int16_t SETTINGSDIALOGENDED();

// The host's presenter of the settings dialog (none: CONFIGSOUND closes it at once).
HL_API void set_settings_dialog_host(hl::decoder::SettingsDialogHost host);
// Told as DECODEFILETOFILE reads its input.
HL_API void set_decode_progress(hl::decoder::DecodeProgress progress);

}  // namespace HL_DECODER_NAMESPACE
