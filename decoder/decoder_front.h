// The exports of one decoder library as C++ entries in its own namespace.
// Include qsadlbr.h or qsadmpg.h; this file is read once per library (no
// include guard) with HL_DECODER_NAMESPACE naming that library.
#include "decoder/decoder_types.h"
#include "decoder/host_hooks.h"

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

int32_t LOADSYNCSOUND(const char *name, int32_t start_ms, int32_t duration_ms, int32_t **first, int32_t **second,
                      uint16_t offset, int16_t unused);
int16_t PLAYSYNCSOUND();
int32_t DOSOUNDSTUFF();
int16_t STOPPLAY();
int32_t GETAUDIOTIME();
int16_t STARVEDWAVEBUFFERS();
BitstreamControl *INITBSBUFFER();
int16_t FREEBSBUFFER();
int16_t SETVOLUME(int16_t level);
void RESETVOLUME();
int16_t CONFIGSOUND(HWND owner);
BOOL HICONFIGSOUNDDLG(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
int16_t DECODEFILETOFILE(HFILE input, HFILE output, DecodeSettings settings);
void SETMESSAGEBOXHOOK(DecoderMessageBoxHook hook, void *context);
void SETSETTINGSDIALOGHOOK(DecoderSettingsDialogHook hook, void *context);
int16_t GETSETTINGSDIALOGBUTTONS(DecoderDialogButton *buttons, int16_t room);
int16_t SETTINGSDIALOGENDED();

// The host's presenter of the settings dialog (none: CONFIGSOUND closes it at once).
void set_settings_dialog_host(hl::decoder::SettingsDialogHost host);
// Told as DECODEFILETOFILE reads its input.
void set_decode_progress(hl::decoder::DecodeProgress progress);

}  // namespace HL_DECODER_NAMESPACE
