// Simulated accessories for the simulated USB bus: the second generation answers identify, configuration, start,
// stop and JTAG-toggle commands and streams sample packets; the first generation answers identify and
// configuration only (over USB it is never identified, so it never gets further).
#pragma once

#include "UsbSim.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace usbsim {

class SimulatedQelt2 : public DeviceModel
{
public:
    struct Options
    {
        // 4, 5 or 8; product 4 acknowledges neither configuration nor stop.
        uint8_t productId = 8;
        // Time between sample packets while streaming; 0 sends one packet to each read.
        std::chrono::milliseconds packetPeriod{0};
        uint8_t jtagStatus = 1;
        // What channel A carries: the same sine in every packet, triggered (a steady screen); a sine of another
        // period whose phase runs on from packet to packet, untriggered (a free-running trace that changes with
        // every packet); or the steady sine with noise of a few codes on every sample.
        enum class Signal { Steady, FreeRunning, Noisy };
        Signal signal = Signal::Steady;
    };

    SimulatedQelt2();
    explicit SimulatedQelt2(const Options& options);

    void hostWrote(const uint8_t* bytes, size_t count, std::deque<uint8_t>& deviceToHost) override;
    std::optional<std::chrono::steady_clock::time_point> pump(std::chrono::steady_clock::time_point now,
                                                              std::deque<uint8_t>& deviceToHost) override;

    // The information packet of the demo device with the product byte set.
    static std::vector<uint8_t> infoPacket(uint8_t productId);
    // A 3008-byte sample packet: a sine on A, a ramp on B and a count on the digital lines, with the sequence
    // number and the data bit set (and the trigger bit when triggered).
    static std::vector<uint8_t> samplePacket(uint16_t sequence, bool triggered);
    // The packet of the chosen signal: the steady one as above; the free-running and noisy ones follow the
    // sequence number (the free-running sine's phase starts where the packet before it ended).
    static std::vector<uint8_t> samplePacket(uint16_t sequence, Options::Signal signal);

private:
    void handleCommand(const uint8_t* command, std::deque<uint8_t>& deviceToHost);

    Options options;
    std::vector<uint8_t> pending;
    bool streaming = false;
    uint16_t sequence = 0;
    std::chrono::steady_clock::time_point nextPacket;
};

class SimulatedQelt : public DeviceModel
{
public:
    void hostWrote(const uint8_t* bytes, size_t count, std::deque<uint8_t>& deviceToHost) override;
    // The 104-byte information packet of the first-generation demo device.
    static std::vector<uint8_t> infoPacket();

private:
    std::vector<uint8_t> pending;
};

} // namespace usbsim
