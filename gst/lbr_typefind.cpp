// Recognises LBR recording files by their tag block, whatever their name.
#include <initializer_list>

#include "gst/lbr_caps.h"
#include "gst/lbr_header.h"

namespace hl::gst {

namespace {

void find_lbr(GstTypeFind *find, gpointer) {
    uint32_t frames_offset = 0, bit_rate = 0;
    // The 32-byte header block first; a short file may still hold the 16-byte form.
    for (guint size : {guint{LBR_HEADER_BYTES}, guint{LBR_TAG_BLOCK_BYTES}}) {
        const guint8 *data = gst_type_find_peek(find, 0, size);
        if (data != nullptr && probe_recording(data, size, &frames_offset, &bit_rate)) {
            gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, HL_LBR_MEDIA_TYPE);
            return;
        }
    }
}

}  // namespace

gboolean register_lbr_typefind(GstPlugin *plugin) {
    GstCaps *caps = gst_caps_new_empty_simple(HL_LBR_MEDIA_TYPE);
    gboolean registered =
        gst_type_find_register(plugin, "harborlark-lbr", GST_RANK_PRIMARY, find_lbr, "lbr", caps, nullptr, nullptr);
    gst_caps_unref(caps);
    return registered;
}

}  // namespace hl::gst
