// lbrparse: an LBR recording file to its frames, one a buffer, with exact timestamps, the
// duration and seeking by time. A seek lands on the frame that holds the requested time,
// as the player's start position does; frames are found by walking their length bytes.
#include <gst/base/gstbaseparse.h>

#include "gst/frame_table.h"
#include "gst/lbr_caps.h"
#include "gst/lbr_header.h"

GST_DEBUG_CATEGORY_STATIC(hl_lbr_parse_debug);
#define GST_CAT_DEFAULT hl_lbr_parse_debug

namespace hl::gst {

namespace {

constexpr GstClockTime kFrameDuration = LBR_FRAME_MS * GST_MSECOND;
constexpr guint kScanChunk = 64 * 1024;

struct HlLbrParse {
    GstBaseParse parent;
    FrameTable *frames;
    gboolean header_seen;
};

struct HlLbrParseClass {
    GstBaseParseClass parent_class;
};

G_DEFINE_TYPE(HlLbrParse, hl_lbr_parse, GST_TYPE_BASE_PARSE)

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(HL_LBR_MEDIA_TYPE));
GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(HL_LBR_FRAMED_CAPS));

HlLbrParse *self_of(GstBaseParse *parse) { return reinterpret_cast<HlLbrParse *>(parse); }

gboolean start(GstBaseParse *parse) {
    HlLbrParse *self = self_of(parse);
    self->header_seen = FALSE;
    self->frames->reset(0);
    gst_base_parse_set_min_frame_size(parse, LBR_HEADER_BYTES);
    gst_base_parse_set_frame_rate(parse, LBR_SAMPLE_RATE, LBR_FRAME_SAMPLES, 0, 0);
    return TRUE;
}

// In pull mode the whole file is walked once up front, as the player does for its play time:
// that gives the exact duration and a seek target for every frame.
void scan_frames(HlLbrParse *self) {
    GstBaseParse *parse = &self->parent;
    GstPad *pad = GST_BASE_PARSE_SINK_PAD(parse);
    if (GST_PAD_MODE(pad) != GST_PAD_MODE_PULL) return;
    FrameTable &table = *self->frames;
    while (!table.complete()) {
        GstBuffer *chunk = nullptr;
        const uint64_t at = table.end();
        GstFlowReturn ret = gst_pad_pull_range(pad, at, kScanChunk, &chunk);
        if (ret == GST_FLOW_EOS) {
            table.finish();
            break;
        }
        if (ret != GST_FLOW_OK) return;  // flushing: the table grows as frames are parsed instead
        GstMapInfo map;
        if (!gst_buffer_map(chunk, &map, GST_MAP_READ)) {
            gst_buffer_unref(chunk);
            return;
        }
        gsize i = 0;
        while (i < map.size && map.data[i] != 0 && i + map.data[i] <= map.size) {
            table.add(at + i, map.data[i]);
            i += map.data[i];
        }
        // A zero length byte, a cut-off last frame or the end of the data ends the frames;
        // a frame that runs past the chunk is read again with the next one.
        const bool zero_length = i < map.size && map.data[i] == 0;
        if (zero_length || map.size < kScanChunk) table.finish();
        gst_buffer_unmap(chunk, &map);
        gst_buffer_unref(chunk);
    }
    GST_DEBUG_OBJECT(self, "%" G_GUINT64_FORMAT " frames", table.frames());
    gst_base_parse_set_duration(parse, GST_FORMAT_TIME, static_cast<gint64>(table.frames() * kFrameDuration), 0);
}

GstFlowReturn parse_header(HlLbrParse *self, GstBaseParseFrame *frame, const GstMapInfo &map, gint *skipsize) {
    GstBaseParse *parse = &self->parent;
    const gboolean draining = GST_BASE_PARSE_DRAINING(parse);
    uint32_t frames_offset = 0, bit_rate = 0;
    if (!probe_recording(map.data, map.size, &frames_offset, &bit_rate)) {
        if (map.size < LBR_HEADER_BYTES && !draining) return GST_FLOW_OK;  // more data first
        if (header_cut_short(map.data, map.size)) {
            GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The LBR recording's header block is cut short."),
                              ("%" G_GSIZE_FORMAT " bytes", map.size));
        } else {
            GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("This is not an LBR recording."),
                              ("no LBR tag block in the first %" G_GSIZE_FORMAT " bytes", map.size));
        }
        return GST_FLOW_ERROR;
    }
    if (frames_offset > map.size) {
        if (draining) {
            GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The LBR recording's header block is cut short."),
                              ("%" G_GSIZE_FORMAT " bytes", map.size));
            return GST_FLOW_ERROR;
        }
        gst_base_parse_set_min_frame_size(parse, frames_offset);
        return GST_FLOW_OK;
    }
    self->header_seen = TRUE;
    self->frames->reset(frame->offset + frames_offset);
    GstCaps *caps = gst_caps_from_string(HL_LBR_FRAMED_CAPS);
    gst_pad_set_caps(GST_BASE_PARSE_SRC_PAD(parse), caps);
    gst_caps_unref(caps);
    GstTagList *tags = gst_tag_list_new(GST_TAG_AUDIO_CODEC, "Harborlark LBR", nullptr);
    if (bit_rate > 0) gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_NOMINAL_BITRATE, bit_rate, nullptr);
    gst_base_parse_merge_tags(parse, tags, GST_TAG_MERGE_REPLACE);
    gst_tag_list_unref(tags);
    scan_frames(self);
    gst_base_parse_set_min_frame_size(parse, 1);
    *skipsize = static_cast<gint>(frames_offset);
    return GST_FLOW_OK;
}

GstFlowReturn handle_frame(GstBaseParse *parse, GstBaseParseFrame *frame, gint *skipsize) {
    HlLbrParse *self = self_of(parse);
    GstMapInfo map;
    if (!gst_buffer_map(frame->buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
    GstFlowReturn ret = GST_FLOW_OK;
    const FrameTable &table = *self->frames;
    if (!self->header_seen) {
        ret = parse_header(self, frame, map, skipsize);
    } else if (frame->offset < table.first_offset()) {
        // A seek to the very start comes back to the header block.
        *skipsize = static_cast<gint>(table.first_offset() - frame->offset);
    } else if (map.data[0] == 0) {
        // As the player: a zero length byte is no frame and ends the recording.
        GST_WARNING_OBJECT(self, "zero length byte at %" G_GUINT64_FORMAT ": the frames end here", frame->offset);
        ret = GST_FLOW_EOS;
    } else if (map.size < map.data[0]) {
        if (GST_BASE_PARSE_DRAINING(parse)) {
            GST_WARNING_OBJECT(self, "the last frame is cut short; %" G_GSIZE_FORMAT " bytes skipped", map.size);
            *skipsize = static_cast<gint>(map.size);
        } else {
            gst_base_parse_set_min_frame_size(parse, map.data[0]);
        }
    } else {
        const guint length = map.data[0];
        self->frames->add(frame->offset, length);
        GstBuffer *buffer = frame->buffer;
        if (auto index = table.index_of(frame->offset)) {
            const GstClockTime pts = *index * kFrameDuration;
            GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = pts;
            // After a seek the decoder starts afresh at the frame that holds the start, as the
            // player does; a frame that ends before it would only change its state.
            const GstSegment &segment = parse->segment;
            if (segment.format == GST_FORMAT_TIME && pts + kFrameDuration <= segment.start)
                frame->flags |= GST_BASE_PARSE_FRAME_FLAG_DROP;
        }
        GST_BUFFER_DURATION(buffer) = kFrameDuration;
        gst_base_parse_set_min_frame_size(parse, 1);
        gst_buffer_unmap(frame->buffer, &map);
        return gst_base_parse_finish_frame(parse, frame, static_cast<gint>(length));
    }
    gst_buffer_unmap(frame->buffer, &map);
    return ret;
}

// Byte positions are exact where the frame is known and refused elsewhere: an estimate
// would land inside a frame, where nothing can find the next one.
gboolean convert(GstBaseParse *parse, GstFormat src_format, gint64 src_value, GstFormat dest_format,
                 gint64 *dest_value) {
    const FrameTable &table = *self_of(parse)->frames;
    if (src_format == GST_FORMAT_TIME && dest_format == GST_FORMAT_BYTES && src_value >= 0) {
        auto offset = table.offset_of(static_cast<uint64_t>(src_value) / kFrameDuration);
        if (!offset && table.complete()) offset = table.end();
        if (!offset) return FALSE;
        *dest_value = static_cast<gint64>(*offset);
        return TRUE;
    }
    if (src_format == GST_FORMAT_BYTES && dest_format == GST_FORMAT_TIME && src_value >= 0) {
        if (auto index = table.index_of(static_cast<uint64_t>(src_value))) {
            *dest_value = static_cast<gint64>(*index * kFrameDuration);
            return TRUE;
        }
    }
    return gst_base_parse_convert_default(parse, src_format, src_value, dest_format, dest_value);
}

void finalize(GObject *object) {
    delete reinterpret_cast<HlLbrParse *>(object)->frames;
    G_OBJECT_CLASS(hl_lbr_parse_parent_class)->finalize(object);
}

void hl_lbr_parse_class_init(HlLbrParseClass *klass) {
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstBaseParseClass *parse_class = GST_BASE_PARSE_CLASS(klass);
    object_class->finalize = finalize;
    parse_class->start = start;
    parse_class->handle_frame = handle_frame;
    parse_class->convert = convert;
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(element_class, "LBR recording parser", "Codec/Parser/Audio",
                                          "Splits an LBR recording into frames, with timestamps, duration and seeking",
                                          "The Harborlark developers");
}

void hl_lbr_parse_init(HlLbrParse *self) {
    self->frames = new FrameTable;
    self->header_seen = FALSE;
}

}  // namespace

gboolean register_lbr_parse(GstPlugin *plugin) {
    GST_DEBUG_CATEGORY_INIT(hl_lbr_parse_debug, "lbrparse", 0, "LBR recording parser");
    return gst_element_register(plugin, "lbrparse", GST_RANK_PRIMARY + 1, hl_lbr_parse_get_type());
}

}  // namespace hl::gst
