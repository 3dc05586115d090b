// Wire-format helper on an RTP socket: packets leave scrambled with the call's scrambling byte
// and arrive unscrambled before libre decodes them. Packets that cannot be carried are dropped
// with a log entry. RTCP uses its own socket and is left alone.
#pragma once

#include <re.h>

#include <cstdint>

namespace tellaro::service {

class RtpScrambler {
public:
    RtpScrambler() = default;
    ~RtpScrambler();
    RtpScrambler(const RtpScrambler&) = delete;
    RtpScrambler& operator=(const RtpScrambler&) = delete;

    int attach(struct udp_sock* socket, std::uint8_t scramble_byte);
    void set_scramble_byte(std::uint8_t scramble_byte) { scramble_byte_ = scramble_byte; }

private:
    static bool on_send(int* err, struct sa* dst, struct mbuf* mb, void* arg);
    static bool on_receive(struct sa* src, struct mbuf* mb, void* arg);
    void note_drop(const char* why, const struct sa& peer);

    struct udp_sock* socket_ = nullptr;
    struct udp_helper* helper_ = nullptr;
    std::uint8_t scramble_byte_ = 0;
    std::uint64_t drops_ = 0;
};

}  // namespace tellaro::service
