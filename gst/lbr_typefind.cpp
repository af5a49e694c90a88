// Recognises LBR recording files by their tag block, whatever their name.
#include <initializer_list>

#include "common/lbr_format.h"
#include "gst/lbr_caps.h"

namespace hl::gst {

namespace {

void find_lbr(GstTypeFind *find, gpointer) {
    LbrFileInfo info;
    // The 32-byte header block first; a short file may still hold the 16-byte form.
    for (guint size : {guint{LBR_HEADER_BYTES}, guint{16}}) {
        const guint8 *data = gst_type_find_peek(find, 0, size);
        if (data != nullptr && lbr_file_probe(data, size, &info)) {
            gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, HL_LBR_MEDIA_TYPE);
            return;
        }
    }
}

}  // namespace

gboolean register_lbr_typefind(GstPlugin *plugin) {
    GstCaps *caps = gst_caps_new_empty_simple(HL_LBR_MEDIA_TYPE);
    gboolean registered = gst_type_find_register(plugin, "harborlark-lbr", GST_RANK_PRIMARY, find_lbr, "lbr", caps, nullptr, nullptr);
    gst_caps_unref(caps);
    return registered;
}

}  // namespace hl::gst
