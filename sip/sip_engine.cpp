/*
 * Builds the engine's parts around its context and stack pointers, and destroys the stack on
 * destruction.
 */
#include "sip/sip_engine.h"

namespace tellaro::sip {

// ctx_ is declared before the parts, so they take references into the moved-in context, not into
// the parameter.
SipEngine::SipEngine(EngineContext context)
    : ctx_(std::move(context)),
      call_log_(ctx_.db, endpoint_, ctx_.window, ctx_.observer),
      tones_(bridge_),
      call_slots_(endpoint_, bridge_),
      recording_(bridge_, ctx_.settings, ctx_.observer),
      ringing_(ctx_.window, ctx_.observer),
      dial_(ctx_.observer) {}

SipEngine::~SipEngine() { DestroyStack(); }

stack::Endpoint::Lock SipEngine::LockStack() { return stack::Endpoint::Lock(endpoint_.get()); }

}  // namespace tellaro::sip
