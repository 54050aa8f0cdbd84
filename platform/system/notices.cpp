#include "platform/system/notices.h"

#include <mutex>

namespace plat {
namespace {

std::mutex g_mu;
std::vector<std::string>& Pending() {
  static auto* pending = new std::vector<std::string>();
  return *pending;
}

}  // namespace

void PostNotice(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_mu);
  Pending().push_back(text);
}

std::vector<std::string> TakeNotices() {
  std::lock_guard<std::mutex> lock(g_mu);
  std::vector<std::string> out;
  out.swap(Pending());
  return out;
}

}  // namespace plat
