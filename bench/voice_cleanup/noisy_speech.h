// Noises to mix with speech, and the mix at a given SNR (measured over the speech's active frames).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hl::bench {

enum class Noise { none, white, pink, hum, fan, babble };
const char *noise_name(Noise noise);

// `frames` samples of the noise at 8000 Hz, unscaled; babble is made from `speech` itself,
// several talkers at other places of the clip.
std::vector<double> make_noise(Noise noise, std::size_t frames, const std::vector<int16_t> &speech);

// speech + noise scaled so that the speech's power in active frames is `snr_db` above the noise's.
std::vector<int16_t> mix(const std::vector<int16_t> &speech, const std::vector<double> &noise, double snr_db);

}  // namespace hl::bench
