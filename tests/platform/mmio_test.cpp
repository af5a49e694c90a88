// Multimedia file I/O: every scenario runs on a file and on a memory image of
// the same bytes, which must give the same results.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/mmio.h"
#include "tests/support/riff.h"
#include "tests/support/scratch_dir.h"

namespace {

using hl::testing::append_le32;
using hl::testing::Bytes;
using hl::testing::chunk;
using hl::testing::riff;
using hl::testing::ScratchDir;
using hl::testing::wave_format;

// Tests chunked multimedia I/O by building RIFF images in memory, opening them and comparing
// positions, sizes and bytes. The fixture MmioOn is parameterized by this type: open() either
// writes the image to a scratch file or hands over a memory block, and contents() reads the result
// back from the same place, so one test body serves both. The fixture owns the current handle and
// closes it on the next open() or in TearDown. Memory block limits and bad handles have tests of
// their own, outside the fixture.
enum class source { file, memory };

// By offset, the image has the RIFF header at 0, "fmt " at 12 with its data at 20, "odd " at 36
// with its data at 44 and a pad byte at 47, "data" at 48 with its bytes at 56, and its end at 62.
// The positions expected in the tests follow from this layout, so a change here changes them too.
Bytes wave_image() {
    const Bytes fmt = wave_format();  // 8000 Hz mono 16-bit
    return riff("WAVE", {chunk("fmt ", fmt), chunk("odd ", {9, 9, 9}), chunk("data", {1, 2, 3, 4, 5, 6})});
}

class MmioOn : public testing::TestWithParam<source> {
protected:
    // Runs before the members are destroyed, so the handle is closed while its file or memory
    // block still exists.
    void TearDown() override {
        if (handle_ != 0) mmioClose(handle_, 0);
    }

    // Opens bytes as the parameter's kind of source; the image stays alive for the test.
    HMMIO open(const Bytes &image, DWORD flags = MMIO_READ) {
        // An open memory handle points into memory_, whose buffer the assignment below may
        // replace, so the old handle goes first.
        if (handle_ != 0) mmioClose(handle_, 0);
        if (GetParam() == source::file) {
            dir_.write("image", image);
            handle_ = mmioOpen(dir_.file("image").c_str(), nullptr, flags);
        } else {
            memory_ = image;
            MMIOINFO info{};
            info.fccIOProc = FOURCC_MEM;
            // The handle works on this block directly, so writes appear in memory_, which must not
            // be resized or reassigned while the handle is open.
            info.pchBuffer = reinterpret_cast<char *>(memory_.data());
            info.cchBuffer = static_cast<LONG>(memory_.size());
            handle_ = mmioOpen(nullptr, &info, flags);
        }
        return handle_;
    }

    // What the source holds now.
    Bytes contents() {
        if (GetParam() == source::memory) return memory_;
        return hl::testing::read_file(dir_.file("image"));
    }

    ScratchDir dir_;
    Bytes memory_;
    HMMIO handle_ = 0;
};

TEST_P(MmioOn, WaveCheckNavigatesRiffChunks) {
    const HMMIO h = open(wave_image());
    ASSERT_NE(h, 0);
    MMCKINFO form{};
    form.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(h, &form, nullptr, MMIO_FINDRIFF), 0u);
    EXPECT_EQ(form.ckid, FOURCC_RIFF);
    // The data offset counts from just behind the size field, at 8, while the descent also passes
    // the form type and leaves the position at 12.
    EXPECT_EQ(form.dwDataOffset, 8u);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 12);

    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioDescend(h, &fmt, &form, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(fmt.cksize, 16u);
    EXPECT_EQ(fmt.dwDataOffset, 20u);
    uint8_t tag[2];
    EXPECT_EQ(mmioRead(h, tag, 2), 2);
    EXPECT_EQ(tag[0], 1);
    // Just 2 of the 16 bytes were read; ascending still goes to the end of the chunk, 20 + 16 =
    // 36.
    ASSERT_EQ(mmioAscend(h, &fmt, 0), 0u);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 36);

    // The odd-sized chunk in between is skipped with its pad byte.
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // From 36, 8 bytes of header, 3 of data and 1 of padding lead to the next header at 48, so the
    // data starts at 56.
    ASSERT_EQ(mmioDescend(h, &data, &form, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(data.cksize, 6u);
    EXPECT_EQ(data.dwDataOffset, 56u);

    // Reads come up short only at the end, then give 0.
    uint8_t buffer[16];
    EXPECT_EQ(mmioRead(h, buffer, 16), 6);
    EXPECT_EQ(buffer[5], 6);
    EXPECT_EQ(mmioRead(h, buffer, 16), 0);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_END), 62);
}

TEST_P(MmioOn, SearchesFailCleanlyWhereNothingMatches) {
    const HMMIO h = open(wave_image());
    MMCKINFO form{};
    form.fccType = mmioFOURCC('A', 'V', 'I', ' ');
    EXPECT_EQ(mmioDescend(h, &form, nullptr, MMIO_FINDRIFF), MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 0) << "a failed search leaves the position";

    form.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(h, &form, nullptr, MMIO_FINDRIFF), 0u);
    MMCKINFO missing{};
    missing.ckid = mmioFOURCC('c', 'u', 'e', ' ');
    // The search passes all three chunks and must then return to 12, so that another search in the
    // same form can start from its first chunk.
    EXPECT_EQ(mmioDescend(h, &missing, &form, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 12);
}

TEST_P(MmioOn, ChunksThatOverstateTheirSizeHoldTheBytesThatAreThere) {
    struct sized {
        const char *what;
        Bytes image;
        uint32_t riff_size;  // as descended; 0: the search for "fmt " or "data" fails
        uint32_t data_size;
    };
    const Bytes whole = wave_image();  // RIFF size 54 at 4, fmt, odd, data size 6 at 52
    // Changes just the two size fields, at 4 and 52, so the bytes that are present stay the same.
    auto sizes = [&](uint32_t riff_size, uint32_t data_size) {
        Bytes riff_field, data_field;
        append_le32(riff_field, riff_size);
        append_le32(data_field, data_size);
        Bytes image = whole;
        std::copy(riff_field.begin(), riff_field.end(), image.begin() + 4);
        std::copy(data_field.begin(), data_field.end(), image.begin() + 52);
        return image;
    };
    Bytes fmt_past_parent = riff("WAVE", {chunk("fmt ", Bytes(16, 0))});
    // The RIFF now ends at 8 + 20 = 28, while "fmt " claims bytes up to 36. The zeros added next
    // make the source longer than both, so it is the parent's end that stops the search.
    fmt_past_parent[4] = 4 + 8 + 8;  // the RIFF ends inside "fmt ": no room for "data"
    fmt_past_parent.insert(fmt_past_parent.end(), 16, 0);
    // Expected sizes come from the bytes present: with 62 bytes, the RIFF holds 62 - 8 = 54 and
    // "data" 62 - 56 = 6. Two bytes fewer give 52 and 4. A cut at 40 keeps "fmt " whole but leaves
    // 4 bytes of the next header, so "data" is not found.
    const sized cases[] = {
        {"sizes as written", whole, 54, 6},
        {"data size past the file's end", sizes(54, 0x1FF), 54, 6},
        {"RIFF size past the file's end", sizes(0x10036, 6), 54, 6},
        {"streaming sizes 0xFFFFFFFF", sizes(0xFFFFFFFF, 0xFFFFFFFF), 54, 6},
        {"RIFF size 0", sizes(0, 6), 54, 6},
        {"cut copy", Bytes(whole.begin(), whole.end() - 2), 52, 4},
        {"file cut inside a chunk header", Bytes(whole.begin(), whole.begin() + 40), 0, 0},
        {"chunk past its parent's end", fmt_past_parent, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const HMMIO h = open(c.image);
        ASSERT_NE(h, 0);
        MMCKINFO form{};
        form.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        ASSERT_EQ(mmioDescend(h, &form, nullptr, MMIO_FINDRIFF), 0u);
        UINT result = 0;
        MMCKINFO inner{};
        for (const char *id : {"fmt ", "data"}) {
            inner = MMCKINFO{};
            inner.ckid = mmioFOURCC(id[0], id[1], id[2], id[3]);
            const LONG before = mmioSeek(h, 0, SEEK_CUR);
            result = mmioDescend(h, &inner, &form, MMIO_FINDCHUNK);
            if (result != 0) {
                EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), before);
                break;
            }
            // Leaving "fmt " lets the next search start behind it. "data" stays entered, so the
            // read below begins at its first byte.
            if (inner.ckid == mmioFOURCC('f', 'm', 't', ' ')) {
                EXPECT_EQ(mmioAscend(h, &inner, 0), 0u);
            }
        }
        if (c.riff_size == 0) {
            EXPECT_EQ(result, MMIOERR_CHUNKNOTFOUND);
            continue;
        }
        ASSERT_EQ(result, 0u);
        EXPECT_EQ(form.cksize, c.riff_size);
        EXPECT_EQ(inner.cksize, c.data_size);
        Bytes got(16);
        EXPECT_EQ(mmioRead(h, got.data(), 16), static_cast<LONG>(c.data_size));
    }
}

TEST_P(MmioOn, SeeksReportPositionsAndRefuseNegativeOnes) {
    const HMMIO h = open(wave_image());
    EXPECT_EQ(mmioSeek(h, 10, SEEK_SET), 10);
    EXPECT_EQ(mmioSeek(h, -4, SEEK_CUR), 6);
    EXPECT_EQ(mmioSeek(h, -2, SEEK_END), 60);
    EXPECT_EQ(mmioSeek(h, -1, SEEK_SET), -1);
    EXPECT_EQ(mmioSeek(h, 0, 7), -1);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 60) << "a refused seek leaves the position";
    // A position past the end at 62 is accepted; reading there gives 0 bytes, not an error.
    EXPECT_EQ(mmioSeek(h, 100, SEEK_SET), 100);
    uint8_t b;
    EXPECT_EQ(mmioRead(h, &b, 1), 0);
}

TEST_P(MmioOn, WritesOverwriteInPlaceAndAReadOnlySourceRefusesThem) {
    HMMIO h = open(wave_image());
    const uint8_t patch[] = {7, 7};
    EXPECT_EQ(mmioWrite(h, patch, 2), -1);

    h = open(wave_image(), MMIO_READWRITE);
    ASSERT_NE(h, 0);
    ASSERT_EQ(mmioSeek(h, 56, SEEK_SET), 56);
    EXPECT_EQ(mmioWrite(h, patch, 2), 2);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 58);
    mmioClose(h, 0);
    // Cleared so that TearDown does not close the handle a second time.
    handle_ = 0;
    Bytes expected = wave_image();
    expected[56] = expected[57] = 7;
    EXPECT_EQ(contents(), expected);
}

TEST_P(MmioOn, CreatedChunksGetTheirSizesAndPadBytesOnAscend) {
    // Creating starts from length 0, so the end found below is 24, not 64. In the memory case the
    // 0xEE filler would show through wherever a size or pad byte was left unwritten.
    const HMMIO h = open(Bytes(64, 0xEE), MMIO_READWRITE | MMIO_CREATE);
    ASSERT_NE(h, 0);
    MMCKINFO form{};
    form.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioCreateChunk(h, &form, MMIO_CREATERIFF), 0u);
    MMCKINFO inner{};
    inner.ckid = mmioFOURCC('o', 'd', 'd', ' ');
    ASSERT_EQ(mmioCreateChunk(h, &inner, 0), 0u);
    const uint8_t three[] = {9, 9, 9};
    ASSERT_EQ(mmioWrite(h, three, 3), 3);
    // The inner chunk is ascended first because its pad byte counts toward the RIFF size: 4 for
    // the form type, 8 for the header, 3 of data and 1 of padding make 16. Its own cksize stays 3.
    ASSERT_EQ(mmioAscend(h, &inner, 0), 0u);
    EXPECT_EQ(inner.cksize, 3u);
    ASSERT_EQ(mmioAscend(h, &form, 0), 0u);
    const LONG size = mmioSeek(h, 0, SEEK_END);
    EXPECT_EQ(size, 24);

    Bytes written = contents();
    // The memory source returns its whole 64-byte block, so it is cut to the 24 bytes in use
    // before the comparison.
    written.resize(static_cast<std::size_t>(size));
    EXPECT_EQ(written, riff("WAVE", {chunk("odd ", {9, 9, 9})}));
}

TEST(MmioMemory, NeverGrowsPastItsBlock) {
    Bytes block(8, 0);
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<char *>(block.data());
    info.cchBuffer = 8;
    const HMMIO h = mmioOpen(nullptr, &info, MMIO_READWRITE);
    ASSERT_NE(h, 0);
    EXPECT_EQ(info.hmmio, h);
    const uint8_t six[] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(mmioSeek(h, 4, SEEK_SET), 4);
    // Position 4 plus 6 bytes would reach 10 in a block of 8. Nothing is copied and the position
    // stays at 4, so the 4-byte write below fills the block exactly.
    EXPECT_EQ(mmioWrite(h, six, 6), -1) << "a write that does not fit is refused whole";
    EXPECT_EQ(block, Bytes(8, 0));
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 4);
    EXPECT_EQ(mmioWrite(h, six, 4), 4);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_END), 8);
    EXPECT_EQ(mmioClose(h, 0), 0u);
}

TEST(MmioHandles, BadHandlesAndOpensGiveDefinedResults) {
    uint8_t b[4];
    MMCKINFO chunk{};
    for (HMMIO h : {HMMIO{0}, HMMIO{0xFFFF}}) {
        EXPECT_EQ(mmioRead(h, b, 4), -1);
        EXPECT_EQ(mmioWrite(h, b, 4), -1);
        EXPECT_EQ(mmioSeek(h, 0, SEEK_SET), -1);
        EXPECT_EQ(mmioDescend(h, &chunk, nullptr, MMIO_FINDCHUNK), 5u);
        EXPECT_EQ(mmioAscend(h, &chunk, 0), 5u);
        EXPECT_EQ(mmioClose(h, 0), MMIOERR_CANNOTCLOSE);
    }
    ScratchDir dir;
    MMIOINFO info{};
    EXPECT_EQ(mmioOpen(dir.file("missing.wav").c_str(), &info, MMIO_READ), 0);
    // The return value 0 tells only that the open failed; the reason is left in the caller's
    // MMIOINFO.
    EXPECT_EQ(info.wErrorRet, MMIOERR_FILENOTFOUND);
    EXPECT_EQ(mmioOpen(dir.path().c_str(), &info, MMIO_READ), 0) << "a directory is not a file";
    EXPECT_EQ(mmioOpen(nullptr, nullptr, MMIO_READ), 0);
    MMIOINFO no_block{};
    no_block.fccIOProc = FOURCC_MEM;
    // A size with no buffer behind it is refused at the open, before a read could use the null
    // pointer.
    no_block.cchBuffer = 16;
    EXPECT_EQ(mmioOpen(nullptr, &no_block, MMIO_READ), 0);
}

// The lambda puts "file" or "memory" into the test names, so a failure shows which source it came
// from.
INSTANTIATE_TEST_SUITE_P(Sources, MmioOn, testing::Values(source::file, source::memory),
                         [](const auto &info) { return info.param == source::file ? "file" : "memory"; });

}  // namespace
