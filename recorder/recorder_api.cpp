#include "recorder/recorder_api.h"

#include "media/hlmedia.h"

namespace hlrec {

namespace {

class MediaRecorderApi final : public RecorderApi {
public:
    uint16_t create(uint16_t window, uint16_t id, uint16_t mode) override { return HLRECCREATEPDB(window, id, mode); }
    uint16_t destroy(uint16_t window, uint16_t id) override { return HLRECDESTROYPDB(window, id); }
    uint16_t set_parameter(uint16_t window, uint16_t id, RecorderParameter *parameter) override
    {
        return HLRECSETPARAMETER(window, id, parameter);
    }
    uint16_t get_parameter(uint16_t window, uint16_t id, RecorderParameter *parameter) override
    {
        return HLRECGETPARAMETER(window, id, parameter);
    }
    uint16_t record(uint16_t window, uint16_t id, uint16_t on) override { return HLRECRECORD(window, id, on); }
    uint16_t pause(uint16_t window, uint16_t id, uint16_t on) override { return HLRECPAUSE(window, id, on); }
    uint16_t play(uint16_t window, uint16_t id, uint16_t on) override { return HLRECPLAY(window, id, on); }
    uint16_t load(uint16_t window, uint16_t id, MediaLocator *source) override { return HLRECLOAD(window, id, source); }
    uint16_t save(uint16_t window, uint16_t id, MediaLocator *target) override { return HLRECSAVE(window, id, target); }
    uint16_t is_busy(uint16_t window, uint16_t id) override { return HLRECISBUSY(window, id); }
};

}  // namespace

// The caller owns the object. Deleting it calls nothing in the library, so a recorder made with
// create() has to be ended with destroy() first.
std::unique_ptr<RecorderApi> media_recorder_api() { return std::make_unique<MediaRecorderApi>(); }

}  // namespace hlrec
