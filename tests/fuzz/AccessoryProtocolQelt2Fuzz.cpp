/*
 * Fuzz entry point running the shared accessory protocol driver with the AccessoryProtocolQelt2
 * codec.
 */
#include "AccessoryProtocolFuzzDriver.h"

#include "app/acquisition/AccessoryProtocolQelt2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return acqfuzz::fuzzAccessoryProtocol<AccessoryProtocolQelt2>(data, size);
}
