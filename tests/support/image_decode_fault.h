#pragma once

#include "core/clipboard/image_decoder.h"

namespace loomtide::test {

// Every decode helper child makes this fault while this lives.
class DecodeFault {
public:
    explicit DecodeFault(ImageDecodeFault fault) { ImageDecoder::setFaultForTesting(fault); }
    ~DecodeFault() { ImageDecoder::setFaultForTesting(ImageDecodeFault::none); }
    DecodeFault(const DecodeFault&) = delete;
    DecodeFault& operator=(const DecodeFault&) = delete;
};

} // namespace loomtide::test
