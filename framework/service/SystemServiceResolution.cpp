// Resolution and quality tuning of SystemService: the rendering density, the
// MSAA count and shadow cascades, chosen from the frame rate levels reach.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "engine/platform/Screen.h"
#include "engine/render/RenderSettings.h"
#include "framework/service/SystemService.h"

namespace Zorvane::HyperCasual {

using engine::Debug;
using engine::RenderSettings;

namespace {

// Shortest text that reads back as the same float ("177.77779", "250").
std::string Num(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("NaN");
}

const char* Flag(bool b) { return b ? "True" : "False"; }

}  // namespace

// A set randomSource_ takes precedence, which makes the tuning repeatable. Otherwise one
// generator, seeded at first use, serves the whole process.
float SystemService::TuningRandomValue() {
  if (randomSource_) return randomSource_();
  static std::mt19937_64 stream{std::random_device{}()};
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(stream);
}

// Turns a wanted density into render settings and returns the density really in effect, which
// TryApplyResolution stores. It changes the chosen asset and the active settings but does not
// touch saveData_.
float SystemService::ApplyResolution(float dpi, int msaa, bool shadowCascadeEnabled) {
  if (!(physicalDpi_ > 0) || physicalWidth_ <= 0 || physicalHeight_ <= 0) {
    // Only before ManualStart; the screen always reports a size.
    Debug::LogError("ApplyResolution: no screen size or density recorded; nothing applied");
    return dpi;
  }
  // The finite test also catches NaN and infinity, which would otherwise spread into the scale and
  // the sizes.
  if (!std::isfinite(dpi) || !(dpi > 0)) {
    Debug::LogWarning("ApplyResolution: density " + Num(dpi) + " is not usable; using " +
                      Num(resolutionSettings.defaultUrpDpi));
    dpi = resolutionSettings.defaultUrpDpi > 0 ? resolutionSettings.defaultUrpDpi : physicalDpi_;
  }
  const float w = static_cast<float>(physicalWidth_);
  const float h = static_cast<float>(physicalHeight_);
  const float diag = std::sqrt(w * w + h * h);
  // The diagonals cancel, leaving dpi / physicalDpi_: a 1080x2400 screen at 400 dpi asked for 200
  // gives c = 0.5 and a 540x1200 picture.
  float c = (diag / physicalDpi_) * dpi / diag;
  float rw = c * w, rh = c * h;
  const float minVmin = static_cast<float>(resolutionSettings.minVmin);
  bool raised = false;
  // Keeps the shorter side at minVmin or more by raising the scale for both sides. With minVmin
  // 600, the 540x1200 picture becomes 600x1333 and c about 0.556. This branch handles portrait,
  // the next one landscape and square.
  if (rw < rh && rw < minVmin) {
    raised = true;
    c = minVmin / w;
    rw = minVmin;
    rh = c * h;
  }
  if (rh <= rw && rh < minVmin) {
    raised = true;
    c = minVmin / h;
    rh = minVmin;
    rw = c * w;
  }
  const float longer = std::max(rw, rh);
  // Capped at 1, so neither a high density nor the floor renders more pixels than the screen has.
  const float s = std::min(c, 1.0f);

  // The asset whose shadow map is the smallest one above the longer side,
  // else the one with the largest shadow map.
  RenderSettings* asset = nullptr;
  int index = -1;
  RenderSettings* largest = nullptr;
  const auto& assets = resolutionSettings.urpAssets;
  for (std::size_t i = 0; i < assets.size(); ++i) {
    RenderSettings* a = assets[i].get();
    if (!a) continue;
    // For a longer side of 1200 and maps of 1024, 2048 and 4096 this picks 2048. A map exactly as
    // large as the side is not enough, and of two equal maps the first one stays.
    if (static_cast<float>(a->shadowMapSize) > longer && (!asset || a->shadowMapSize < asset->shadowMapSize)) {
      asset = a;
      index = static_cast<int>(i);
    }
    if (!largest || a->shadowMapSize > largest->shadowMapSize) largest = a;
  }
  // The index stays -1 on this path, which shows in the log that no map was large enough.
  if (!asset) asset = largest;
  RenderSettings& active = RenderSettings::Active();
  if (!asset) {
    // No candidate: keep the active set's own shadow map rather than stop the start-up.
    Debug::LogError("解像度がありえない: " + Num(longer));
    asset = &active;
  }

  // Any other sample count falls back to 1, meaning no multisampling.
  if (msaa != 1 && msaa != 2 && msaa != 4) msaa = 1;
  asset->msaaSamples = msaa;
  asset->shadowCascades = shadowCascadeEnabled ? 2 : 1;
  asset->shadowDistance =
      shadowDistanceOverride_ > 0 ? shadowDistanceOverride_ : resolutionSettings.GetShadowDistance(shadowCascadeEnabled);

  const int width = RoundUp4(static_cast<int>(std::ceil(s * w)));
  const int height = RoundUp4(static_cast<int>(std::ceil(s * h)));
  Debug::Log("SetReso: " + std::to_string(width) + "x" + std::to_string(height) + " physicalDpi=" + Num(physicalDpi_) +
             " settingDpi=" + Num(dpi) + " " + Num(w) + "x" + Num(h) + " scale=" + Num(s) +
             " shadow=" + std::to_string(asset->shadowMapSize) + " msaa=" + std::to_string(msaa) +
             " index=" + std::to_string(index) + " cascadeS=" + Flag(shadowCascadeEnabled));

  // The screen keeps its size; the smaller back buffer is the render scale.
  asset->renderScale = 1;
  // Null when the active settings themselves stand in for a missing candidate; ApplyShadowDistance
  // then has just the active settings to write.
  activeUrpAsset_ = asset == &active ? nullptr : asset;
  // The active settings hold copies of the asset's values, so a later change has to reach both, as
  // ApplyShadowDistance does.
  if (asset != &active) {
    active.shadowMapSize = asset->shadowMapSize;
    active.msaaSamples = asset->msaaSamples;
    active.shadowCascades = asset->shadowCascades;
    active.shadowDistance = asset->shadowDistance;
  }
  active.renderScale = std::clamp(static_cast<float>(width) / w, 0.25f, 1.0f);
  // physicalDpi × (dpi / physicalDpi) does not always give dpi back in floats;
  // a density the floor and the cap left alone is returned as asked, so the
  // stored choice does not creep on every start.
  if (!raised && c <= 1.0f) return dpi;
  // Reached when the floor or the cap changed the scale. On a 400 dpi screen, asking for 500
  // returns 400, and the raised example above returns about 222.
  return physicalDpi_ * s;
}

// Measures the rendering load of a setting. With msaa 1 the first factor is 1 whatever the power,
// so density and cascades alone decide.
float SystemService::CalcDpiScore(float dpi, int msaa, bool shadowCascaded) const {
  return std::pow(static_cast<float>(msaa), resolutionSettings.resoScoreMsaaPower) * dpi *
         (shadowCascaded ? resolutionSettings.resoScoreCascadeFactor : 1.0f);
}

// Rates a setting by its share of the highest frame rate times its load relative to the physical
// density; resolutionPremium sets how much the load counts against speed.
float SystemService::CalcResoScore(float fps, float dpi, int msaa, bool shadowCascaded, float maxFps) const {
  return fps / maxFps * std::pow(CalcDpiScore(dpi, msaa, shadowCascaded) / physicalDpi_, resolutionSettings.resolutionPremium);
}

// Takes one step down per call: cascades first, then MSAA from 4 to 2 to 1, then the density by a
// factor of 1.1. From 300 dpi with msaa 1 and no cascades the next step is about 272.7.
void SystemService::DownResolution(float& dpi, int& msaa, bool& shadowCascadeEnabled) const {
  if (shadowCascadeEnabled) {
    shadowCascadeEnabled = false;
  } else if (msaa >= 2) {
    msaa /= 2;
  } else {
    dpi /= 1.1f;
  }
}

// Climbs in the reverse order: density up to the physical one, then MSAA, then cascades if the
// settings allow them. At 380 of 400 dpi, 380 * 1.1 = 418 is cut to 400. At the top the values
// come back unchanged, which TryChangeResolution checks for.
void SystemService::UpResolution(float& dpi, int& msaa, bool& shadowCascadeEnabled) const {
  if (dpi < physicalDpi_) {
    dpi = std::min(dpi * 1.1f, physicalDpi_);
  } else if (msaa < 4) {
    msaa *= 2;
  } else if (!shadowCascadeEnabled && resolutionSettings.shadowCascadeEnabled) {
    shadowCascadeEnabled = true;
  }
}

// Compares one step down, staying and one step up by predicted frame rate and load, then draws one
// of them at random, weighted by score. A better setting is thus likelier, not certain.
void SystemService::TryChangeResolution(double avgFrameTimeMs, bool downOnly) {
  if (!(avgFrameTimeMs > 0)) return;
  char buf[96];
  std::snprintf(buf, sizeof buf, "TryChangeResolution: avgFrameTime=%.3f downOnly=%s", avgFrameTimeMs, Flag(downOnly));
  Debug::Log(buf);

  float maxFps = static_cast<float>(engine::Screen::refreshRate());
  if (!(maxFps > 0)) maxFps = 60;
  const float fps = static_cast<float>(1000.0 / avgFrameTimeMs);
  SaveData& d = saveData_;

  float downDpi = d.urpDpi, upDpi = d.urpDpi;
  int downMsaa = d.msaa, upMsaa = d.msaa;
  bool downCascade = d.shadowCascadeEnabled, upCascade = d.shadowCascadeEnabled;
  DownResolution(downDpi, downMsaa, downCascade);
  UpResolution(upDpi, upMsaa, upCascade);
  // With no step up left, the upper candidate equals the current setting; counting it too would
  // give staying a double weight.
  if (upDpi == d.urpDpi && upMsaa == d.msaa && upCascade == d.shadowCascadeEnabled) downOnly = true;

  // With no earlier measurement, the refresh rate serves as the previous frame rate.
  if (d.prevFps <= 0) d.prevFps = maxFps;
  if (d.prevUrpDpi <= 0) d.prevUrpDpi = d.urpDpi;

  const float sCurrent = CalcDpiScore(d.urpDpi, d.msaa, d.shadowCascadeEnabled);
  const float sPrev = CalcDpiScore(d.prevUrpDpi, d.prevMsaa, d.prevShadowCascadeEnabled);
  const float sDown = CalcDpiScore(downDpi, downMsaa, downCascade);
  const float sUp = CalcDpiScore(upDpi, upMsaa, upCascade);
  const float dS = sCurrent - sPrev;
  const float rate = resolutionSettings.fpsResoRatioUpdate;
  // Moving average of the frame rate change per unit of load, updated when the load rose since the
  // last call and otherwise just shrunk. With rate 0.5, an old slope of -0.1 and a drop from 60 to
  // 50 fps over 50 units, it becomes -0.05 + 0.5 * (-0.2) = -0.15.
  float learned = d.dFpsPerReso * (1 - rate);
  if (dS > 0) learned += rate * (fps - d.prevFps) / dS;
  d.dFpsPerReso = learned;
  // A positive slope is taken as 0, so more load is not predicted to run faster.
  const float slope = std::min(learned, 0.0f);

  // A steep slope may predict a frame rate below zero; none is slower than 0,
  // and an even power would otherwise turn it into a large weight.
  const float fpsDown = std::max(0.0f, fps + slope * (sDown - sCurrent));
  const float fpsStay = fps;
  const float fpsUp = std::max(0.0f, fps + slope * (sUp - sCurrent));
  const double power = resolutionSettings.resoScorePower;
  auto weight = [&](float f, float dpi, int msaa, bool cascade) {
    return std::pow(static_cast<double>(CalcResoScore(f, dpi, msaa, cascade, maxFps)), power);
  };
  const double wDown = weight(fpsDown, downDpi, downMsaa, downCascade);
  const double wStay = weight(fpsStay, d.urpDpi, d.msaa, d.shadowCascadeEnabled);
  const double wUp = downOnly ? 0.0 : weight(fpsUp, upDpi, upMsaa, upCascade);
  const double total = wDown + wStay + wUp;
  double pDown, pDownOrStay;
  // Scores that are all zero, or that overflow, give no usable shares; the options left then get
  // equal chances.
  if (total > 0 && std::isfinite(total)) {
    pDown = wDown / total;
    pDownOrStay = (wDown + wStay) / total;
  } else if (downOnly) {
    pDown = 0.5;
    pDownOrStay = 1;
  } else {
    pDown = 1.0 / 3.0;
    pDownOrStay = 2.0 / 3.0;
  }

  const double r = TuningRandomValue();
  float newDpi = d.urpDpi;
  int newMsaa = d.msaa;
  bool newCascade = d.shadowCascadeEnabled;
  // One draw splits the range in three: weights 1, 2 and 1 give limits 0.25 and 0.75, so 0.1 goes
  // down, 0.5 stays and 0.8 goes up. With downOnly the second limit is 1, out of reach for a draw
  // below 1.
  if (r < pDown) {
    newDpi = downDpi, newMsaa = downMsaa, newCascade = downCascade;
  } else if (r >= pDownOrStay) {
    newDpi = upDpi, newMsaa = upMsaa, newCascade = upCascade;
  }

  // Must come before TryApplyResolution, which overwrites the current setting; the next call needs
  // the frame rate and the setting it was measured with.
  d.prevFps = fps;
  d.prevUrpDpi = d.urpDpi;
  d.prevMsaa = d.msaa;
  d.prevShadowCascadeEnabled = d.shadowCascadeEnabled;
  TryApplyResolution(newDpi, newMsaa, newCascade, fps);
}

void SystemService::TryApplyResolution(float newDpi, int newMsaa, bool newShadowCascadeEnabled, float fps) {
  SaveData& d = saveData_;
  // An unchanged setting is neither reapplied nor saved.
  if (newDpi == d.urpDpi && newMsaa == d.msaa && newShadowCascadeEnabled == d.shadowCascadeEnabled) return;
  const float oldDpi = d.urpDpi;
  const int oldMsaa = d.msaa;
  const bool oldCascade = d.shadowCascadeEnabled;
  // Stores the returned density, not the wanted one, because the floor or the cap may have changed
  // it.
  d.urpDpi = ApplyResolution(newDpi, newMsaa, newShadowCascadeEnabled);
  char fpsText[32];
  std::snprintf(fpsText, sizeof fpsText, "%.2f", fps);
  Debug::Log(std::string("TryApplyResolution: fps=") + fpsText + " dpi: " + Num(oldDpi) + " -> " + Num(d.urpDpi) +
             " aa: " + std::to_string(oldMsaa) + " -> " + std::to_string(newMsaa) + " shadow: " + Flag(oldCascade) +
             " -> " + Flag(newShadowCascadeEnabled));
  d.msaa = newMsaa;
  d.shadowCascadeEnabled = newShadowCascadeEnabled;
  Save();
}

void SystemService::ApplyShadowDistance() {
  const float distance = shadowDistanceOverride_ > 0 ? shadowDistanceOverride_
                                                     : resolutionSettings.GetShadowDistance(saveData_.shadowCascadeEnabled);
  // Writes the asset picked by ApplyResolution and the active settings, so both hold the same
  // distance without a full resolution change.
  if (RenderSettings* asset = activeUrpAsset_.get()) asset->shadowDistance = distance;
  RenderSettings::Active().shadowDistance = distance;
}

// A value of 0 or less acts as no override, and the distance from the settings applies.
void SystemService::SetShadowDistanceOverride(float value) {
  shadowDistanceOverride_ = value;
  ApplyShadowDistance();
}

void SystemService::ClearShadowDistanceOverride() {
  shadowDistanceOverride_ = 0;
  ApplyShadowDistance();
}

}  // namespace Zorvane::HyperCasual
