#pragma once
// One request for an ad. A request that names test devices gets ads marked as test ads, which
// may be looked at and tapped freely while the game is being made.
#include <string>
#include <utility>
#include <vector>

namespace engine {

class AdRequest {
 public:
  // Stands for every emulator (a desktop build is one) among the test devices.
  static constexpr const char* kTestDeviceSimulator = "SIMULATOR";

  class Builder {
   public:
    Builder& AddTestDevice(std::string id) {
      testDevices_.push_back(std::move(id));
      return *this;
    }
    AdRequest Build() const { return AdRequest(testDevices_); }

   private:
    std::vector<std::string> testDevices_;
  };

  AdRequest() = default;
  const std::vector<std::string>& TestDevices() const { return testDevices_; }
  bool IsTestRequest() const { return !testDevices_.empty(); }

 private:
  explicit AdRequest(std::vector<std::string> testDevices) : testDevices_(std::move(testDevices)) {}
  std::vector<std::string> testDevices_;
};

}  // namespace engine
