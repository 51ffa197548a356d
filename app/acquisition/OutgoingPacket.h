// One command waiting in the accessory link's outgoing queue.
#pragma once

#include <cstdint>

struct OutgoingPacket
{
    // Bytes allocated with malloc; the link frees them once the packet is written or dropped when freeAfterSend
    // is 1, and otherwise leaves them to the sender.
    uint8_t* data = nullptr;
    uint32_t length = 0;
    // 1 identify request, 2 configuration or other command, 3 acquisition start or stop request.
    int32_t tag = 0;
    uint8_t freeAfterSend = 0;
};
