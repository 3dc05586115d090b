// Feeds datagrams to the test service's receive path: the wire-format helper of its SIP socket,
// then libre's SIP parser, the service's SDP reading and the gateway's text edits, as a received
// datagram would go.
// An odd first byte wraps the rest under a known account's key, so the fuzzer also reaches the
// parsers behind a successful unwrap.
#include "service/log.h"
#include "service/session_description.h"
#include "service/sip_text.h"
#include "service/sip_wire_helper.h"
#include "service/wire_codec.h"

#include <re.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using tellaro::service::SipWireHelper;

SipWireHelper& helper() {
    static SipWireHelper instance([](std::string_view user) -> std::optional<std::string> {
        if (user == "1001") {
            return std::string("s3cret");
        }
        return std::nullopt;
    });
    return instance;
}

}  // namespace

// A log line per input would cost more than the parsing it reports.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tellaro::service::SetLogging(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::string datagram(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) != 0) {
        const auto wrapped = tellaro::service::WrapSip("1001", "s3cret", datagram);
        if (!wrapped) {
            return 0;
        }
        datagram.assign(wrapped->begin(), wrapped->end());
    }
    struct sa source {};
    sa_set_str(&source, "127.0.0.1", static_cast<std::uint16_t>(5060 + data[0]));
    const auto text = helper().Receive(source, datagram);
    if (!text) {
        return 0;
    }
    struct mbuf* mb = mbuf_alloc(text->size() + 1);
    mbuf_write_mem(mb, reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
    mb->pos = 0;
    struct sip_msg* msg = nullptr;
    if (sip_msg_decode(&msg, mb) == 0) {
        mem_deref(msg);
    }
    mem_deref(mb);
    if (const auto parts = tellaro::service::SplitSipText(*text)) {
        tellaro::service::SipHeader(*parts, "Call-ID", "i");
        tellaro::service::RemoveSipRoutes(*parts,
                                            [](std::string_view entry) { return entry.starts_with("<sip:127."); });
        tellaro::service::PrependSipHeaders(*parts, "Record-Route: <sip:127.0.0.1:5070;lr>\r\n");
        tellaro::service::SipViaBranch(tellaro::service::SipTopVia(*parts));
        tellaro::service::RemoveTopSipVia(*parts);
        if (const auto audio = tellaro::service::ParseAudio(parts->body)) {
            tellaro::service::BuildDescription("127.0.0.1", audio->port, audio->formats);
        }
        if (const auto body = tellaro::service::ReaddressAudio(parts->body, "127.0.0.1", 4000)) {
            tellaro::service::ReplaceSipBody(*parts, *body);
        }
    }
    return 0;
}
