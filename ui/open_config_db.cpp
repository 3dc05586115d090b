#include "ui/open_config_db.h"

#include "platform/message_box.h"
#include "store/config_db.h"

namespace tellaro {

bool OpenConfigDb(const std::string& path) {
  if (ConfigDb().Open(path)) return true;
  platform::ShowMessageBox(nullptr, "Missing config data!", "ERROR", platform::kMbOk | platform::kMbIconError);
  return false;
}

}  // namespace tellaro
