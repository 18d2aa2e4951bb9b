#pragma once
// The attribution service connection and the CPI test kit that starts it.
// The attribution service is not on this machine: this AdjustWrapper is a
// stand-in that writes what it would send to the local event log and never
// learns an attribution unless one is handed to OnAttributionChanged.
// A real connector replaces Attribution.cpp's AdjustWrapper part.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scene/Behaviour.h"
#include "framework/service/AdKeys.h"

namespace Zorvane::HyperCasual {

struct AttributionInfo {
  std::string AdId, Network, AdGroup, Campaign, Creative, ClickLabel, TrackerName, TrackerToken, CostType;
  std::optional<double> CostAmount;
  std::string CostCurrency, FbInstallReferrer;

  std::string ToString() const;
};

class AdjustWrapper {
 public:
  void ManualStart();
  bool Started() const { return started_; }
  void SendEvent(const std::optional<std::string>& token);
  void OnLevelStart();
  void OnLevelEnd(bool justLooped);
  void OnUpdateEngagement();
  void SendPurchaseEvent(double revenue, std::string_view currencyCode);
  void SendMaxRevenueEvent(double revenue, std::string_view networkName, std::string_view adUnitId,
                           std::string_view placement);
  void OnMaxSdkInitialized() { RequestAttribution(); }
  void CheckNewAttStatus() { RequestAttribution(); }
  // The service's attribution callback.
  void OnAttributionChanged(const AttributionInfo& attribution);

  const std::optional<AttributionInfo>& Attribution() const { return attribution_; }

 private:
  void RequestAttribution();
  std::unique_ptr<AdKeys> adKeys_;
  std::optional<AttributionInfo> attribution_;
  bool started_ = false;
};

class CpiTestKit : public engine::Behaviour {
  ZV_TYPE(CpiTestKit, engine::Behaviour)

 public:
  float engagementEventInterval = 30;

  // The first call starts the attribution wrapper; later calls do nothing.
  void EnsureStarted();
  AdjustWrapper* GetAdjustWrapper();
  void OnLevelStart();
  void OnLevelEnd(bool justLooped);

 protected:
  void Update() override;

 private:
  std::shared_ptr<AdjustWrapper> adjust_ = std::make_shared<AdjustWrapper>();
  bool started_ = false;
  float time_ = 0;
  int lastUpdateFrame_ = -2147483647 - 1;
};

}  // namespace Zorvane::HyperCasual
