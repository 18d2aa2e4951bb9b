#pragma once
// What SystemService needs of the sound manager: its start and per-frame
// call, and the master level it fades around advertisements.
namespace Zorvane::HyperCasual {

class ISoundManagerHost {
 public:
  virtual ~ISoundManagerHost() = default;
  virtual void ManualStart() = 0;
  virtual void ManualUpdate(float deltaTime) = 0;
  virtual void StopAllSe() = 0;
  virtual float MasterVolume() const = 0;
  virtual float SilenceThresholdDb() const = 0;
  virtual void FadeMasterVolume(float targetVolume, float duration) = 0;
};

}  // namespace Zorvane::HyperCasual
