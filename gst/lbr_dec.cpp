// lbrdec: LBR frames to 8000 Hz 16-bit mono PCM. Each element owns its decoder object, so
// any number of streams decode at once.
#include <gst/audio/gstaudiodecoder.h>

#include "common/lbr_format.h"
#include "decoder/lbr_decoder.h"
#include "gst/lbr_caps.h"

GST_DEBUG_CATEGORY_STATIC(hl_lbr_dec_debug);
// The GStreamer logging and error macros below log to this category.
#define GST_CAT_DEFAULT hl_lbr_dec_debug

namespace hl::gst {

namespace {

constexpr gsize kFramePcmBytes = LBR_FRAME_SAMPLES * 2;

struct GstLbrDec {
    GstAudioDecoder parent;
    LbrDecoder *decoder;
    gboolean first_buffer;
};

struct GstLbrDecClass {
    GstAudioDecoderClass parent_class;
};

G_DEFINE_TYPE(GstLbrDec, gst_lbr_dec, GST_TYPE_AUDIO_DECODER)

GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(HL_LBR_MEDIA_TYPE ", framed = (boolean) true"));
GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(HL_LBR_PCM_CAPS));

GstLbrDec *self_of(GstAudioDecoder *dec) { return reinterpret_cast<GstLbrDec *>(dec); }

gboolean start(GstAudioDecoder *dec) {
    GstLbrDec *self = self_of(dec);
    self->decoder = lbr_decoder_create();
    if (self->decoder == nullptr) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("Out of memory for the LBR decoder."), (nullptr));
        return FALSE;
    }
    self->first_buffer = TRUE;
    return TRUE;
}

gboolean stop(GstAudioDecoder *dec) {
    GstLbrDec *self = self_of(dec);
    lbr_decoder_destroy(self->decoder);
    self->decoder = nullptr;
    return TRUE;
}

// The output caps go out at once, so that a recording without frames is an empty stream of a
// known format.
gboolean set_format(GstAudioDecoder *dec, GstCaps *) {
    GstAudioInfo info;
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, LBR_SAMPLE_RATE, 1, nullptr);
    return gst_audio_decoder_set_output_format(dec, &info) && gst_audio_decoder_negotiate(dec);
}

// A flagged header block holds no audio and never reaches the base class, which would take a
// recording of no frames for input that failed to decode.
GstPadProbeReturn drop_header(GstPad *, GstPadProbeInfo *info, gpointer) {
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    return GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_HEADER) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// After a seek the frames come from elsewhere in the stream: decode them as a new stream,
// as the player does from a start position.
void flush(GstAudioDecoder *dec, gboolean) {
    GstLbrDec *self = self_of(dec);
    if (self->decoder != nullptr) lbr_decoder_reset(self->decoder);
}

// Bytes the frame whose length byte is `length` takes: a 0 is an empty one-byte frame.
gsize frame_bytes(guint8 length) { return length == 0 ? 1 : length; }

// Frames back to back in `data`; 0 when one runs past the end.
gsize count_frames(const guint8 *data, gsize size) {
    gsize frames = 0;
    for (gsize at = 0; at < size; at += frame_bytes(data[at]), ++frames)
        if (frame_bytes(data[at]) > size - at) return 0;
    return frames;
}

GstFlowReturn handle_frame(GstAudioDecoder *dec, GstBuffer *buffer) {
    GstLbrDec *self = self_of(dec);
    if (buffer == nullptr) return GST_FLOW_OK;  // nothing is held back
    GstMapInfo in;
    if (!gst_buffer_map(buffer, &in, GST_MAP_READ)) return GST_FLOW_ERROR;
    LbrFileInfo info;
    const gboolean first = self->first_buffer;
    self->first_buffer = FALSE;
    // A stream that starts with the file's header block unflagged (from an application).
    if (first && lbr_file_probe(in.data, in.size, &info)) {
        gst_buffer_unmap(buffer, &in);
        return gst_audio_decoder_finish_frame(dec, nullptr, 1);
    }
    const gsize frames = count_frames(in.data, in.size);
    if (frames == 0) {
        gst_buffer_unmap(buffer, &in);
        GstFlowReturn ret = GST_FLOW_OK;
        GST_AUDIO_DECODER_ERROR(dec, 1, STREAM, DECODE, ("A damaged LBR frame was skipped."),
                                ("%" G_GSIZE_FORMAT " bytes that are no whole frames", in.size), ret);
        return ret == GST_FLOW_OK ? gst_audio_decoder_finish_frame(dec, nullptr, 1) : ret;
    }
    GstBuffer *out = gst_buffer_new_allocate(nullptr, frames * kFramePcmBytes, nullptr);
    GstMapInfo pcm_map;
    gst_buffer_map(out, &pcm_map, GST_MAP_WRITE);
    int16_t pcm[LBR_FRAME_SAMPLES];
    static constexpr guint8 kEmptyFrame[1] = {1};
    for (gsize f = 0, at = 0; f < frames; ++f) {
        const bool empty = in.data[at] == 0;
        lbr_decoder_decode(self->decoder, empty ? kEmptyFrame : in.data + at, empty ? 1 : in.size - at, pcm);
        at += frame_bytes(in.data[at]);
        guint8 *to = pcm_map.data + f * kFramePcmBytes;
        for (gsize i = 0; i < LBR_FRAME_SAMPLES; ++i) GST_WRITE_UINT16_LE(to + 2 * i, static_cast<guint16>(pcm[i]));
    }
    gst_buffer_unmap(out, &pcm_map);
    gst_buffer_unmap(buffer, &in);
    return gst_audio_decoder_finish_frame(dec, out, 1);
}

void gst_lbr_dec_class_init(GstLbrDecClass *klass) {
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstAudioDecoderClass *decoder_class = GST_AUDIO_DECODER_CLASS(klass);
    decoder_class->start = start;
    decoder_class->stop = stop;
    decoder_class->set_format = set_format;
    decoder_class->flush = flush;
    decoder_class->handle_frame = handle_frame;
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(element_class, "LBR decoder", "Codec/Decoder/Audio",
                                          "Decodes LBR voice recordings to 8000 Hz 16-bit mono PCM",
                                          "The Harborlark developers");
}

void gst_lbr_dec_init(GstLbrDec *self) {
    self->decoder = nullptr;
    self->first_buffer = TRUE;
    gst_audio_decoder_set_needs_format(GST_AUDIO_DECODER(self), TRUE);
    gst_pad_add_probe(GST_AUDIO_DECODER_SINK_PAD(self), GST_PAD_PROBE_TYPE_BUFFER, drop_header, nullptr, nullptr);
}

}  // namespace

gboolean register_lbr_dec(GstPlugin *plugin) {
    GST_DEBUG_CATEGORY_INIT(hl_lbr_dec_debug, "lbrdec", 0, "LBR decoder");
    return gst_element_register(plugin, "lbrdec", GST_RANK_PRIMARY, gst_lbr_dec_get_type());
}

}  // namespace hl::gst
