// The GStreamer plugin "harborlark": LBR recordings in any GStreamer application.
#include "gst/lbr_caps.h"

namespace {

gboolean plugin_init(GstPlugin *plugin) {
    return hl::gst::register_lbr_typefind(plugin) && hl::gst::register_lbr_parse(plugin) &&
           hl::gst::register_lbr_dec(plugin) && hl::gst::register_lbr_enc(plugin);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, harborlark,
                  "Harborlark LBR voice recordings: type finder, parser, decoder and encoder", plugin_init,
                  HL_PLUGIN_VERSION, "MIT/X11", HL_PLUGIN_PACKAGE, HL_PLUGIN_ORIGIN)
