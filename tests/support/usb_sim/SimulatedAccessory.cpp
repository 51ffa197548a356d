/*
 * Simulates both generations of the accessory on the host's side of a simulated USB link. Each
 * hostWrote appends what the host wrote to a pending buffer, scans it for sync bytes, handles each
 * complete command and keeps any partial command for the next write. Replies go onto the
 * device-to-host queue that the bus reads from. For the second generation, a start command turns
 * on streaming; pump then adds sample packets to the same queue, either one each time the queue is
 * empty or one per packet period.
 */
#include "SimulatedAccessory.h"

#include "app/acquisition/AccessoryProtocolQelt.h"
#include "app/acquisition/AccessoryProtocolQelt2.h"

#include <cmath>

namespace usbsim {

namespace {

constexpr uint8_t kSync = 0xAA;

void push(std::deque<uint8_t>& queue, const std::vector<uint8_t>& bytes)
{
    queue.insert(queue.end(), bytes.begin(), bytes.end());
}

} // namespace

SimulatedQelt2::SimulatedQelt2() : SimulatedQelt2(Options{}) {}

SimulatedQelt2::SimulatedQelt2(const Options& chosen) : options(chosen) {}

// Starts from the protocol's demo information packet and overwrites byte 2 with the product id,
// which handleCommand takes from the options.
std::vector<uint8_t> SimulatedQelt2::infoPacket(uint8_t productId)
{
    std::vector<uint8_t> packet(AccessoryProtocolQelt2::kInfoPacketSize);
    AccessoryProtocolQelt2().copyDemoInfoPacket(packet.data(), packet.size());
    packet[2] = productId;
    return packet;
}

std::vector<uint8_t> SimulatedQelt2::samplePacket(uint16_t sequence, bool triggered)
{
    std::vector<uint8_t> packet = samplePacket(sequence, Options::Signal::Steady);
    packet[6] = triggered ? 3 : 2;
    return packet;
}

std::vector<uint8_t> SimulatedQelt2::samplePacket(uint16_t sequence, Options::Signal signal)
{
    // Only the free-running signal is untriggered; the steady and noisy packets both carry the
    // trigger bit.
    const bool triggered = signal != Options::Signal::FreeRunning;
    // The free-running sine: a period of 241.1 samples, so that no whole number of periods fills a packet and each
    // packet starts at another phase.
    const double period = signal == Options::Signal::FreeRunning ? 241.1 : 250.0;
    // The free-running sine carries on from earlier packets: packet n starts at sample n times
    // kSamplesPerPacket. The other signals restart at phase 0 in every packet.
    const double first = signal == Options::Signal::FreeRunning
                             ? static_cast<double>(sequence) * AccessoryProtocolQelt2::kSamplesPerPacket
                             : 0.0;
    // A small linear congruential generator seeded by the sequence number: the same noise for the same packet.
    uint32_t noise = 0x9e3779b9u ^ (static_cast<uint32_t>(sequence) * 2654435761u);
    // The header holds the sync byte, a 1 in byte 1, the sequence number little-endian in bytes 4
    // and 5, and the flags in byte 6. Bytes 2, 3 and 7 stay zero.
    std::vector<uint8_t> packet(AccessoryProtocolQelt2::kSamplePacketSize, 0);
    packet[0] = kSync;
    packet[1] = 1;
    packet[4] = static_cast<uint8_t>(sequence);
    packet[5] = static_cast<uint8_t>(sequence >> 8);
    packet[6] = triggered ? 3 : 2;
    for (int i = 0; i < AccessoryProtocolQelt2::kSamplesPerPacket; ++i) {
        // The steady sine keeps its own arithmetic, so that its samples are those it always sent.
        const double at = signal == Options::Signal::FreeRunning ? std::fmod(first + i, period) : i;
        // Because of fmod, free-running sample 250 at period 241.1 sits at 8.9 and so gets the
        // same phase.
        const double phase = 2.0 * 3.14159265358979 * at / period;
        // Channel A is a 10-bit code of 511.5 plus or minus 400, which rounds into the range 112
        // to 912 before noise.
        int a = static_cast<int>(std::lround(511.5 + 400.0 * std::sin(phase)));
        if (signal == Options::Signal::Noisy) {
            noise = noise * 1664525u + 1013904223u;
            // The top three bits of the generator give 0 to 7, so the noise on each sample runs
            // from -4 to +3 codes.
            a += static_cast<int>(noise >> 29) - 4;
        }
        const int b = (i * 1023) / (AccessoryProtocolQelt2::kSamplesPerPacket - 1);
        const int lines = i & 0x0F;
        // Each sample takes 3 bytes after the 8-byte header. For example, a=512, b=1023 and
        // lines=5 give 0x80, 0x3F and 0xF5: A's high 8 bits; then A's low 2 bits above B's high 6;
        // then B's low 4 bits above the lines.
        uint8_t* sample = packet.data() + 8 + 3 * i;
        sample[0] = static_cast<uint8_t>(a >> 2);
        sample[1] = static_cast<uint8_t>(((a & 3) << 6) | (b >> 4));
        sample[2] = static_cast<uint8_t>(((b & 0x0F) << 4) | lines);
    }
    return packet;
}

void SimulatedQelt2::hostWrote(const uint8_t* bytes, size_t count, std::deque<uint8_t>& deviceToHost)
{
    pending.insert(pending.end(), bytes, bytes + count);
    size_t pos = 0;
    while (pos < pending.size()) {
        if (pending[pos] != kSync) {
            ++pos;
            continue;
        }
        if (pending.size() - pos < 2) {
            break;
        }
        // Type 2 has its own length. Every other type, known or not, is taken as a command packet
        // of fixed length.
        const size_t length = pending[pos + 1] == 2 ? static_cast<size_t>(AccessoryProtocolQelt2::kConfigPacketSize)
                                                    : static_cast<size_t>(AccessoryProtocolQelt2::kCommandPacketSize);
        if (pending.size() - pos < length) {
            break;
        }
        handleCommand(pending.data() + pos, deviceToHost);
        pos += length;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pos));
}

void SimulatedQelt2::handleCommand(const uint8_t* command, std::deque<uint8_t>& deviceToHost)
{
    const bool acknowledges = options.productId != 4;
    switch (command[1]) {
    case 3:
        push(deviceToHost, infoPacket(options.productId));
        break;
    case 2:
        if (acknowledges) {
            push(deviceToHost, {kSync, 2, command[4], 0});
        }
        break;
    case 1:
        streaming = true;
        // The first packet is due at once, so the next pump after a start sends one.
        nextPacket = std::chrono::steady_clock::now();
        break;
    case 5:
        streaming = false;
        if (acknowledges) {
            push(deviceToHost, {kSync, 5, 0, 0});
        }
        break;
    case 8:
        options.jtagStatus = options.jtagStatus != 0 ? 0 : 1;
        push(deviceToHost, {kSync, 8, options.jtagStatus, 0});
        break;
    default:
        break;
    }
}

std::optional<std::chrono::steady_clock::time_point> SimulatedQelt2::pump(std::chrono::steady_clock::time_point now,
                                                                          std::deque<uint8_t>& deviceToHost)
{
    if (!streaming) {
        return std::nullopt;
    }
    // With a zero period, a packet is added only when the host has drained the queue, so packets
    // never pile up.
    if (options.packetPeriod.count() == 0) {
        if (deviceToHost.empty()) {
            push(deviceToHost, samplePacket(sequence++, options.signal));
        }
        return std::nullopt;
    }
    // Catches up on every period that has passed. With a 10 ms period and a read 25 ms after the
    // due time, three packets are queued and the next is due 5 ms later.
    while (now >= nextPacket) {
        push(deviceToHost, samplePacket(sequence++, options.signal));
        nextPacket += options.packetPeriod;
    }
    return nextPacket;
}

std::vector<uint8_t> SimulatedQelt::infoPacket()
{
    std::vector<uint8_t> packet(AccessoryProtocolQelt::kInfoPacketSize);
    AccessoryProtocolQelt().copyDemoInfoPacket(packet.data(), packet.size());
    return packet;
}

void SimulatedQelt::hostWrote(const uint8_t* bytes, size_t count, std::deque<uint8_t>& deviceToHost)
{
    pending.insert(pending.end(), bytes, bytes + count);
    size_t pos = 0;
    while (pos + 3 <= pending.size()) {
        if (pending[pos] != kSync) {
            ++pos;
            continue;
        }
        if (pending[pos + 1] == 0x03 && pending[pos + 2] != 0x01) {
            // Identify, in either generation's form.
            const size_t length = pending[pos + 2] == 0x04 ? 4 : 3;
            if (pending.size() - pos < length) {
                break;
            }
            push(deviceToHost, infoPacket());
            pos += length;
        } else if ((pending[pos + 1] >> 5) == 1) {
            if (pending.size() - pos < static_cast<size_t>(AccessoryProtocolQelt::kConfigPacketSize)) {
                break;
            }
            push(deviceToHost, {kSync, 0x40, 0});
            pos += AccessoryProtocolQelt::kConfigPacketSize;
        } else {
            ++pos;
        }
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pos));
}

} // namespace usbsim
