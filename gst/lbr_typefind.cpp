// Recognises LBR recording files by their header block, whatever their name. The four bytes of
// a tag alone prove little (any text may start with "ZUL "), so the block must be one the
// decoder plays, and the confidence grows with the fields that say what the recorder writes.
#include <initializer_list>

#include "gst/lbr_caps.h"
#include "gst/lbr_header.h"

namespace hl::gst {

namespace {

GstTypeFindProbability confidence(const RecordingHeader &header) {
    switch (header.description_matches) {
    case 2: return GST_TYPE_FIND_MAXIMUM;
    case 1: return GST_TYPE_FIND_LIKELY;
    default: return GST_TYPE_FIND_POSSIBLE;
    }
}

void find_lbr(GstTypeFind *find, gpointer) {
    RecordingHeader header;
    // The 32-byte header block first; a short file may still hold the 16-byte form.
    for (guint size : {guint{LBR_HEADER_BYTES}, guint{LBR_TAG_BLOCK_BYTES}}) {
        const guint8 *data = gst_type_find_peek(find, 0, size);
        if (data != nullptr && probe_recording(data, size, &header)) {
            gst_type_find_suggest_empty_simple(find, confidence(header), HL_LBR_MEDIA_TYPE);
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
