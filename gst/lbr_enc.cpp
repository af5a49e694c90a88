// lbrenc: 8000 Hz 16-bit mono PCM to an LBR recording. The first buffer is the file's header
// block and the frames follow, one a buffer, so that "lbrenc ! filesink" writes a file every
// player reads. At the end of the stream the input is padded with silence to whole frames that
// let the codec's delay out, as "harborlark encode" pads it (an empty input too), and the last
// frame carries the end-of-stream trailer (unless trailer=false, which gives the tool's bytes
// exactly). The bit rates and spreads are the tool's, with its defaults.
#include <gst/audio/gstaudioencoder.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/lbr_format.h"
#include "encoder/lbr_encoder.h"
#include "gst/lbr_caps.h"

// Wraps the LBR coder as a GstAudioEncoder subclass, so the base class drives it through the
// callbacks set in class_init. Agreeing on a format opens the coder and hands over the header
// block. Each input buffer then goes through the pending samples, and whole frames are coded and
// pushed downstream. A null buffer means drain: the rest is padded, coded in one go and marked as
// ended. Properties are shared with application threads and are read under the object lock, while
// the coder, the pending samples and the ended flag belong to the streaming side.
GST_DEBUG_CATEGORY_STATIC(hl_lbr_enc_debug);
#define GST_CAT_DEFAULT hl_lbr_enc_debug

namespace hl::gst {

namespace {

constexpr int kDefaultKbps = 12;
constexpr int kDefaultSpread = 31;
constexpr GstClockTime kFrameDuration = LBR_FRAME_MS * GST_MSECOND;

// What "harborlark encode" accepts for --kbps and --sf-spread; the value is the number itself.
GType bitrate_get_type() {
    static GType type = 0;
    static const GEnumValue values[] = {
        {8, "8 kbit/s", "8"},    {9, "9 kbit/s", "9"},    {10, "10 kbit/s", "10"}, {12, "12 kbit/s", "12"},
        {14, "14 kbit/s", "14"}, {16, "16 kbit/s", "16"}, {0, nullptr, nullptr},
    };
    if (g_once_init_enter(&type)) g_once_init_leave(&type, g_enum_register_static("GstLbrEncBitrate", values));
    return type;
}

GType sf_spread_get_type() {
    static GType type = 0;
    static const GEnumValue values[] = {
        {15, "15", "15"}, {18, "18", "18"}, {21, "21", "21"}, {31, "31", "31"}, {0, nullptr, nullptr},
    };
    if (g_once_init_enter(&type)) g_once_init_leave(&type, g_enum_register_static("GstLbrEncSfSpread", values));
    return type;
}

// The recorder's four qualities; the value is the bit rate in kbit/s.
enum Quality { QUALITY_OTHER = 0, QUALITY_LOW = 8, QUALITY_GOOD = 9, QUALITY_VERY_GOOD = 12, QUALITY_RADIO = 16 };

GType quality_get_type() {
    static GType type = 0;
    static const GEnumValue values[] = {
        {QUALITY_OTHER, "Another bit rate (see bitrate)", "other"},
        {QUALITY_LOW, "Low 8.0 kbit/s", "low"},
        {QUALITY_GOOD, "Good 9.0 kbit/s", "good"},
        {QUALITY_VERY_GOOD, "Very Good 12.0 kbit/s", "very-good"},
        {QUALITY_RADIO, "Radio 16.0 kbit/s", "radio"},
        {0, nullptr, nullptr},
    };
    if (g_once_init_enter(&type)) g_once_init_leave(&type, g_enum_register_static("GstLbrEncQuality", values));
    return type;
}

// GObject reserves property id 0, so the real ids start at 1.
enum { PROP_0, PROP_BITRATE, PROP_QUALITY, PROP_SF_SPREAD, PROP_TRAILER };

struct GstLbrEnc {
    GstAudioEncoder parent;
    // properties, under the object lock
    int kbps;
    int sf_spread;
    gboolean trailer;
    // the stream, in the streaming thread
    LbrEncoder *encoder;
    std::vector<int16_t> *pending;  // samples short of a whole frame
    gboolean ended;                 // the end-of-stream frames are out
    gboolean padding;               // the end-of-stream frames are going out
    GstClockTime next_pts;          // where the frame after the last one pushed starts
};

struct GstLbrEncClass {
    GstAudioEncoderClass parent_class;
};

G_DEFINE_TYPE(GstLbrEnc, gst_lbr_enc, GST_TYPE_AUDIO_ENCODER)

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(HL_LBR_PCM_CAPS));
GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(HL_LBR_FRAMED_CAPS));

GstLbrEnc *self_of(GstAudioEncoder *enc) { return reinterpret_cast<GstLbrEnc *>(enc); }

void close_encoder(GstLbrEnc *self) {
    lbr_encoder_destroy(self->encoder);
    self->encoder = nullptr;
    self->pending->clear();
    self->ended = self->padding = FALSE;
    self->next_pts = GST_CLOCK_TIME_NONE;
}

// The directory of "TCP32.BIN" and "TAT32.BIN": HARBORLARK_DATA_DIR, else the installed one.
std::string data_dir() {
    const char *env = std::getenv("HARBORLARK_DATA_DIR");
    // A variable that is set but empty counts as unset.
    return env != nullptr && env[0] != '\0' ? env : HL_DATA_INSTALL_DIR;
}

gboolean open_encoder(GstLbrEnc *self, int kbps, int sf_spread) {
    const std::string dir = data_dir();
    int error = 0;
    self->encoder = lbr_encoder_create(kbps, sf_spread, dir.c_str(), &error);
    if (self->encoder == nullptr) {
        GST_ELEMENT_ERROR(
            self, RESOURCE, OPEN_READ,
            ("The LBR encoder's data files \"TCP32.BIN\" and \"TAT32.BIN\" are missing or damaged."),
            ("looked in %s (HARBORLARK_DATA_DIR names the folder that holds them); error %d", dir.c_str(), error));
        return FALSE;
    }
    return TRUE;
}

gboolean start(GstAudioEncoder *enc) {
    GstLbrEnc *self = self_of(enc);
    self->ended = self->padding = FALSE;
    self->next_pts = GST_CLOCK_TIME_NONE;
    return TRUE;
}

gboolean stop(GstAudioEncoder *enc) {
    close_encoder(self_of(enc));
    return TRUE;
}

// A new stream: the coder, the output caps and the header block.
gboolean start_stream(GstAudioEncoder *enc) {
    GstLbrEnc *self = self_of(enc);
    GST_OBJECT_LOCK(self);
    const int kbps = self->kbps, sf_spread = self->sf_spread;
    GST_OBJECT_UNLOCK(self);
    close_encoder(self);
    if (!open_encoder(self, kbps, sf_spread)) return FALSE;

    GstCaps *caps = gst_caps_from_string(HL_LBR_FRAMED_CAPS);
    gboolean ok = gst_audio_encoder_set_output_format(enc, caps);
    gst_caps_unref(caps);
    if (!ok) return FALSE;

    GstBuffer *header = gst_buffer_new_allocate(nullptr, LBR_HEADER_BYTES, nullptr);
    GstMapInfo map;
    gst_buffer_map(header, &map, GST_MAP_WRITE);
    lbr_file_header(map.data, kbps);
    gst_buffer_unmap(header, &map);
    GST_BUFFER_FLAG_SET(header, GST_BUFFER_FLAG_HEADER);
    gst_audio_encoder_set_headers(enc, g_list_append(nullptr, header));

    gst_audio_encoder_set_frame_samples_min(enc, LBR_FRAME_SAMPLES);
    gst_audio_encoder_set_frame_samples_max(enc, LBR_FRAME_SAMPLES);
    // A frame goes out once its last sample is in.
    gst_audio_encoder_set_latency(enc, kFrameDuration, kFrameDuration);
    GstTagList *tags = gst_tag_list_new(GST_TAG_AUDIO_CODEC, "Harborlark LBR", GST_TAG_NOMINAL_BITRATE,
                                        static_cast<guint>(kbps * 1000), nullptr);
    gst_audio_encoder_merge_tags(enc, tags, GST_TAG_MERGE_REPLACE);
    gst_tag_list_unref(tags);
    return TRUE;
}

gboolean set_format(GstAudioEncoder *enc, GstAudioInfo *) { return start_stream(enc); }

// Codes the frame of `pcm` into a buffer of its own; it ends the stream if `final`.
GstBuffer *encode(GstLbrEnc *self, const int16_t *pcm, bool final) {
    constexpr size_t room = LBR_MAX_FRAME_BYTES + LBR_TRAILER_BYTES;
    GstBuffer *out = gst_buffer_new_allocate(nullptr, room, nullptr);
    GstMapInfo map;
    gst_buffer_map(out, &map, GST_MAP_WRITE);
    const size_t written = lbr_encoder_encode(self->encoder, pcm, 1, map.data, room, final ? 1 : 0);
    gst_buffer_unmap(out, &map);
    if (written == 0) {
        gst_buffer_unref(out);
        return nullptr;
    }
    gst_buffer_set_size(out, static_cast<gssize>(written));
    return out;
}

GstFlowReturn refused(GstLbrEnc *self) {
    GST_ELEMENT_ERROR(self, STREAM, ENCODE, ("The LBR encoder refused a frame."), (nullptr));
    return GST_FLOW_ERROR;
}

// The end of the stream: silence to whole frames past the codec's delay, as the tool pads, one
// frame a buffer; pre_push gives each its place and its 48 ms.
GstFlowReturn finish_stream(GstLbrEnc *self) {
    if (self->ended) return GST_FLOW_OK;  // the base class asks again until nothing comes
    std::vector<int16_t> &pending = *self->pending;
    const int leftover = static_cast<int>(pending.size());
    const size_t frames = lbr_encoder_padded_frames(pending.size());
    pending.resize(frames * LBR_FRAME_SAMPLES, 0);
    GST_OBJECT_LOCK(self);
    const bool trailer = self->trailer != FALSE;
    GST_OBJECT_UNLOCK(self);
    self->ended = self->padding = TRUE;
    GstFlowReturn ret = GST_FLOW_OK;
    for (size_t f = 0; f < frames && ret == GST_FLOW_OK; ++f) {
        GstBuffer *out = encode(self, pending.data() + f * LBR_FRAME_SAMPLES, trailer && f + 1 == frames);
        // The input still held goes with the first of them.
        ret =
            out == nullptr ? refused(self) : gst_audio_encoder_finish_frame(&self->parent, out, f == 0 ? leftover : 0);
    }
    pending.clear();
    self->padding = FALSE;
    return ret;
}

GstFlowReturn pre_push(GstAudioEncoder *enc, GstBuffer **buffer) {
    GstLbrEnc *self = self_of(enc);
    GstBuffer *out = *buffer;
    if (GST_BUFFER_FLAG_IS_SET(out, GST_BUFFER_FLAG_HEADER)) return GST_FLOW_OK;
    if (self->padding) {
        if (!GST_CLOCK_TIME_IS_VALID(self->next_pts))
            self->next_pts = enc->input_segment.format == GST_FORMAT_TIME ? enc->input_segment.start : 0;
        GST_BUFFER_PTS(out) = GST_BUFFER_DTS(out) = self->next_pts;
        GST_BUFFER_DURATION(out) = kFrameDuration;
    }
    if (GST_BUFFER_PTS_IS_VALID(out) && GST_BUFFER_DURATION_IS_VALID(out))
        self->next_pts = GST_BUFFER_PTS(out) + GST_BUFFER_DURATION(out);
    return GST_FLOW_OK;
}

GstFlowReturn handle_frame(GstAudioEncoder *enc, GstBuffer *buffer) {
    GstLbrEnc *self = self_of(enc);
    if (self->encoder == nullptr) return GST_FLOW_NOT_NEGOTIATED;
    if (buffer == nullptr) return finish_stream(self);
    if (self->ended) {
        // More input after a drain is a new stream for the coder.
        GST_OBJECT_LOCK(self);
        const int kbps = self->kbps, sf_spread = self->sf_spread;
        GST_OBJECT_UNLOCK(self);
        close_encoder(self);
        if (!open_encoder(self, kbps, sf_spread)) return GST_FLOW_ERROR;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
    std::vector<int16_t> &pending = *self->pending;
    const size_t samples = map.size / 2;
    for (size_t i = 0; i < samples; ++i) pending.push_back(static_cast<int16_t>(GST_READ_UINT16_LE(map.data + 2 * i)));
    gst_buffer_unmap(buffer, &map);

    // The base class hands over whole frames; only the stream's remainder waits here.
    const size_t frames = pending.size() / LBR_FRAME_SAMPLES;
    GstFlowReturn ret = GST_FLOW_OK;
    for (size_t f = 0; f < frames && ret == GST_FLOW_OK; ++f) {
        GstBuffer *out = encode(self, pending.data() + f * LBR_FRAME_SAMPLES, false);
        ret = out == nullptr ? refused(self) : gst_audio_encoder_finish_frame(enc, out, LBR_FRAME_SAMPLES);
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(frames * LBR_FRAME_SAMPLES));
    return ret;
}

// A stream that ends before its format was told (an empty input) still gives the recording of
// no sound that the tool writes for it.
gboolean sink_event(GstAudioEncoder *enc, GstEvent *event) {
    GstLbrEnc *self = self_of(enc);
    if (GST_EVENT_TYPE(event) == GST_EVENT_EOS && self->encoder == nullptr) {
        if (!start_stream(enc) || !gst_audio_encoder_negotiate(enc) || finish_stream(self) != GST_FLOW_OK)
            GST_WARNING_OBJECT(self, "could not write the empty recording");
    }
    return GST_AUDIO_ENCODER_CLASS(gst_lbr_enc_parent_class)->sink_event(enc, event);
}

void flush(GstAudioEncoder *enc) {
    self_of(enc)->pending->clear();
    self_of(enc)->next_pts = GST_CLOCK_TIME_NONE;
}

void set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
    GstLbrEnc *self = reinterpret_cast<GstLbrEnc *>(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
    case PROP_BITRATE: self->kbps = g_value_get_enum(value); break;
    case PROP_QUALITY:
        if (g_value_get_enum(value) != QUALITY_OTHER) self->kbps = g_value_get_enum(value);
        break;
    case PROP_SF_SPREAD: self->sf_spread = g_value_get_enum(value); break;
    case PROP_TRAILER: self->trailer = g_value_get_boolean(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    GST_OBJECT_UNLOCK(self);
}

void get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
    GstLbrEnc *self = reinterpret_cast<GstLbrEnc *>(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
    case PROP_BITRATE: g_value_set_enum(value, self->kbps); break;
    case PROP_QUALITY: {
        const int k = self->kbps;
        const bool named = k == QUALITY_LOW || k == QUALITY_GOOD || k == QUALITY_VERY_GOOD || k == QUALITY_RADIO;
        g_value_set_enum(value, named ? k : QUALITY_OTHER);
        break;
    }
    case PROP_SF_SPREAD: g_value_set_enum(value, self->sf_spread); break;
    case PROP_TRAILER: g_value_set_boolean(value, self->trailer); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    GST_OBJECT_UNLOCK(self);
}

void finalize(GObject *object) {
    GstLbrEnc *self = reinterpret_cast<GstLbrEnc *>(object);
    lbr_encoder_destroy(self->encoder);
    delete self->pending;
    G_OBJECT_CLASS(gst_lbr_enc_parent_class)->finalize(object);
}

void gst_lbr_enc_class_init(GstLbrEncClass *klass) {
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstAudioEncoderClass *encoder_class = GST_AUDIO_ENCODER_CLASS(klass);
    object_class->set_property = set_property;
    object_class->get_property = get_property;
    object_class->finalize = finalize;
    encoder_class->start = start;
    encoder_class->stop = stop;
    encoder_class->set_format = set_format;
    encoder_class->handle_frame = handle_frame;
    encoder_class->flush = flush;
    encoder_class->pre_push = pre_push;
    encoder_class->sink_event = sink_event;

    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);
    g_object_class_install_property(
        object_class, PROP_BITRATE,
        g_param_spec_enum("bitrate", "Bit rate", "Bit rate in kbit/s", bitrate_get_type(), kDefaultKbps, flags));
    g_object_class_install_property(
        object_class, PROP_QUALITY,
        g_param_spec_enum("quality", "Quality", "One of the recorder's qualities; sets the bit rate",
                          quality_get_type(), QUALITY_VERY_GOOD, flags));
    g_object_class_install_property(
        object_class, PROP_SF_SPREAD,
        g_param_spec_enum("sf-spread", "Scale-factor spread", "Largest scale-factor distance from the loudest band",
                          sf_spread_get_type(), kDefaultSpread, flags));
    g_object_class_install_property(
        object_class, PROP_TRAILER,
        g_param_spec_boolean("trailer", "Trailer", "End the last frame with the end-of-stream trailer", TRUE, flags));
    for (GType type : {quality_get_type(), bitrate_get_type(), sf_spread_get_type()})
        gst_type_mark_as_plugin_api(type, static_cast<GstPluginAPIFlags>(0));

    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(element_class, "LBR encoder", "Codec/Encoder/Audio",
                                          "Encodes 8000 Hz 16-bit mono PCM into an LBR voice recording",
                                          "The Harborlark developers");
}

void gst_lbr_enc_init(GstLbrEnc *self) {
    self->kbps = kDefaultKbps;
    self->sf_spread = kDefaultSpread;
    self->trailer = TRUE;
    self->encoder = nullptr;
    self->pending = new std::vector<int16_t>;
    self->ended = self->padding = FALSE;
    self->next_pts = GST_CLOCK_TIME_NONE;
}

}  // namespace

gboolean register_lbr_enc(GstPlugin *plugin) {
    GST_DEBUG_CATEGORY_INIT(hl_lbr_enc_debug, "lbrenc", 0, "LBR encoder");
    return gst_element_register(plugin, "lbrenc", GST_RANK_PRIMARY, gst_lbr_enc_get_type());
}

}  // namespace hl::gst
