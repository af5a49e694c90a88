// lbrparse: an LBR recording file to its header block and its frames, one a buffer, with exact
// timestamps, the duration and seeking by time. The header block goes first, flagged as a header
// and in the caps' "streamheader", so that "lbrparse ! filesink" writes a file every player
// reads. A seek lands on the frame that holds the requested time, as the player's start
// position does; frames are found by walking their length bytes.
//
// Damage follows the file decoders' rule: a length byte of 0 is an empty one-byte frame, and a
// last frame cut short is dropped. Each kind is announced once a stream by a bus warning.
#include <gst/base/gstbaseparse.h>

#include <optional>

#include "gst/frame_table.h"
#include "gst/lbr_caps.h"
#include "gst/lbr_header.h"

GST_DEBUG_CATEGORY_STATIC(hl_lbr_parse_debug);
#define GST_CAT_DEFAULT hl_lbr_parse_debug

namespace hl::gst {

namespace {

constexpr GstClockTime kFrameDuration = LBR_FRAME_MS * GST_MSECOND;
constexpr guint kScanChunk = 64 * 1024;

struct GstLbrParse {
    GstBaseParse parent;
    FrameTable *frames;
    gboolean header_seen;
    guint nominal_frame_bytes;  // the header block's frame length
    gboolean warned_empty, warned_cut;
};

struct GstLbrParseClass {
    GstBaseParseClass parent_class;
};

G_DEFINE_TYPE(GstLbrParse, gst_lbr_parse, GST_TYPE_BASE_PARSE)

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(HL_LBR_MEDIA_TYPE));
GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(HL_LBR_FRAMED_CAPS));

GstLbrParse *self_of(GstBaseParse *parse) { return reinterpret_cast<GstLbrParse *>(parse); }

// Bytes the frame whose length byte is `length` takes: a 0 is an empty one-byte frame.
guint frame_length(guint8 length) { return length == 0 ? 1 : length; }

void warn_damage(GstLbrParse *self, gboolean *warned, const char *text, const char *details, guint64 offset) {
    GST_WARNING_OBJECT(self, "%s at %" G_GUINT64_FORMAT, details, offset);
    if (*warned) return;
    *warned = TRUE;
    GST_ELEMENT_WARNING(self, STREAM, DECODE, ("%s", text), ("%s at byte %" G_GUINT64_FORMAT, details, offset));
}

gboolean start(GstBaseParse *parse) {
    GstLbrParse *self = self_of(parse);
    self->header_seen = FALSE;
    self->nominal_frame_bytes = 0;
    self->warned_empty = self->warned_cut = FALSE;
    self->frames->reset(0);
    gst_base_parse_set_min_frame_size(parse, LBR_HEADER_BYTES);
    gst_base_parse_set_frame_rate(parse, LBR_SAMPLE_RATE, LBR_FRAME_SAMPLES, 0, 0);
    return TRUE;
}

// In pull mode the whole file is walked once up front, as the player does for its play time:
// that gives the exact duration and a seek target for every frame.
void scan_frames(GstLbrParse *self) {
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
        while (i < map.size && i + frame_length(map.data[i]) <= map.size) {
            table.add(at + i, frame_length(map.data[i]));
            i += frame_length(map.data[i]);
        }
        // A cut-off last frame or the end of the data ends the frames; a frame that runs past
        // the chunk is read again with the next one.
        if (map.size < kScanChunk) table.finish();
        gst_buffer_unmap(chunk, &map);
        gst_buffer_unref(chunk);
    }
    GST_DEBUG_OBJECT(self, "%" G_GUINT64_FORMAT " frames", table.frames());
    gst_base_parse_set_duration(parse, GST_FORMAT_TIME, static_cast<gint64>(table.frames() * kFrameDuration), 0);
}

void refuse_header(GstLbrParse *self, const GstMapInfo &map) {
    if (header_cut_short(map.data, map.size)) {
        GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The LBR recording's header block is cut short."),
                          ("%" G_GSIZE_FORMAT " bytes", map.size));
    } else if (lbr_file_probe(map.data, map.size, nullptr)) {
        GST_ELEMENT_ERROR(self, STREAM, CODEC_NOT_FOUND,
                          ("The LBR recording's header block names a format the decoder does not play."),
                          ("the tag block wants format number %d and a frame length", LBR_FORMAT_NUMBER));
    } else {
        GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("This is not an LBR recording."),
                          ("no LBR tag block in the first %" G_GSIZE_FORMAT " bytes", map.size));
    }
}

// The src caps: one frame a buffer, with the header block as the stream's header.
void set_caps_with_header(GstLbrParse *self, GstBuffer *header) {
    GstCaps *caps = gst_caps_from_string(HL_LBR_FRAMED_CAPS);
    GValue array = G_VALUE_INIT, value = G_VALUE_INIT;
    g_value_init(&array, GST_TYPE_ARRAY);
    g_value_init(&value, GST_TYPE_BUFFER);
    gst_value_set_buffer(&value, header);
    gst_value_array_append_and_take_value(&array, &value);
    gst_caps_set_value(caps, "streamheader", &array);
    g_value_unset(&array);
    gst_pad_set_caps(GST_BASE_PARSE_SRC_PAD(&self->parent), caps);
    gst_caps_unref(caps);
}

// The header block, or the frame at `offset`: its time from its place among the frames.
void stamp(GstLbrParse *self, guint64 offset, GstBuffer *buffer) {
    const FrameTable &table = *self->frames;
    if (offset < table.first_offset()) {
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_HEADER);
        GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = 0;
        GST_BUFFER_DURATION(buffer) = 0;
        return;
    }
    if (auto index = table.index_of(offset)) GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = *index * kFrameDuration;
    GST_BUFFER_DURATION(buffer) = kFrameDuration;
}

// Upstream's timestamps (none, from a stream in time) replace the frame's on the way out in
// push mode: the frame's own go on last.
GstFlowReturn pre_push_frame(GstBaseParse *parse, GstBaseParseFrame *frame) {
    frame->buffer = gst_buffer_make_writable(frame->buffer);
    stamp(self_of(parse), frame->offset, frame->buffer);
    return GST_FLOW_OK;
}

// Reads the header block; unmaps the frame's buffer before it is finished.
GstFlowReturn parse_header(GstLbrParse *self, GstBaseParseFrame *frame, GstMapInfo &map) {
    GstBaseParse *parse = &self->parent;
    const gboolean draining = GST_BASE_PARSE_DRAINING(parse);
    RecordingHeader header;
    GstFlowReturn ret = GST_FLOW_OK;
    const bool found = probe_recording(map.data, map.size, &header);
    if (!found && (map.size >= LBR_HEADER_BYTES || draining)) {
        refuse_header(self, map);
        ret = GST_FLOW_ERROR;
    } else if (found && header.frames_offset > map.size && draining) {
        GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The LBR recording's header block is cut short."),
                          ("%" G_GSIZE_FORMAT " bytes", map.size));
        ret = GST_FLOW_ERROR;
    } else if (found && header.frames_offset > map.size) {
        gst_base_parse_set_min_frame_size(parse, header.frames_offset);
    }
    if (!found || ret != GST_FLOW_OK || header.frames_offset > map.size) {
        gst_buffer_unmap(frame->buffer, &map);
        return ret;  // an error, or more data first
    }
    gst_buffer_unmap(frame->buffer, &map);
    self->header_seen = TRUE;
    self->nominal_frame_bytes = header.frame_length;
    self->frames->reset(frame->offset + header.frames_offset);
    GstBuffer *block = gst_buffer_copy_region(frame->buffer, GST_BUFFER_COPY_MEMORY, 0, header.frames_offset);
    GST_BUFFER_FLAG_SET(block, GST_BUFFER_FLAG_HEADER);
    set_caps_with_header(self, block);
    gst_buffer_unref(block);
    GstTagList *tags = gst_tag_list_new(GST_TAG_AUDIO_CODEC, "Harborlark LBR", nullptr);
    if (header.bit_rate > 0)
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_NOMINAL_BITRATE, header.bit_rate, nullptr);
    gst_base_parse_merge_tags(parse, tags, GST_TAG_MERGE_REPLACE);
    gst_tag_list_unref(tags);
    scan_frames(self);
    gst_base_parse_set_min_frame_size(parse, 1);
    // The header block goes on as a buffer of its own that holds no audio. It counts as a frame
    // for the base class, so that a recording without frames is an empty stream, not an error.
    stamp(self, frame->offset, frame->buffer);
    return gst_base_parse_finish_frame(parse, frame, static_cast<gint>(header.frames_offset));
}

GstFlowReturn handle_frame(GstBaseParse *parse, GstBaseParseFrame *frame, gint *skipsize) {
    GstLbrParse *self = self_of(parse);
    GstMapInfo map;
    if (!gst_buffer_map(frame->buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
    const FrameTable &table = *self->frames;
    if (!self->header_seen) return parse_header(self, frame, map);
    const guint length = frame_length(map.data[0]);

    if (frame->offset < table.first_offset()) {
        // A seek to the very start comes back to the header block, which went out already.
        *skipsize = static_cast<gint>(table.first_offset() - frame->offset);
    } else if (map.size < length) {
        if (GST_BASE_PARSE_DRAINING(parse)) {
            warn_damage(self, &self->warned_cut, "The last frame of the LBR recording is cut short; it was left out.",
                        "cut frame", frame->offset);
            *skipsize = static_cast<gint>(map.size);
        } else {
            gst_base_parse_set_min_frame_size(parse, length);
        }
    } else {
        if (map.data[0] == 0)
            warn_damage(self, &self->warned_empty,
                        "The LBR recording holds a frame of length 0; it plays as an empty frame.", "length byte 0",
                        frame->offset);
        self->frames->add(frame->offset, length);
        if (auto index = table.index_of(frame->offset)) {
            // After a seek the decoder starts afresh at the frame that holds the start, as the
            // player does; a frame that ends before it would only change its state.
            const GstSegment &segment = parse->segment;
            if (segment.format == GST_FORMAT_TIME && (*index + 1) * kFrameDuration <= segment.start)
                frame->flags |= GST_BASE_PARSE_FRAME_FLAG_DROP;
        }
        stamp(self, frame->offset, frame->buffer);
        gst_base_parse_set_min_frame_size(parse, 1);
        gst_buffer_unmap(frame->buffer, &map);
        return gst_base_parse_finish_frame(parse, frame, static_cast<gint>(length));
    }
    gst_buffer_unmap(frame->buffer, &map);
    return GST_FLOW_OK;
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

// Frames seen before the mean of their sizes stands in for the header's nominal size.
constexpr uint64_t kFramesForMeanSize = 50;

// The duration before the last frame is known (a stream read in push mode): the bytes upstream
// announces, over the mean size of the frames seen so far, or the header block's frame length
// while too few were seen to tell.
std::optional<GstClockTime> estimated_duration(GstLbrParse *self) {
    const FrameTable &table = *self->frames;
    gint64 bytes = 0;
    if (!self->header_seen || self->nominal_frame_bytes == 0 ||
        !gst_pad_peer_query_duration(GST_BASE_PARSE_SINK_PAD(&self->parent), GST_FORMAT_BYTES, &bytes) ||
        bytes < static_cast<gint64>(table.first_offset()))
        return std::nullopt;
    const double frame_bytes = table.frames() >= kFramesForMeanSize
                                   ? double(table.end() - table.first_offset()) / double(table.frames())
                                   : double(self->nominal_frame_bytes);
    const double frames = double(static_cast<uint64_t>(bytes) - table.first_offset()) / frame_bytes;
    return static_cast<GstClockTime>(frames * double(kFrameDuration));
}

gboolean src_query(GstBaseParse *parse, GstQuery *query) {
    GstLbrParse *self = self_of(parse);
    if (GST_QUERY_TYPE(query) == GST_QUERY_DURATION) {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_duration(query, &format, nullptr);
        const FrameTable &table = *self->frames;
        if (format == GST_FORMAT_TIME && self->header_seen && table.complete()) {
            gst_query_set_duration(query, format, static_cast<gint64>(table.frames() * kFrameDuration));
            return TRUE;
        }
        if (format == GST_FORMAT_TIME && !table.complete()) {
            if (auto estimate = estimated_duration(self)) {
                gst_query_set_duration(query, format, static_cast<gint64>(*estimate));
                return TRUE;
            }
        }
    }
    return GST_BASE_PARSE_CLASS(gst_lbr_parse_parent_class)->src_query(parse, query);
}

// In push mode the frames are known once the stream ends.
gboolean sink_event(GstBaseParse *parse, GstEvent *event) {
    const bool eos = GST_EVENT_TYPE(event) == GST_EVENT_EOS;
    const gboolean handled = GST_BASE_PARSE_CLASS(gst_lbr_parse_parent_class)->sink_event(parse, event);
    if (eos && self_of(parse)->header_seen) self_of(parse)->frames->finish();
    return handled;
}

void finalize(GObject *object) {
    delete reinterpret_cast<GstLbrParse *>(object)->frames;
    G_OBJECT_CLASS(gst_lbr_parse_parent_class)->finalize(object);
}

void gst_lbr_parse_class_init(GstLbrParseClass *klass) {
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstBaseParseClass *parse_class = GST_BASE_PARSE_CLASS(klass);
    object_class->finalize = finalize;
    parse_class->start = start;
    parse_class->handle_frame = handle_frame;
    parse_class->convert = convert;
    parse_class->src_query = src_query;
    parse_class->pre_push_frame = pre_push_frame;
    parse_class->sink_event = sink_event;
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(element_class, "LBR recording parser", "Codec/Parser/Audio",
                                          "Splits an LBR recording into frames, with timestamps, duration and seeking",
                                          "The Harborlark developers");
}

void gst_lbr_parse_init(GstLbrParse *self) {
    self->frames = new FrameTable;
    self->header_seen = FALSE;
}

}  // namespace

gboolean register_lbr_parse(GstPlugin *plugin) {
    GST_DEBUG_CATEGORY_INIT(hl_lbr_parse_debug, "lbrparse", 0, "LBR recording parser");
    return gst_element_register(plugin, "lbrparse", GST_RANK_PRIMARY + 1, gst_lbr_parse_get_type());
}

}  // namespace hl::gst
