// The settings dialog opened from the window's menu through a screen reader:
// a codec moved up in the list of those in use leads the next call's offer.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/accessible/accessible_phone.h"

namespace tellaro::accessible::testing {
namespace {

// The audio formats of the last INVITE to `number` in the service's log, in
// the order the offer's media line lists them.
std::vector<std::string> LastOffer(const std::string& log, const std::string& number) {
  const std::size_t invite = log.rfind("INVITE sip:" + number + "@");
  if (invite == std::string::npos) return {};
  const std::size_t media = log.find("m=audio ", invite);
  if (media == std::string::npos) return {};
  std::istringstream line(log.substr(media, log.find('\n', media) - media));
  std::string word;
  for (int skipped = 0; skipped < 3; ++skipped) line >> word;  // m=audio, port, profile
  // The static payload types; the others are named by their rtpmap lines.
  std::map<std::string, std::string> names = {{"0", "PCMU"}, {"4", "G723"}, {"8", "PCMA"}, {"18", "G729"}};
  std::vector<std::string> offer;
  while (line >> word) {
    const std::size_t rtpmap = log.find("a=rtpmap:" + word + " ", media);
    if (rtpmap != std::string::npos) {
      const std::size_t name = rtpmap + std::string("a=rtpmap:").size() + word.size() + 1;
      names[word] = log.substr(name, log.find('/', name) - name);
    }
    offer.push_back(names.count(word) ? names[word] : word);
  }
  return offer;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

// Where `name` stands in `offer`; past the end when it is not there.
std::size_t Place(const std::vector<std::string>& offer, const std::string& name) {
  return static_cast<std::size_t>(std::find(offer.begin(), offer.end(), name) - offer.begin());
}

TEST_F(AccessiblePhone, ACodecMovedUpInTheSettingsLeadsTheNextCallsOffer) {
  ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
  ASSERT_NO_FATAL_FAILURE(CallTheEchoNumber());
  ASSERT_NO_FATAL_FAILURE(HangUp());
  const std::vector<std::string> before = LastOffer(service_.log(), "600");
  ASSERT_LT(Place(before, "PCMA"), Place(before, "PCMU")) << Joined(before) << "\n" << service_.log();

  ASSERT_NO_FATAL_FAILURE(Press("push button", "系统菜单"));
  AtspiAccessible* item = WaitShown("menu item", [](const std::string& name) { return name.starts_with("配置"); });
  ASSERT_TRUE(item) << tree_->Describe() << Diagnostics();
  AtspiAction* action = atspi_accessible_get_action_iface(item);
  ASSERT_TRUE(action);
  EXPECT_TRUE(atspi_action_do_action(action, 0, nullptr));
  g_object_unref(action);

  // The software page opens first, with the codecs in use on its left.
  ASSERT_NO_FATAL_FAILURE(Press("list item", "PCMU"));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "∧"));
  ASSERT_NO_FATAL_FAILURE(Press("push button", "应用"));

  ASSERT_NO_FATAL_FAILURE(CallTheEchoNumber());
  const std::vector<std::string> after = LastOffer(service_.log(), "600");
  EXPECT_LT(Place(after, "PCMU"), Place(after, "PCMA")) << Joined(after) << "\n" << service_.log();
  ASSERT_NO_FATAL_FAILURE(HangUp());
}

}  // namespace
}  // namespace tellaro::accessible::testing
