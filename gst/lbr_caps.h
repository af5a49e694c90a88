// Caps the plugin's elements share. An LBR stream straight from a file carries the header
// block; "framed" streams are one frame (or the header block) per buffer.
#pragma once

#define HL_LBR_MEDIA_TYPE "audio/x-harborlark-lbr"
#define HL_LBR_FRAMED_CAPS HL_LBR_MEDIA_TYPE ", framed = (boolean) true, rate = (int) 8000, channels = (int) 1"
#define HL_LBR_PCM_CAPS \
    "audio/x-raw, format = (string) S16LE, layout = (string) interleaved, rate = (int) 8000, channels = (int) 1"

#include <gst/gst.h>

namespace hl::gst {

// Registration of each feature, called from the plugin's init.
gboolean register_lbr_typefind(GstPlugin *plugin);
gboolean register_lbr_parse(GstPlugin *plugin);
gboolean register_lbr_dec(GstPlugin *plugin);
gboolean register_lbr_enc(GstPlugin *plugin);

}  // namespace hl::gst
