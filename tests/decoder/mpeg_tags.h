// The tags encoders and taggers put around MPEG audio frames, written as the
// tag formats define them, and the same stream dressed in each of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace hl::mpeg::test {

using TagBytes = std::vector<uint8_t>;

inline void put_syncsafe(TagBytes &b, uint32_t v) {
    for (int shift = 21; shift >= 0; shift -= 7) b.push_back(static_cast<uint8_t>((v >> shift) & 0x7F));
}
using hl::testing::append_le32;
using hl::testing::append_text;

// An ID3v2.4 tag: a title frame and a private frame of `private_bytes` that
// starts with two chained frames of silence (an embedded sample), so only the
// tag's size tells where the stream starts.
inline TagBytes id3v2(bool footer, uint32_t private_bytes = 1000) {
    TagBytes body;
    auto frame = [&](const char *id, const TagBytes &data) {
        body.insert(body.end(), id, id + 4);
        put_syncsafe(body, static_cast<uint32_t>(data.size()));
        body.push_back(0);
        body.push_back(0);
        body.insert(body.end(), data.begin(), data.end());
    };
    const std::string title = "\x03Sine tones";
    frame("TIT2", TagBytes(title.begin(), title.end()));
    TagBytes opaque(private_bytes);
    for (size_t i = 0; i < opaque.size(); ++i) opaque[i] = static_cast<uint8_t>(i % 4 == 0 ? 0xFF : 0xFD - i % 3);
    for (size_t at : {size_t{0}, size_t{417}}) {  // 128 kbit/s at 44100 Hz, single channel
        const uint8_t header[4] = {0xFF, 0xFD, 0x80, 0xC4};
        std::memcpy(opaque.data() + at, header, 4);
        std::memset(opaque.data() + at + 4, 0, 413);
    }
    frame("PRIV", opaque);
    TagBytes tag = {'I', 'D', '3', 4, 0, static_cast<uint8_t>(footer ? 0x10 : 0)};
    put_syncsafe(tag, static_cast<uint32_t>(body.size()));
    tag.insert(tag.end(), body.begin(), body.end());
    if (footer) {
        tag.insert(tag.end(), {'3', 'D', 'I', 4, 0, 0x10});
        put_syncsafe(tag, static_cast<uint32_t>(body.size()));
    }
    return tag;
}

// An ID3v1 tag; genre 255 ("none") ends it with 0xFF.
inline TagBytes id3v1() {
    TagBytes tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    std::memcpy(tag.data() + 3, "Sine tones", 10);
    tag[127] = 0xFF;
    return tag;
}

// An APEv2 tag with header and footer; its binary item holds frame syncs.
inline TagBytes ape() {
    TagBytes items;
    auto item = [&](const char *key, const TagBytes &value, uint32_t flags) {
        append_le32(items, static_cast<uint32_t>(value.size()));
        append_le32(items, flags);
        items.insert(items.end(), key, key + std::strlen(key) + 1);
        items.insert(items.end(), value.begin(), value.end());
    };
    item("Title", {'S', 'i', 'n', 'e'}, 0);
    item("Cover Art (Front)", TagBytes{'x', 0, 0xFF, 0xFD, 0xA0, 0x00, 0xFF, 0xFD, 0x80, 0x44}, 2);
    auto block = [&](bool header) {
        TagBytes b;
        b.reserve(32);  // whole from the start: GCC 12 misjudges the growth of a small vector at -O2
        append_text(b, "APETAGEX");
        append_le32(b, 2000);
        append_le32(b, static_cast<uint32_t>(items.size() + 32));
        append_le32(b, 2);
        append_le32(b, 0x80000000u | (header ? 0x20000000u : 0));
        b.resize(b.size() + 8, 0);
        return b;
    };
    TagBytes tag = block(true);
    tag.insert(tag.end(), items.begin(), items.end());
    const TagBytes footer = block(false);
    tag.insert(tag.end(), footer.begin(), footer.end());
    return tag;
}

// Bytes a broken tool left before the first frame: stray syncs, no chain.
inline TagBytes junk() {
    TagBytes bytes(777, 0x20);
    for (size_t i = 0; i + 1 < bytes.size(); i += 97) {
        bytes[i] = 0xFF;
        bytes[i + 1] = 0xFD;
    }
    return bytes;
}

struct TaggedCase {
    const char *name;
    TagBytes front, back;
};

inline std::vector<TaggedCase> tagged_cases() {
    return {{"ID3v2", id3v2(false), {}},
            {"ID3v2 with footer", id3v2(true), {}},
            {"ID3v2 larger than the junk window", id3v2(false, 70000), {}},
            {"ID3v1", {}, id3v1()},
            {"APE", {}, ape()},
            {"APE and ID3v1",
             {},
             [] {
                 TagBytes b = ape();
                 const TagBytes v1 = id3v1();
                 b.insert(b.end(), v1.begin(), v1.end());
                 return b;
             }()},
            {"junk", junk(), {}},
            {"ID3v2, junk and ID3v1",
             [] {
                 TagBytes b = id3v2(true);
                 const TagBytes j = junk();
                 b.insert(b.end(), j.begin(), j.end());
                 return b;
             }(),
             id3v1()}};
}

inline TagBytes dressed(const TaggedCase &c, const TagBytes &stream) {
    TagBytes bytes = c.front;
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    bytes.insert(bytes.end(), c.back.begin(), c.back.end());
    return bytes;
}

}  // namespace hl::mpeg::test
