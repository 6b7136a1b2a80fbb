#pragma once

// The library-wide objects the exports work on. They are members of one object so that they are
// built when the library loads in this order and destroyed in the reverse order when it unloads.

#include "library/base/byte_buffer.h"
#include "library/device/device_list.h"
#include "library/image/image_store.h"
#include "library/linefile/line_store.h"
#include "library/link/packet_link.h"
#include "library/updater/update_check_holder.h"

namespace qvlib {

struct LibraryState {
    SerStore readStore;          // the lines of the last line file loaded
    SerStore writeStore;         // the lines to be saved
    SerLine currentLine;         // the line being read or built
    DeviceList deviceList;       // the devices found by the last enumeration
    ImageCache imageCache;       // named images
    Image currentImage;          // 0 x 0 when empty
    ByteBuffer receivedPayload;  // the payload of the last packet received
    PacketLink packetLink;       // no device when empty
    UpdateCheckHolder updateCheck;
};

LibraryState& State();

}  // namespace qvlib
