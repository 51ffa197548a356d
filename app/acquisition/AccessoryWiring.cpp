/*
 * Connects an accessory link to its control object: each device and data callback of the link
 * becomes a lambda that forwards its arguments unchanged to the matching delegate method. The
 * lambdas hold a plain pointer to the delegate and own nothing.
 */
#include "app/acquisition/AccessoryWiring.h"

#include "app/acquisition/AccessoryCommunication.h"
#include "app/acquisition/AccessoryCommunicationDelegate.h"

void wireAccessoryLink(AccessoryCommunication& link, AccessoryCommunicationDelegate& control)
{
    // Captured by value in every lambda, so the lambdas keep no reference to the parameter after
    // the function returns.
    AccessoryCommunicationDelegate* target = &control;
    // Positional: the four lambdas go in the order should-connect, did-connect, open-failed,
    // did-disconnect.
    link.setDeviceCallbacks(
        [target](AccessoryCommunication* comm, QuorvaAccessoryDevice* device) {
            // The delegate's answer is returned as the callback's own result.
            return target->shouldConnect(comm, device);
        },
        [target](AccessoryCommunication* comm, QuorvaAccessoryDevice* device) { target->didConnect(comm, device); },
        [target](AccessoryCommunication* comm, QuorvaAccessoryDevice* device, int32_t code) {
            target->openFailed(comm, device, code);
        },
        [target](AccessoryCommunication* comm, QuorvaAccessoryDevice* device, int32_t code) {
            target->didDisconnect(comm, device, code);
        });
    link.setDataCallbacks(
        [target](AccessoryCommunication* comm, QuorvaAccessoryDevice* device, const uint8_t* bytes, int32_t count) {
            target->didReceiveData(comm, device, bytes, count);
        },
        AccessoryCommunication::DidWritePacketCallback());
}
