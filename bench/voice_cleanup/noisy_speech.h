// The speech to judge on, noises to mix with it, and the mix at a given SNR (measured over the
// speech's active frames).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hl::bench {

// espeak-ng's clip, or a recorded reader.
enum class Talk { espeak, real };
const char *talk_name(Talk talk);
// The first `seconds` of the talk at 8000 Hz.
const std::vector<int16_t> &talk(Talk talk, std::size_t seconds);

enum class Noise { none, white, pink, hum, fan, babble };
const char *noise_name(Noise noise);

// `frames` samples of the noise at 8000 Hz, unscaled; babble is recorded talkers other than the
// reader, several at once.
std::vector<double> make_noise(Noise noise, std::size_t frames);

// speech + noise scaled so that the speech's power in active frames is `snr_db` above the noise's.
std::vector<int16_t> mix(const std::vector<int16_t> &speech, const std::vector<double> &noise, double snr_db);

}  // namespace hl::bench
