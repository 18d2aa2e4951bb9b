/*
 * Keeps a table of bones indexed by the number each bone carries, and averages the positions of
 * those present. Start fills the table from the authored fields, reports bad numbers, duplicates
 * and gaps, and then records the mean as the target centre. GetPart and GetCenter read the same
 * table, so before Start they give null and the origin.
 */
#include "game/ragdoll/RagdollMaster.h"

#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace game {

using engine::Vector3;

// Start looks names up by position in this table, so entry k must be the bone numbered k, and the
// table must hold as many entries as kPartCount.
std::span<const engine::EnumName> DescribeEnum(Part) {
  static constexpr engine::EnumName kNames[] = {
      {0, "Head"},        {1, "Body"},      {2, "Hip"},     {3, "LeftArm"},    {4, "LeftForearm"}, {5, "RightArm"},
      {6, "RightForearm"}, {7, "LeftUpLeg"}, {8, "LeftLeg"}, {9, "RightUpLeg"}, {10, "RightLeg"}};
  return kNames;
}

ZV_DEFINE_TYPE(RagdollMasterPart)
void RagdollMasterPart::Describe(engine::Fields<RagdollMasterPart>& f) {
  f.Field("part", &RagdollMasterPart::part)
      .Field("rigidbody", &RagdollMasterPart::rigidbody)
      .Field("joint", &RagdollMasterPart::joint);
}

ZV_DEFINE_TYPE(RagdollMaster)
void RagdollMaster::Describe(engine::Fields<RagdollMaster>& f) {
  f.Field("head", &RagdollMaster::head)
      .Field("body", &RagdollMaster::body)
      .Field("hip", &RagdollMaster::hip)
      .Field("leftArm", &RagdollMaster::leftArm)
      .Field("leftForearm", &RagdollMaster::leftForearm)
      .Field("rightArm", &RagdollMaster::rightArm)
      .Field("rightForearm", &RagdollMaster::rightForearm)
      .Field("leftUpLeg", &RagdollMaster::leftUpLeg)
      .Field("leftLeg", &RagdollMaster::leftLeg)
      .Field("rightUpLeg", &RagdollMaster::rightUpLeg)
      .Field("rightLeg", &RagdollMaster::rightLeg)
      .Field("leftArmPid", &RagdollMaster::leftArmPid)
      .Field("rightArmPid", &RagdollMaster::rightArmPid);
}

void RagdollMaster::Start() {
  const engine::Handle<RagdollMasterPart>* bones[kPartCount] = {&head,     &body,         &hip,       &leftArm,
                                                                &leftForearm, &rightArm, &rightForearm, &leftUpLeg,
                                                                &leftLeg,  &rightUpLeg,   &rightLeg};
  for (const auto* bone : bones) {
    if (!*bone) continue;
    // The slot comes from the number on the bone itself, not from the field that names it: a bone
    // marked 8 but placed in `head` fills slot 8, and slot 0 stays empty unless another bone
    // claims it.
    RagdollMasterPart* part = (*bone)->gameObject()->GetComponent<RagdollMasterPart>();
    if (!part) continue;
    const int index = static_cast<int>(part->part);
    // The number comes from authored data, so it is checked before it is used as an index.
    if (index < 0 || index >= kPartCount) {
      engine::Debug::LogError("the rig \"" + gameObject()->name() + "\": the bone \"" + part->gameObject()->name() +
                              "\" names bone number " + std::to_string(index) + ", which does not exist");
      continue;
    }
    // Checked before the overwrite, while the earlier bone's name can still be read for the
    // message. One bone placed in two fields also lands here.
    if (_parts[static_cast<std::size_t>(index)]) {
      engine::Debug::LogWarning("the rig \"" + gameObject()->name() + "\": the bones \"" +
                                _parts[static_cast<std::size_t>(index)]->gameObject()->name() + "\" and \"" +
                                part->gameObject()->name() + "\" are the same bone; the later one is kept");
    }
    _parts[static_cast<std::size_t>(index)] = part;
  }
  std::string missing;
  for (int k = 0; k < kPartCount; ++k) {
    if (_parts[static_cast<std::size_t>(k)]) continue;
    // `Part{}` only picks the right DescribeEnum overload; its value is not used.
    missing += (missing.empty() ? "" : ", ") + std::string(DescribeEnum(Part{})[static_cast<std::size_t>(k)].name);
  }
  if (!missing.empty()) {
    engine::Debug::LogError("the rig \"" + gameObject()->name() + "\" lacks the bones " + missing +
                            "; its centre is the mean of the others");
  }
  // Must follow the filling of the table, since GetCenter counts only registered bones.
  _targetCenter = GetCenter();
}

void RagdollMaster::Update() { TryBalanceByArm(GetCenter(), _targetCenter); }

RagdollMasterPart* RagdollMaster::GetPart(game::Part part) const {
  // A cast can give an enum a number outside the table, so the range is checked here too; an empty
  // slot also returns null.
  const int index = static_cast<int>(part);
  if (index < 0 || index >= kPartCount) return nullptr;
  return _parts[static_cast<std::size_t>(index)].get();
}

Vector3 RagdollMaster::GetCenter() const {
  Vector3 sum;
  int count = 0;
  for (const auto& part : _parts) {
    if (!part) continue;
    sum = sum + part->transform()->position();
    ++count;
  }
  // Divides by the bones found, not by kPartCount: with nine present the sum is divided by nine,
  // so gaps do not pull the centre toward the origin.
  return count > 0 ? sum / static_cast<float>(count) : Vector3();
}

void RagdollMaster::TryBalanceByArm(Vector3, Vector3) {}

}  // namespace game
