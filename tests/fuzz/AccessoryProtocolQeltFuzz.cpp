/*
 * Fuzz entry point running the shared accessory protocol driver with the AccessoryProtocolQelt
 * codec.
 */
#include "AccessoryProtocolFuzzDriver.h"

#include "app/acquisition/AccessoryProtocolQelt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return acqfuzz::fuzzAccessoryProtocol<AccessoryProtocolQelt>(data, size);
}
