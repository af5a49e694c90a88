/*
 * Feeds hand-built byte images to CREATE_PLAYER and VIRT_PLAY_LOAD and checks which ones count as
 * recordings and how long they play. The verdict comes in two stages: creation may accept bytes
 * that the load then refuses, so the table keeps both answers apart. Table rows go through a file
 * on disk and one helper that creates the player, loads it, asks for the play time and deletes it
 * again. The other tests cover damaged MPEG streams, images in memory and a file without write
 * permission.
 */
#include "tests/engine/engine_fixture.h"

namespace hl::engine::testing {
namespace {

using RecordingFiles = EngineTest;

// Grows the head to at least 32 bytes, the length of the LBR header, so that the writes up to
// offset 29 stay in range. Bytes outside the written fields keep their values, which lets a caller
// put a rival signature at offset 0.
Bytes with_tag_at_16(Bytes head, const char *tag) {
    head.resize(std::max<size_t>(head.size(), 32), 0);
    std::copy_n(tag, 4, head.begin() + 16);
    put_le16(head, 20, 2);
    put_le16(head, 28, 48);
    return head;
}

// What CREATE_PLAYER makes of a file, and what loading it then says.
struct Detected {
    bool player;
    uint16_t load_status;
    uint16_t file_type;
    int32_t play_time;
};

Detected detect(const std::string &file) {
    // The 0xFF stands until a load fills in the type; the table expects a failed load to leave it.
    MediaLocator source{SOURCE_FILE, 0xFF, const_cast<char *>(file.c_str()), 0};
    uint16_t player = CREATE_PLAYER(0, 0, &source);
    if (player == 0) return {false, 0, 0xFF, 0};
    uint16_t status = VIRT_PLAY_LOAD(player, &source);
    RecorderParameter p{};
    p.type = PARAM_PLAY_TIME;
    VIRT_REC_GET_PARAM(player, &p);
    VIRT_WAV_REC_DELETE(player);
    return {true, status, source.file_type, p.value};
}

TEST_F(RecordingFiles, TypeDetectionAndLoad) {
    Bytes mpeg_sync_with_tag = with_tag_at_16({0xFF, 0xFB, 0x90, 0x00}, "QUOR");
    Bytes zul(16, 0);
    std::copy_n("ZUL ", 4, zul.begin());
    put_le16(zul, 4, 2);
    put_le16(zul, 12, 48);
    // A frame takes 48 bytes, its first byte stating that length, and plays for 48 ms: three make
    // 144 ms.
    for (int i = 0; i < 3; ++i) {
        zul.push_back(48);
        zul.insert(zul.end(), 47, 0);
    }
    Bytes long_form = with_tag_at_16({0xFF, 0xF3}, "QUOR");
    long_form.resize(255, 0);
    Bytes unknown_first = with_tag_at_16({0x41}, "QUOR");
    Bytes riff_without_data = wav_file(pcm_format(), {}, false);
    Bytes short_fmt = wav_file(pcm_format(), Bytes(100), true, 14);
    PcmWaveFormat no_rate = pcm_format();
    no_rate.avg_bytes_per_sec = 0;
    PcmWaveFormat no_align = pcm_format();
    no_align.block_align = 0;
    Bytes zero_length = lbr_file(5);
    // The length byte of the third frame, at 32 + 96 = 128. Creation still succeeds; only the
    // load, which needs the lengths, fails.
    zero_length[32 + 48 * 2] = 0;
    Bytes free_format = mp2_file(3);
    // Frame 1 has a padding byte and takes 418 bytes, so frame 2 starts at 835, not 834. The mask
    // clears only the upper four bits, the bit-rate index.
    for (size_t at : {0, 417, 835}) free_format[at + 2] &= 0x0F;  // every frame states no bit rate

    struct Case {
        const char *name;
        Bytes bytes;
        Detected want;
    };
    std::vector<Case> cases = {
        {"wav", wav_file(pcm_format(), Bytes(160000)), {true, STATUS_OK, FILE_WAV, 10000}},
        {"lbr 208", lbr_file(208), {true, STATUS_OK, FILE_LBR, 9984}},
        {"mp2 1000", mp2_file(1000), {true, STATUS_OK, FILE_MPEG, 26000}},
        {"mpeg sync, QUOR at 16", mpeg_sync_with_tag, {true, STATUS_OK, FILE_LBR, 0}},
        {"layer III", {0xFF, 0xFB, 0x90, 0x00, 1, 2, 3}, {true, STATUS_INVALID_HEADER, 0xFF, 0}},
        {"ZUL at 0", zul, {true, STATUS_OK, FILE_LBR, 3 * 48}},
        {"255-byte form", long_form, {true, STATUS_OK, FILE_LBR, 0}},
        {"tag, unknown layout", unknown_first, {false, 0, 0xFF, 0}},
        {"RIFF without data", riff_without_data, {false, 0, 0xFF, 0}},
        {"fmt shorter than 16", short_fmt, {false, 0, 0xFF, 0}},
        {"no byte rate", wav_file(no_rate, Bytes(100)), {false, 0, 0xFF, 0}},
        {"no block align", wav_file(no_align, Bytes(100)), {false, 0, 0xFF, 0}},
        {"zero length byte", zero_length, {true, STATUS_FAILED, 0xFF, 0}},
        {"free-format mpeg", free_format, {true, STATUS_INVALID_HEADER, 0xFF, 0}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, {false, 0, 0xFF, 0}},
        {"empty", {}, {false, 0, 0xFF, 0}},
    };
    for (const Case &c : cases) {
        Detected got = detect(write("case", c.bytes));
        EXPECT_EQ(got.player, c.want.player) << c.name;
        EXPECT_EQ(got.load_status, c.want.load_status) << c.name;
        EXPECT_EQ(got.file_type, c.want.file_type) << c.name;
        EXPECT_EQ(got.play_time, c.want.play_time) << c.name;
    }
    EXPECT_FALSE(detect(path("missing")).player);
}

TEST_F(RecordingFiles, MpegPlayTimeWalkStopsAtABadHeader) {
    Bytes stream = mp2_file(10);
    // The first four frames take 417 + 418 + 417 + 417 = 1669 bytes. The walk counts them and
    // stops here, giving 104 ms.
    size_t fifth = 417 * 4 + 1;  // frames 1 is padded
    stream[fifth + 2] |= 0xF0;   // bit-rate index 15
    EXPECT_EQ(detect(write("bad.mp2", stream)).play_time, 4 * 26);
    stream = mp2_file(10);
    stream.erase(stream.end() - 100, stream.end());  // a cut last frame still counts: its header is there
    EXPECT_EQ(detect(write("cut.mp2", stream)).play_time, 10 * 26);
}

TEST_F(RecordingFiles, MemoryImagesAreDetectedLikeFiles) {
    Bytes lbr = lbr_file(4);
    MediaLocator source{SOURCE_MEMORY, 0, lbr.data(), static_cast<uint32_t>(lbr.size())};
    uint16_t player = CREATE_PLAYER(0, 0, &source);
    ASSERT_NE(player, 0);
    // Only files load into a player.
    EXPECT_EQ(VIRT_PLAY_LOAD(player, &source), STATUS_INVALID_PARAMETER_VALUE);
    VIRT_WAV_REC_DELETE(player);
    source.size = 10;  // only part of the image: no tag within it
    EXPECT_EQ(CREATE_PLAYER(0, 0, &source), 0);
    source.kind = 5;
    EXPECT_EQ(CREATE_PLAYER(0, 0, &source), 0);
    EXPECT_EQ(CREATE_PLAYER(0, 0, nullptr), 0);
}

TEST_F(RecordingFiles, ReadOnlySourcesLoad) {
    // Permission bits do not bind root, so the test would prove nothing there.
    if (geteuid() == 0) GTEST_SKIP() << "root may open any file for writing";
    std::string file = write("ro.lbr", lbr_file(10));
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    EXPECT_EQ(detect(file).load_status, STATUS_OK);
}

}  // namespace
}  // namespace hl::engine::testing
