// Builds LBR frames field by field for the tests.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace hl::lbr::test {

class BitWriter {
public:
    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
            ++used_;
        }
    }
    int bits() const { return used_; }
    // The frame: length byte, then the payload padded to a whole byte.
    std::vector<uint8_t> frame() const {
        std::vector<uint8_t> out{static_cast<uint8_t>(bytes_.size() + 1)};
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

// One coded band: allocation code, scale-factor delta and, per granule, the
// code word (value, bit count) of its three samples.
struct Band {
    uint32_t allocation;
    uint32_t delta;
    uint32_t code;  // the same code word in every granule
    int code_bits;
};

// A frame with the given coded bands (band number -> coding) and base.
inline std::vector<uint8_t> build_frame(const std::map<int, Band> &bands, uint32_t base) {
    BitWriter w;
    for (int b = 1; b <= 25; ++b) {
        const auto it = bands.find(b);
        w.put(it == bands.end() ? 0 : it->second.allocation, b <= 6 ? 3 : 2);
    }
    w.put(base, 5);
    for (const auto &[b, band] : bands) w.put(band.delta, 5);
    for (int g = 0; g < 4; ++g) {
        for (const auto &[b, band] : bands) w.put(band.code, band.code_bits);
    }
    return w.frame();
}

}  // namespace hl::lbr::test
