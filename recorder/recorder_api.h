// The media library's recorder interface as the document sees it. The seam lets
// tests watch the calls the document makes while the real library runs them.
#pragma once

#include <cstdint>
#include <memory>

#include "common/records.h"

namespace hlrec {

class RecorderApi {
public:
    virtual ~RecorderApi() = default;
    virtual uint16_t create(uint16_t window, uint16_t id, uint16_t mode) = 0;
    virtual uint16_t destroy(uint16_t window, uint16_t id) = 0;
    virtual uint16_t set_parameter(uint16_t window, uint16_t id, RecorderParameter *parameter) = 0;
    virtual uint16_t get_parameter(uint16_t window, uint16_t id, RecorderParameter *parameter) = 0;
    virtual uint16_t record(uint16_t window, uint16_t id, uint16_t on) = 0;
    virtual uint16_t pause(uint16_t window, uint16_t id, uint16_t on) = 0;
    virtual uint16_t play(uint16_t window, uint16_t id, uint16_t on) = 0;
    virtual uint16_t load(uint16_t window, uint16_t id, MediaLocator *source) = 0;
    virtual uint16_t save(uint16_t window, uint16_t id, MediaLocator *target) = 0;
    virtual uint16_t is_busy(uint16_t window, uint16_t id) = 0;
};

// The recorder interface of hlmedia.
std::unique_ptr<RecorderApi> media_recorder_api();

}  // namespace hlrec
