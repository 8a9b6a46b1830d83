#include "UnlinkWithin.h"

#include <unistd.h>

#include <future>
#include <memory>
#include <thread>
#include <utility>

bool UnlinkWithin(std::vector<std::string> paths, std::chrono::steady_clock::time_point until) {
  if (paths.empty()) return true;
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> removed = done->get_future();
  std::thread([paths = std::move(paths), done] {
    for (const std::string& path : paths) ::unlink(path.c_str());
    done->set_value();
  }).detach();
  return removed.wait_until(until) == std::future_status::ready;
}
