#pragma once
// The deep-scan engine as the connection object drives it. The engine class
// (NSSuperRecover) is plugged in through DeepScanEngineEntry<Engine>(), which
// calls its operations by name; BuiltInDeepScanEngine() (DeepScanEngineTable.cpp)
// names the one built into the service.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NSScanDelegate;

class DeepScanEngine {
 public:
  virtual ~DeepScanEngine() = default;
  // On the connection's queue, right after the engine is made.
  virtual void setDelegate(NSScanDelegate* delegate) = 0;
  virtual void setIsSearching(bool value) = 0;
  // On the scan thread, in this order; DeepScan returns when the scan has ended.
  virtual void initFileSupport(const std::vector<std::string>& fileTypes) = 0;
  virtual void SetScanBlockSize(int32_t bytes) = 0;
  virtual void SetReadBlockSize(int32_t bytes) = 0;
  virtual void DeepScan(const std::string& scanPath, uint64_t startPoint, uint64_t endPoint, uint64_t offset) = 0;
  // On the connection's queue while the scan runs.
  virtual void setIsStop(bool value) = 0;
  virtual void setIsPause(bool value) = 0;
};

// Makes a fresh engine for every deep scan; empty when no engine is built in.
using DeepScanEngineFactory = std::function<std::unique_ptr<DeepScanEngine>()>;

template <class Engine>
class DeepScanEngineAdapter final : public DeepScanEngine {
 public:
  DeepScanEngineAdapter() {
    if constexpr (requires(Engine & e) { e.init(); }) engine_.init();
  }
  void setDelegate(NSScanDelegate* delegate) override { engine_.setDelegate(delegate); }
  void setIsSearching(bool value) override { engine_.setIsSearching(value); }
  void initFileSupport(const std::vector<std::string>& fileTypes) override { engine_.initFileSupport(fileTypes); }
  void SetScanBlockSize(int32_t bytes) override { engine_.SetScanBlockSize(bytes); }
  void SetReadBlockSize(int32_t bytes) override { engine_.SetReadBlockSize(bytes); }
  void DeepScan(const std::string& scanPath, uint64_t startPoint, uint64_t endPoint, uint64_t offset) override {
    engine_.DeepScan(scanPath, startPoint, endPoint, offset);
  }
  void setIsStop(bool value) override { engine_.setIsStop(value); }
  void setIsPause(bool value) override { engine_.setIsPause(value); }

  Engine& engine() { return engine_; }

 private:
  Engine engine_;
};

template <class Engine>
DeepScanEngineFactory DeepScanEngineEntry() {
  return []() -> std::unique_ptr<DeepScanEngine> { return std::make_unique<DeepScanEngineAdapter<Engine>>(); };
}

// The engine built into the service; empty while there is none (a deep scan then
// ends at once with "无法访问磁盘").
DeepScanEngineFactory BuiltInDeepScanEngine();
