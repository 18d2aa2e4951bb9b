#pragma once
// What SystemService needs of the sound manager: its start and per-frame call.
namespace Zorvane::HyperCasual {

class ISoundManagerHost {
 public:
  virtual ~ISoundManagerHost() = default;
  virtual void ManualStart() = 0;
  virtual void ManualUpdate(float deltaTime) = 0;
};

}  // namespace Zorvane::HyperCasual
