/*
 * Builds the rows of Bullet's sequential-impulse solver, orders them and iterates them into
 * velocity changes of the bodies. Setup runs Bullet's own first, with joint rows from
 * convertJoints, then caps the penetration push and interleaves rows that share no moving body.
 * When CanPack agrees, the iterations run on compact copies: Pack, IteratePacked until settled,
 * Unpack. Otherwise Bullet's loop runs and reaches Iterate through solveSingleIteration. Both
 * paths rest on the same row arithmetic and the row orders left by setup, so a change to Update
 * belongs in UpdatePacked as well.
 */
#include "engine/physics/detail/SolverSetup.h"

#include "engine/physics/detail/ConeTwistLimit.h"
#include "engine/physics/detail/Prefetch.h"

#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::physics_detail {

namespace {

#if defined(__SSE2__)

// Unaligned loads: Bullet keeps solver bodies in pools that need not be 16-byte aligned. The
// fourth lane is spare; sums use x, y and z only.
inline __m128 Load(const btVector3& v) { return _mm_loadu_ps(v.m_floats); }
inline void Store(btVector3& v, __m128 x) { _mm_storeu_ps(v.m_floats, x); }

// Adds x and y first, then z. Floating-point sums depend on their order, and the scalar branches
// add in this order too.
inline float Sum3(__m128 v) {
  const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(v, y), z));
}

// The row's velocity error: J·Δv over both bodies.
inline float RowVelocity(const btSolverBody& a, const btSolverBody& b, const btSolverConstraint& c) {
  __m128 v = _mm_mul_ps(Load(c.m_contactNormal1), Load(a.m_deltaLinearVelocity));
  v = _mm_add_ps(v, _mm_mul_ps(Load(c.m_relpos1CrossNormal), Load(a.m_deltaAngularVelocity)));
  v = _mm_add_ps(v, _mm_mul_ps(Load(c.m_contactNormal2), Load(b.m_deltaLinearVelocity)));
  v = _mm_add_ps(v, _mm_mul_ps(Load(c.m_relpos2CrossNormal), Load(b.m_deltaAngularVelocity)));
  return Sum3(v);
}

// Turns an impulse into velocity: with a normal along y, an inverse mass of 0.5, a linear factor
// of 1 and an impulse of 4, the body's y velocity change grows by 2. A factor of 0 on an axis
// keeps that axis from taking any. `angular` already holds the inverse inertia times the row's
// angular axis, so no mass term appears on that side.
inline void Apply(btSolverBody& body, const btVector3& normal, const btVector3& angular, float impulse) {
  if (!body.m_originalBody) return;  // static and fixed bodies never take velocity
  const __m128 j = _mm_set1_ps(impulse);
  const __m128 lin = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(Load(normal), Load(body.m_invMass)), j), Load(body.m_linearFactor));
  const __m128 ang = _mm_mul_ps(Load(angular), _mm_mul_ps(j, Load(body.m_angularFactor)));
  Store(body.m_deltaLinearVelocity, _mm_add_ps(Load(body.m_deltaLinearVelocity), lin));
  Store(body.m_deltaAngularVelocity, _mm_add_ps(Load(body.m_deltaAngularVelocity), ang));
}

#else

inline float RowVelocity(const btSolverBody& a, const btSolverBody& b, const btSolverConstraint& c) {
  return c.m_contactNormal1.dot(a.m_deltaLinearVelocity) + c.m_relpos1CrossNormal.dot(a.m_deltaAngularVelocity) +
         c.m_contactNormal2.dot(b.m_deltaLinearVelocity) + c.m_relpos2CrossNormal.dot(b.m_deltaAngularVelocity);
}

inline void Apply(btSolverBody& body, const btVector3& normal, const btVector3& angular, float impulse) {
  if (!body.m_originalBody) return;
  body.m_deltaLinearVelocity += normal * body.m_invMass * impulse * body.m_linearFactor;
  body.m_deltaAngularVelocity += angular * (impulse * body.m_angularFactor);
}

#endif

// One row update; returns the impulse change. Friction rows have both bounds, contacts only a lower one.
template <bool kUpperBound>
inline __attribute__((always_inline)) btScalar Update(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
  const btScalar applied = c.m_appliedImpulse;
  // The correction is added to the impulse gathered so far, and the sum is clamped, not the step.
  // With 2 applied, rhs 1, cfm 0, velocity 2 and jacDiagABInv 4, the sum is 2 + (1 - 8) = -5; a
  // lower limit of 0 makes it 0, and the bodies receive a delta of -2. An earlier push can thus be
  // taken back, but the total stays within its bounds.
  const btScalar sum = applied + (c.m_rhs - applied * c.m_cfm - RowVelocity(a, b, c) * c.m_jacDiagABInv);
  btScalar clamped = sum < c.m_lowerLimit ? c.m_lowerLimit : sum;
  if constexpr (kUpperBound) clamped = clamped > c.m_upperLimit ? c.m_upperLimit : clamped;
  // The stored total has to be the clamped one, so that it equals the impulse the bodies have
  // really received; the next iteration starts from it.
  c.m_appliedImpulse = clamped;
  const btScalar delta = clamped - applied;
  Apply(a, c.m_contactNormal1, c.m_angularComponentA, delta);
  Apply(b, c.m_contactNormal2, c.m_angularComponentB, delta);
  return delta;
}

}  // namespace

// Dividing by jacDiagABInv turns the impulse change back into a velocity error: a change of 0.2 at
// 0.5 gives 0.4. Callers therefore need a row whose jacDiagABInv is not zero.
btScalar SolveRow(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
  return Update<true>(a, b, c) / c.m_jacDiagABInv;
}

// As SolveRow, but m_upperLimit is not read, so the impulse may grow without an upper bound.
btScalar SolveRowLowerLimit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
  return Update<false>(a, b, c) / c.m_jacDiagABInv;
}

namespace {

// Only these built-in types have a solve of their own outside the rows, and only when switched on
// (hinges and cone-twists keep the switch private and off: they always hand Bullet rows).
bool SolvesOutsideRows(btTypedConstraint& c) {
  // The type tag is what makes each downcast valid, so a new case must name the class that carries
  // its tag.
  switch (c.getConstraintType()) {
    case POINT2POINT_CONSTRAINT_TYPE: return static_cast<btPoint2PointConstraint&>(c).m_useSolveConstraintObsolete;
    case D6_CONSTRAINT_TYPE: return static_cast<btGeneric6DofConstraint&>(c).m_useSolveConstraintObsolete;
    default: return false;
  }
}

}  // namespace

// Gives each row the first level after those of earlier rows on its moving bodies, then
// counting-sorts rows by level. For rows on moving bodies (0,1), (1,2), (3,4) the levels are 0, 1,
// 0, the starts become 0, 2, 3, and the order is 0, 2, 1. Two rows that share a moving body keep
// their relative order, since the later one gets a higher level. The solve thus gives what pool
// order would, while neighbouring rows wait less on each other's results.
void RowSolver::Interleave(const btConstraintArray& pool, btAlignedObjectArray<int>& order) {
  const int rows = pool.size();
  order.resizeNoInitialize(rows);
  if (rows == 0) return;
  m_rank.resizeNoInitialize(rows);
  const int bodies = m_moves.size();
  m_level.resizeNoInitialize(bodies);
  for (int i = 0; i < bodies; ++i) m_level[i] = 0;
  int ranks = 0;
  for (int i = 0; i < rows; ++i) {
    const btSolverConstraint& c = pool[i];
    const int a = c.m_solverBodyIdA, b = c.m_solverBodyIdB;
    // A body that never moves orders nothing: its velocity stays zero whoever pushes on it.
    const int level = btMax(m_moves[a] ? m_level[a] : 0, m_moves[b] ? m_level[b] : 0);
    if (m_moves[a]) m_level[a] = level + 1;
    if (m_moves[b]) m_level[b] = level + 1;
    m_rank[i] = level;
    ranks = btMax(ranks, level + 1);
  }
  // Level by level; within a level no two rows share a moving body.
  m_rankStart.resize(ranks + 1, 0);
  for (int r = 0; r <= ranks; ++r) m_rankStart[r] = 0;
  // Counts go one place up, so that the running sum below leaves the start of level r at
  // m_rankStart[r].
  for (int i = 0; i < rows; ++i) ++m_rankStart[m_rank[i] + 1];
  for (int r = 0; r < ranks; ++r) m_rankStart[r + 1] += m_rankStart[r];
  // Each start moves on as its level fills. Going through the rows in ascending order keeps pool
  // order inside a level.
  for (int i = 0; i < rows; ++i) order[m_rankStart[m_rank[i]]++] = i;
}

// Works in three passes: prepare each joint, count its rows, then fill them. Counting comes first
// so that the row pool is sized once, and the row pointers handed to the joints stay good while
// they write. Between getInfo1 and getInfo2 nothing here moves a body, which lets a joint keep
// what it worked out while counting.
void RowSolver::convertJoints(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) {
  // Joints are met once a step, so each arrives cold: while one is started, the whole of one a few
  // places on is fetched, for the passes below.
  constexpr int kAhead = 4;
  // One size serves every joint type. For a smaller joint the span runs past its end, which a
  // prefetch allows because it is a hint and does not fault.
  constexpr int kFetched = static_cast<int>(sizeof(ConeTwistLimit));
  const auto fetch = [](const void* at) { PrefetchBytes(at, kFetched); };
  for (int i = 0; i < btMin(kAhead, numConstraints); ++i) fetch(constraints[i]);
  for (int i = 0; i < numConstraints; ++i) {
    if (i + kAhead < numConstraints) fetch(constraints[i + kAhead]);
    constraints[i]->buildJacobian();
    constraints[i]->internalSetAppliedImpulse(0);
  }
  int totalRows = 0;
  m_tmpConstraintSizesPool.resizeNoInitialize(numConstraints);
  for (int i = 0; i < numConstraints; ++i) {
    btTypedConstraint::btConstraintInfo1& info1 = m_tmpConstraintSizesPool[i];
    // Cleared for disabled joints too, so that none goes on reporting the forces of an earlier
    // step.
    if (btJointFeedback* fb = constraints[i]->getJointFeedback()) {
      fb->m_appliedForceBodyA.setZero();
      fb->m_appliedTorqueBodyA.setZero();
      fb->m_appliedForceBodyB.setZero();
      fb->m_appliedTorqueBodyB.setZero();
    }
    if (constraints[i]->isEnabled()) {
      constraints[i]->getInfo1(&info1);
    } else {
      // A disabled joint counts zero rows, and the filling pass then skips it without creating
      // solver bodies on its behalf.
      info1.m_numConstraintRows = 0;
      info1.nub = 0;
    }
    totalRows += info1.m_numConstraintRows;
  }
  m_tmpSolverNonContactConstraintPool.resizeNoInitialize(totalRows);
  int row = 0;
  for (int i = 0; i < numConstraints; ++i) {
    const int rows = m_tmpConstraintSizesPool[i].m_numConstraintRows;
    if (rows) {
      btTypedConstraint& c = *constraints[i];
      // Both solver bodies are looked up before FillJointRows reads the pool. A lookup may append
      // an entry, and growth can move the entries, so a reference taken between the two calls
      // could dangle.
      const int a = getOrInitSolverBody(c.getRigidBodyA(), info.m_timeStep);
      const int b = getOrInitSolverBody(c.getRigidBodyB(), info.m_timeStep);
      FillJointRows(&m_tmpSolverNonContactConstraintPool[row], c, rows, a, b, info);
    }
    row += rows;
  }
}

namespace {

// Zeroes a row with plain stores: a string store of this size costs more to start than to run.
inline void ClearRow(btSolverConstraint& r) {
#if defined(__SSE2__)
  // The stores below go four floats at a time; a size that is not a multiple of 16 would have the
  // last one write past the row.
  static_assert(sizeof(btSolverConstraint) % 16 == 0);
  float* at = reinterpret_cast<float*>(&r);
  const __m128 zero = _mm_setzero_ps();
#pragma GCC unroll 16
  for (std::size_t i = 0; i < sizeof(btSolverConstraint) / sizeof(float); i += 4) _mm_storeu_ps(at + i, zero);
#else
  std::memset(static_cast<void*>(&r), 0, sizeof(btSolverConstraint));
#endif
}

// One body's side of a joint, read once for all its rows.
struct JointSide {
#if defined(__SSE2__)
  __m128 column[3];  // of the inverse inertia, so that I⁻¹·v sums each row's products in Bullet's order
  __m128 angularFactor, invMass, linearVelocity, angularVelocity;
#else
  btMatrix3x3 invInertia;
  btVector3 angularFactor;
  btScalar invMass;
  btVector3 linearVelocity, angularVelocity;
#endif

  // Expects the solver body's external impulses to be set already. They are added to a copy, so
  // the rigid body's own velocity is left as it is.
  JointSide(const btRigidBody& rb, const btSolverBody& solverBody) {
    // Velocities with this step's external impulses.
    btVector3 lin = rb.getLinearVelocity(), ang = rb.getAngularVelocity();
    if (solverBody.m_originalBody) {
      lin += solverBody.m_externalForceImpulse;
      ang += solverBody.m_externalTorqueImpulse;
    }
#if defined(__SSE2__)
    const btMatrix3x3& m = rb.getInvInertiaTensorWorld();
    // Stored by column so that Turn can scale whole columns by x, y and z. Lane i then holds
    // m[i][0]·x + m[i][1]·y + m[i][2]·z, summed in that order.
    for (int k = 0; k < 3; ++k) column[k] = _mm_setr_ps(m[0][k], m[1][k], m[2][k], 0);
    angularFactor = Load(rb.getAngularFactor());
    invMass = _mm_set1_ps(rb.getInvMass());
    linearVelocity = Load(lin);
    angularVelocity = Load(ang);
#else
    invInertia = rb.getInvInertiaTensorWorld();
    angularFactor = rb.getAngularFactor();
    invMass = rb.getInvMass();
    linearVelocity = lin;
    angularVelocity = ang;
#endif
  }

#if defined(__SSE2__)
  // Multiplies the inverse inertia by v, leaving the angular factor out: the row's diagonal needs
  // the plain product, while its angular component takes the factor afterwards.
  __m128 Turn(__m128 v) const {
    __m128 r = _mm_mul_ps(column[0], _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)));
    r = _mm_add_ps(r, _mm_mul_ps(column[1], _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))));
    return _mm_add_ps(r, _mm_mul_ps(column[2], _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2))));
  }
#endif
};

}  // namespace

// Has the joint write its axes, errors and limits straight into the rows, then derives from them
// what the iterations need. `rows` must point at numRows consecutive entries of the pool, and both
// body ids must already be in the body pool.
void RowSolver::FillJointRows(btSolverConstraint* rows, btTypedConstraint& c, int numRows, int idA, int idB,
                              const btContactSolverInfo& info) {
  // A joint without an override takes the solver's own count. The maximum is kept because CanPack
  // compares it with that count.
  const int iterations = c.getOverrideNumSolverIterations() > 0 ? c.getOverrideNumSolverIterations() : info.m_numIterations;
  m_maxOverrideNumSolverIterations = btMax(m_maxOverrideNumSolverIterations, iterations);
  for (int j = 0; j < numRows; ++j) {
    btSolverConstraint& r = rows[j];
    // Joints write just the entries they use. A purely angular one, such as SlerpDriveConstraint,
    // leaves the linear axes alone, and they must read as zero here.
    ClearRow(r);
    r.m_lowerLimit = -SIMD_INFINITY;
    r.m_upperLimit = SIMD_INFINITY;
    r.m_solverBodyIdA = idA;
    r.m_solverBodyIdB = idB;
    r.m_overrideNumSolverIterations = iterations;
  }
  btTypedConstraint::btConstraintInfo2 info2;
  info2.fps = 1 / info.m_timeStep;
  info2.erp = info.m_erp;
  info2.m_J1linearAxis = rows->m_contactNormal1;
  info2.m_J1angularAxis = rows->m_relpos1CrossNormal;
  info2.m_J2linearAxis = rows->m_contactNormal2;
  info2.m_J2angularAxis = rows->m_relpos2CrossNormal;
  // The step, in scalars, from a field of one row to the same field of the next. The joint gets
  // pointers into the first row and reaches row j by adding j * rowskip, so the rows have to lie
  // side by side.
  info2.rowskip = sizeof(btSolverConstraint) / sizeof(btScalar);
  static_assert(sizeof(btSolverConstraint) % sizeof(btScalar) == 0);
  info2.m_constraintError = &rows->m_rhs;
  rows->m_cfm = info.m_globalCfm;
  info2.m_damping = info.m_damping;
  info2.cfm = &rows->m_cfm;
  info2.m_lowerLimit = &rows->m_lowerLimit;
  info2.m_upperLimit = &rows->m_upperLimit;
  info2.m_numIterations = info.m_numIterations;
  // The joint may change info2 itself, not just the rows: SlerpDriveConstraint sets m_damping to
  // 1. The velocity term below must therefore read info2.m_damping and not info.m_damping.
  c.getInfo2(&info2);

  const JointSide a(c.getRigidBodyA(), m_tmpSolverBodyPool[idA]);
  const JointSide b(c.getRigidBodyB(), m_tmpSolverBodyPool[idB]);
  const btScalar breaking = c.getBreakingImpulseThreshold();
  for (int j = 0; j < numRows; ++j) {
    btSolverConstraint& r = rows[j];
    // Holds the row's bounds to the breaking threshold on both sides. With bounds of ±10 and a
    // threshold of 6 the row works within ±6; bounds already inside it stay as the joint set them.
    if (r.m_upperLimit >= breaking) r.m_upperLimit = breaking;
    if (r.m_lowerLimit <= -breaking) r.m_lowerLimit = -breaking;
    // Bullet's finishing step finds the joint through this field when it writes the applied
    // impulse back, although the name speaks of a contact.
    r.m_originalContactPoint = &c;
#if defined(__SSE2__)
    // I⁻¹·(r × n) serves both the angular component and the diagonal. Products and sums in
    // Bullet's order, so that the rows come out bit for bit as Bullet's.
    const __m128 n1 = Load(r.m_contactNormal1), r1 = Load(r.m_relpos1CrossNormal);
    const __m128 n2 = Load(r.m_contactNormal2), r2 = Load(r.m_relpos2CrossNormal);
    const __m128 turnA = a.Turn(r1), turnB = b.Turn(r2);
    Store(r.m_angularComponentA, _mm_mul_ps(turnA, a.angularFactor));
    Store(r.m_angularComponentB, _mm_mul_ps(turnB, b.angularFactor));
    const btScalar sum = Sum3(_mm_mul_ps(_mm_mul_ps(n1, a.invMass), n1)) + Sum3(_mm_mul_ps(turnA, r1)) +
                         Sum3(_mm_mul_ps(_mm_mul_ps(n2, b.invMass), n2)) + Sum3(_mm_mul_ps(turnB, r2));
    // The sum is how much velocity along the row a unit impulse yields, so its inverse turns a
    // velocity error into an impulse. When neither body can respond the sum is near zero; the
    // inverse is then set to 0, which also makes rhs 0 and leaves the row without effect instead
    // of dividing by zero.
    r.m_jacDiagABInv = btFabs(sum) > SIMD_EPSILON ? 1 / sum : 0;
    const btScalar relVel =
        (Sum3(_mm_mul_ps(n1, a.linearVelocity)) + Sum3(_mm_mul_ps(r1, a.angularVelocity))) +
        (Sum3(_mm_mul_ps(n2, b.linearVelocity)) + Sum3(_mm_mul_ps(r2, b.angularVelocity)));
#else
    const btVector3 turnA = a.invInertia * r.m_relpos1CrossNormal;
    const btVector3 turnB = b.invInertia * r.m_relpos2CrossNormal;
    r.m_angularComponentA = turnA * a.angularFactor;
    r.m_angularComponentB = turnB * b.angularFactor;
    const btScalar sum = (r.m_contactNormal1 * a.invMass).dot(r.m_contactNormal1) + turnA.dot(r.m_relpos1CrossNormal) +
                         (r.m_contactNormal2 * b.invMass).dot(r.m_contactNormal2) + turnB.dot(r.m_relpos2CrossNormal);
    r.m_jacDiagABInv = btFabs(sum) > SIMD_EPSILON ? 1 / sum : 0;
    const btScalar relVel =
        (r.m_contactNormal1.dot(a.linearVelocity) + r.m_relpos1CrossNormal.dot(a.angularVelocity)) +
        (r.m_contactNormal2.dot(b.linearVelocity) + r.m_relpos2CrossNormal.dot(b.angularVelocity));
#endif
    // Positional error (left in rhs by the joint) and velocity error, both as impulses.
    r.m_rhs = r.m_rhs * r.m_jacDiagABInv + (-relVel * info2.m_damping) * r.m_jacDiagABInv;
    r.m_appliedImpulse = 0;
  }
}

// Bullet's setup must come first: it fills the pools, and the cap and the orders below are worked
// out from them.
btScalar RowSolver::solveGroupCacheFriendlySetup(btCollisionObject** bodyObjects, int numBodies,
                                                 btPersistentManifold** manifolds, int numManifolds,
                                                 btTypedConstraint** constraints, int numConstraints,
                                                 const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
  // A batch's bodies and manifolds are first met here, cold, one after another; asked for all at
  // once, their lines arrive side by side.
  const auto fetch = PrefetchBytes;
  for (int i = 0; i < numBodies; ++i) fetch(bodyObjects[i], static_cast<int>(sizeof(btRigidBody)));
  for (int i = 0; i < numManifolds; ++i) fetch(manifolds[i], static_cast<int>(sizeof(btPersistentManifold)));
  const btScalar result = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
      bodyObjects, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
  // Bodies that start inside each other (a crowd spawned on one spot) are
  // pushed apart at a bounded speed rather than thrown across the level. The
  // split-impulse push moves positions only; its speed is rhs / jacDiagABInv.
  for (int i = 0; i < m_tmpSolverContactConstraintPool.size(); ++i) {
    btSolverConstraint& c = m_tmpSolverContactConstraintPool[i];
    // The cap is a speed, so it is turned into an impulse for this row before comparing: at a
    // jacDiagABInv of 0.5, rhs may reach half the number of kMaxDepenetrationSpeed. Smaller pushes
    // are left as Bullet made them.
    const btScalar most = kMaxDepenetrationSpeed * c.m_jacDiagABInv;
    if (c.m_rhsPenetration > most) c.m_rhsPenetration = most;
  }
  if (info.m_solverMode & SOLVER_RANDMIZE_ORDER) return result;  // Bullet shuffles these orders itself
  if (!m_interleave) return result;
  const int bodies = m_tmpSolverBodyPool.size();
  m_moves.resizeNoInitialize(bodies);
  for (int i = 0; i < bodies; ++i) {
    const btRigidBody* rb = m_tmpSolverBodyPool[i].m_originalBody;
    // Follows the rigid body's flags: static and kinematic bodies count as unmoving, as does a
    // solver body with no rigid body behind it. A ground touched by many contacts would otherwise
    // chain all its rows into one long sequence of levels.
    m_moves[i] = rb && !rb->isStaticOrKinematicObject();
  }
  // Each pool is ordered by itself, so joints still come before contacts and contacts before
  // friction. Just the order arrays change; m_frictionIndex names a row of the contact pool and
  // stays right.
  Interleave(m_tmpSolverNonContactConstraintPool, m_orderNonContactConstraintPool);
  Interleave(m_tmpSolverContactConstraintPool, m_orderTmpConstraintPool);
  Interleave(m_tmpSolverContactFrictionConstraintPool, m_orderFrictionConstraintPool);
  return result;
}

// Serves the steps that are not packed, called once per iteration from Bullet's loop. An empty
// body pool goes to Bullet as well, since Iterate takes the address of the first body.
btScalar RowSolver::solveSingleIteration(int iteration, btCollisionObject** bodyObjects, int numBodies,
                                         btPersistentManifold** manifolds, int numManifolds,
                                         btTypedConstraint** constraints, int numConstraints,
                                         const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
  // Shuffled or interleaved orders are left to Bullet; the scenes here use neither.
  if ((info.m_solverMode & (SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS)) ||
      m_tmpSolverBodyPool.size() == 0) {
    return btSequentialImpulseConstraintSolver::solveSingleIteration(
        iteration, bodyObjects, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
  }
  // Bullet stops iterating once the largest squared residual is at most the threshold. At a threshold
  // of zero only whether every row stood still matters, and the impulse change alone tells that.
  return info.m_leastSquaresResidualThreshold > 0 ? Iterate<true>(iteration, constraints, numConstraints, info)
                                                  : Iterate<false>(iteration, constraints, numConstraints, info);
}

// One pass over every row. The row update is inlined into each loop, and the residual kept in a
// register, so that a row costs its arithmetic and nothing else.
template <bool kExact>
btScalar RowSolver::Iterate(int iteration, btTypedConstraint** constraints, int numConstraints,
                            const btContactSolverInfo& info) {
  btScalar residual = 0;
  btSolverBody* const bodies = &m_tmpSolverBodyPool[0];
  const auto track = [&residual](btScalar r, const btSolverConstraint& c) __attribute__((always_inline)) {
    // Without kExact the raw impulse change is tracked. It is zero when the row stood still, which
    // is all a zero threshold asks, and the division is saved.
    if constexpr (kExact) r /= c.m_jacDiagABInv;
    residual = btMax(residual, r * r);
  };
  const int joints = m_tmpSolverNonContactConstraintPool.size();
  const btSolverConstraint* const jointRows = joints ? &m_tmpSolverNonContactConstraintPool[0] : nullptr;
  const int* const jointOrder = joints ? &m_orderNonContactConstraintPool[0] : nullptr;
  for (int j = 0; j < joints; ++j) {
    const btSolverConstraint& c = jointRows[jointOrder[j]];
    // A joint can ask for more or fewer iterations than the contacts get. With 10 for the solver,
    // a joint set to 4 stops after iteration 3, and one set to 20 goes on alone through iterations
    // 10 to 19.
    if (iteration < c.m_overrideNumSolverIterations) {
      track(Update<true>(bodies[c.m_solverBodyIdA], bodies[c.m_solverBodyIdB], c), c);
    }
  }
  // Past the solver's own count just the joint rows above still run.
  if (iteration >= info.m_numIterations) return residual;
  for (int j = 0; j < numConstraints; ++j) {
    btTypedConstraint& c = *constraints[j];
    if (!c.isEnabled() || !SolvesOutsideRows(c)) continue;
    btSolverBody& a = m_tmpSolverBodyPool[getOrInitSolverBody(c.getRigidBodyA(), info.m_timeStep)];
    btSolverBody& b = m_tmpSolverBodyPool[getOrInitSolverBody(c.getRigidBodyB(), info.m_timeStep)];
    c.solveConstraintObsolete(a, b, info.m_timeStep);
  }
  const int contacts = m_tmpSolverContactConstraintPool.size();
  for (int j = 0; j < contacts; ++j) {
    // Contacts can push but have no upper bound. The impulse stored here is read by the friction
    // loops below, so the contacts have to be solved first.
    const btSolverConstraint& c = m_tmpSolverContactConstraintPool[m_orderTmpConstraintPool[j]];
    track(Update<false>(bodies[c.m_solverBodyIdA], bodies[c.m_solverBodyIdB], c), c);
  }
  // Friction is bounded by the normal impulse of its contact in this iteration.
  const int frictions = m_tmpSolverContactFrictionConstraintPool.size();
  for (int j = 0; j < frictions; ++j) {
    btSolverConstraint& c = m_tmpSolverContactFrictionConstraintPool[m_orderFrictionConstraintPool[j]];
    const btScalar normal = m_tmpSolverContactConstraintPool[c.m_frictionIndex].m_appliedImpulse;
    if (!(normal > 0)) continue;
    // A friction coefficient of 0.5 under a normal impulse of 4 gives bounds of ±2. They are set
    // anew in each iteration because the normal impulse keeps changing.
    c.m_lowerLimit = -(c.m_friction * normal);
    c.m_upperLimit = c.m_friction * normal;
    track(Update<true>(bodies[c.m_solverBodyIdA], bodies[c.m_solverBodyIdB], c), c);
  }
  const int rolling = m_tmpSolverContactRollingFrictionConstraintPool.size();
  for (int j = 0; j < rolling; ++j) {
    btSolverConstraint& c = m_tmpSolverContactRollingFrictionConstraintPool[j];
    const btScalar normal = m_tmpSolverContactConstraintPool[c.m_frictionIndex].m_appliedImpulse;
    if (!(normal > 0)) continue;
    // The bound grows with the normal impulse only up to m_friction itself: at m_friction 0.1, a
    // normal impulse of 0.5 gives 0.05, while 3 gives 0.1. These rows are taken in pool order, as
    // setup does not interleave them.
    const btScalar bound = btMin(c.m_friction * normal, c.m_friction);
    c.m_lowerLimit = -bound;
    c.m_upperLimit = bound;
    track(Update<true>(bodies[c.m_solverBodyIdA], bodies[c.m_solverBodyIdB], c), c);
  }
  return residual;
}

// Tells whether the packed loop can stand in for Bullet's. It has no rolling friction rows, no
// shuffled or mixed orders, and no calls to a joint's own solve, which would work on the
// velocities in Bullet's body pool while the current ones are in the packed bodies.
bool RowSolver::CanPack(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) const {
  if (!m_packRows || (info.m_solverMode & (SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS)) ||
      m_tmpSolverBodyPool.size() == 0 || m_tmpSolverContactRollingFrictionConstraintPool.size() > 0) {
    return false;
  }
  // Every row takes every iteration: no joint asks for fewer than the most any asks for.
  const int iterations = btMax(m_maxOverrideNumSolverIterations, info.m_numIterations);
  // The packed loop does not check iterations row by row. With 10 for the solver, a joint asking
  // for 20 is refused here and one asking for 4 in the loop below.
  if (iterations != info.m_numIterations) return false;
  for (int i = 0; i < m_tmpSolverNonContactConstraintPool.size(); ++i) {
    if (m_tmpSolverNonContactConstraintPool[i].m_overrideNumSolverIterations < iterations) return false;
  }
  for (int i = 0; i < numConstraints; ++i) {
    if (constraints[i]->isEnabled() && SolvesOutsideRows(*constraints[i])) return false;
  }
  return true;
}

namespace {

// x, y and z of v, and w in the fourth lane; `to` is 16-byte aligned.
#if defined(__SSE2__)
inline void Put(btScalar* to, __m128 xyz, btScalar w) {
  // Whatever the spare lane of a btVector3 holds is masked off first; or-ing w into leftover bits
  // would corrupt it.
  xyz = _mm_and_ps(xyz, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
  _mm_store_ps(to, _mm_or_ps(xyz, _mm_setr_ps(0, 0, 0, w)));
}
inline void Put(btScalar* to, const btVector3& v, btScalar w) { Put(to, Load(v), w); }
#else
inline void Put(btScalar* to, const btVector3& v, btScalar w) {
  to[0] = v.x();
  to[1] = v.y();
  to[2] = v.z();
  to[3] = w;
}
#endif

}  // namespace

// Copies bodies and rows into compact arrays in the order they will be solved, so the loop walks
// memory straight through. Rows lie as joints, contacts, friction, and both IteratePacked and
// Unpack rely on that layout. The fourth lanes carry the row's scalars: rhs in linA, cfm in angA,
// jacDiagABInv in linB and the applied impulse in angB.
void RowSolver::Pack() {
  constexpr int kBody = static_cast<int>(sizeof(PackedBody));
  const int bodies = m_tmpSolverBodyPool.size();
  m_packedBodies.resizeNoInitialize(bodies);
  m_slotOf.resizeNoInitialize(bodies);
  const auto clear = [](PackedBody& b) {
    for (int k = 0; k < 4; ++k) b.lin[k] = b.ang[k] = b.invMass[k] = 0;
  };
  for (int i = 0; i < bodies; ++i) {
    const btSolverBody& from = m_tmpSolverBodyPool[i];
    PackedBody& to = m_packedBodies[i];
    if (!from.m_originalBody) {
      clear(to);  // never read: its rows point at still bodies
      m_slotOf[i] = -1;
      continue;
    }
    // A byte offset rather than an index, so that the row update adds it to the base address
    // without a multiplication.
    m_slotOf[i] = i * kBody;
    Put(to.lin, from.m_deltaLinearVelocity, 0);
    Put(to.ang, from.m_deltaAngularVelocity, 0);
    // Bullet's inverse mass already holds the linear factor once; the row update applies it again.
#if defined(__SSE2__)
    Put(to.invMass, _mm_mul_ps(Load(from.m_invMass), Load(from.m_linearFactor)), 0);
#else
    Put(to.invMass, from.m_invMass * from.m_linearFactor, 0);
#endif
  }
  // Still bodies: one beside each body, for its rows' sides that never move (rows on the same body
  // keep their order anyway), and one for rows on no moving body.
  m_packedBodies.resizeNoInitialize(2 * bodies + 1);
  // With 3 bodies the array holds 7: slots 0 to 2 for the bodies, 3 to 5 for the still ones beside
  // them, 6 for rows where nothing moves. A single shared still body would be written by every
  // such row, making unrelated rows wait on one another. All start at zero and stay there.
  for (int i = bodies; i <= 2 * bodies; ++i) clear(m_packedBodies[i]);
  const auto still = [&](int moving) { return (moving >= 0 ? bodies + moving : 2 * bodies) * kBody; };
  const auto pack = [&](const btSolverConstraint& c, PackedRow& r) __attribute__((always_inline)) {
    Put(r.linA, c.m_contactNormal1, c.m_rhs);
    Put(r.angA, c.m_relpos1CrossNormal, c.m_cfm);
    Put(r.linB, c.m_contactNormal2, c.m_jacDiagABInv);
    Put(r.angB, c.m_relpos2CrossNormal, c.m_appliedImpulse);
    int atA = m_slotOf[c.m_solverBodyIdA], atB = m_slotOf[c.m_solverBodyIdB];
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const auto turn = [&](const btVector3& component, int body, int at) {
      // The angular factor is multiplied in once here, where Apply does it at each update. A side
      // that does not move gets zero, so its still body takes no spin.
      return at >= 0 ? _mm_mul_ps(Load(component), Load(m_tmpSolverBodyPool[body].m_angularFactor)) : zero;
    };
#else
    const auto turn = [&](const btVector3& component, int body, int at) {
      return at >= 0 ? component * m_tmpSolverBodyPool[body].m_angularFactor : btVector3(0, 0, 0);
    };
#endif
    Put(r.turnA, turn(c.m_angularComponentA, c.m_solverBodyIdA, atA), 0);
    Put(r.turnB, turn(c.m_angularComponentB, c.m_solverBodyIdB, atB), 0);
    r.lower = c.m_lowerLimit;
    r.upper = c.m_upperLimit;
    if (atA < 0 || atB < 0) {
      // Taken from the side that moves: if body 1 of 3 moves and the other side does not, the
      // still side points at slot 3 + 1 = 4.
      const int at = still(atA >= 0 ? c.m_solverBodyIdA : atB >= 0 ? c.m_solverBodyIdB : -1);
      if (atA < 0) atA = at;
      if (atB < 0) atB = at;
    }
    r.atA = atA;
    r.atB = atB;
  };
  const int joints = m_tmpSolverNonContactConstraintPool.size();
  const int contacts = m_tmpSolverContactConstraintPool.size();
  const int frictions = m_tmpSolverContactFrictionConstraintPool.size();
  m_packed.resizeNoInitialize(joints + contacts + frictions);
  PackedRow* to = joints + contacts + frictions ? &m_packed[0] : nullptr;
  for (int j = 0; j < joints; ++j) pack(m_tmpSolverNonContactConstraintPool[m_orderNonContactConstraintPool[j]], *to++);
  m_placeOfContact.resizeNoInitialize(contacts);
  for (int j = 0; j < contacts; ++j) {
    const int row = m_orderTmpConstraintPool[j];
    // The inverse of the contact order. With an order of 0, 2, 1, pool row 2 is solved at place 1,
    // and friction rows naming contact 2 must look there. It has to be complete before the
    // friction rows are packed.
    m_placeOfContact[row] = j;
    pack(m_tmpSolverContactConstraintPool[row], *to++);
  }
  for (int j = 0; j < frictions; ++j) {
    const btSolverConstraint& c = m_tmpSolverContactFrictionConstraintPool[m_orderFrictionConstraintPool[j]];
    pack(c, *to);
    // For friction rows `lower` carries the coefficient and not a bound; the loop derives both
    // bounds from it and does not read `upper`.
    to->lower = c.m_friction;
    to->contact = m_placeOfContact[c.m_frictionIndex];
    ++to;
  }
}

// Brings back the two things the packed loop changes, velocities and applied impulses, for
// Bullet's finishing step. It walks the rows in the order Pack wrote them, so the order arrays
// must not change in between.
void RowSolver::Unpack() {
  for (int i = 0; i < m_tmpSolverBodyPool.size(); ++i) {
    btSolverBody& to = m_tmpSolverBodyPool[i];
    // Pack left these bodies cleared and without a slot of their own, so there is nothing to copy.
    if (!to.m_originalBody) continue;
    const PackedBody& from = m_packedBodies[i];
    to.m_deltaLinearVelocity.setValue(from.lin[0], from.lin[1], from.lin[2]);
    to.m_deltaAngularVelocity.setValue(from.ang[0], from.ang[1], from.ang[2]);
  }
  const PackedRow* from = m_packed.size() ? &m_packed[0] : nullptr;
  const int joints = m_tmpSolverNonContactConstraintPool.size();
  for (int j = 0; j < joints; ++j) {
    m_tmpSolverNonContactConstraintPool[m_orderNonContactConstraintPool[j]].m_appliedImpulse = (from++)->angB[3];
  }
  const int contacts = m_tmpSolverContactConstraintPool.size();
  for (int j = 0; j < contacts; ++j) m_tmpSolverContactConstraintPool[m_orderTmpConstraintPool[j]].m_appliedImpulse = (from++)->angB[3];
  const int frictions = m_tmpSolverContactFrictionConstraintPool.size();
  for (int j = 0; j < frictions; ++j) {
    btSolverConstraint& c = m_tmpSolverContactFrictionConstraintPool[m_orderFrictionConstraintPool[j]];
    c.m_appliedImpulse = (from++)->angB[3];
  }
}

namespace {

#if defined(__SSE2__)
inline __m128 Load4(const btScalar* p) { return _mm_load_ps(p); }
inline void Store4(btScalar* p, __m128 v) { _mm_store_ps(p, v); }
#endif

// One packed row update: the same arithmetic, in the same order, as Update above.
template <bool kUpperBound>
inline __attribute__((always_inline)) btScalar UpdatePacked(PackedRow& r, char* bodies, btScalar lower,
                                                            btScalar upper) {
  // The offsets are in bytes, hence the char pointer. A side that does not move refers to a still
  // body, which spares the update the test for m_originalBody that Apply makes.
  PackedBody& a = *reinterpret_cast<PackedBody*>(bodies + r.atA);
  PackedBody& b = *reinterpret_cast<PackedBody*>(bodies + r.atB);
#if defined(__SSE2__)
  const __m128 linA = Load4(r.linA), angA = Load4(r.angA), linB = Load4(r.linB), angB = Load4(r.angB);
  __m128 v = _mm_mul_ps(linA, Load4(a.lin));
  v = _mm_add_ps(v, _mm_mul_ps(angA, Load4(a.ang)));
  v = _mm_add_ps(v, _mm_mul_ps(linB, Load4(b.lin)));
  v = _mm_add_ps(v, _mm_mul_ps(angB, Load4(b.ang)));
  // The fourth lanes of these products hold scalars that are no part of the velocity; Sum3 leaves
  // them out.
  const btScalar velocity = Sum3(v);
#else
  btScalar velocity = 0;
  {
    btScalar s[4];
    for (int k = 0; k < 3; ++k) {
      s[k] = r.linA[k] * a.lin[k] + r.angA[k] * a.ang[k] + r.linB[k] * b.lin[k] + r.angB[k] * b.ang[k];
    }
    velocity = (s[0] + s[1]) + s[2];
  }
#endif
  const btScalar applied = r.angB[3];
  // The same sum as in Update, with rhs, cfm and jacDiagABInv read from the fourth lanes.
  const btScalar sum = applied + (r.linA[3] - applied * r.angA[3] - velocity * r.linB[3]);
  btScalar clamped = sum < lower ? lower : sum;
  if constexpr (kUpperBound) clamped = clamped > upper ? upper : clamped;
  r.angB[3] = clamped;
  const btScalar delta = clamped - applied;
#if defined(__SSE2__)
  // Still sides take exact zeros, which leave them zero.
  const __m128 j = _mm_set1_ps(delta);
  // The zero in invMass's fourth lane keeps the rhs stored in linA[3] from entering the body's
  // spare lane.
  Store4(a.lin, _mm_add_ps(Load4(a.lin), _mm_mul_ps(_mm_mul_ps(linA, Load4(a.invMass)), j)));
  Store4(a.ang, _mm_add_ps(Load4(a.ang), _mm_mul_ps(Load4(r.turnA), j)));
  Store4(b.lin, _mm_add_ps(Load4(b.lin), _mm_mul_ps(_mm_mul_ps(linB, Load4(b.invMass)), j)));
  Store4(b.ang, _mm_add_ps(Load4(b.ang), _mm_mul_ps(Load4(r.turnB), j)));
#else
  for (int k = 0; k < 3; ++k) {
    a.lin[k] += r.linA[k] * a.invMass[k] * delta;
    a.ang[k] += r.turnA[k] * delta;
    b.lin[k] += r.linB[k] * b.invMass[k] * delta;
    b.ang[k] += r.turnB[k] * delta;
  }
#endif
  return delta;
}

}  // namespace

// One pass over the packed rows, with the same sequence and the same residual as Iterate. It
// relies on CanPack for what it leaves out: iteration checks, rolling friction and joints that
// solve outside their rows.
template <bool kExact>
btScalar RowSolver::IteratePacked() {
  btScalar residual = 0;
  const auto track = [&residual](btScalar r, const PackedRow& c) __attribute__((always_inline)) {
    if constexpr (kExact) r /= c.linB[3];
    residual = btMax(residual, r * r);
  };
  char* const bodies = reinterpret_cast<char*>(&m_packedBodies[0]);
  PackedRow* const rows = m_packed.size() ? &m_packed[0] : nullptr;
  const int joints = m_tmpSolverNonContactConstraintPool.size();
  const int contacts = m_tmpSolverContactConstraintPool.size();
  const int frictions = m_tmpSolverContactFrictionConstraintPool.size();
  for (int j = 0; j < joints; ++j) {
    PackedRow& c = rows[j];
    track(UpdatePacked<true>(c, bodies, c.lower, c.upper), c);
  }
  PackedRow* const contactRows = rows + joints;
  for (int j = 0; j < contacts; ++j) {
    PackedRow& c = contactRows[j];
    // The 0 is a filler: with kUpperBound false the upper bound is not looked at.
    track(UpdatePacked<false>(c, bodies, c.lower, 0), c);
  }
  // Friction is bounded by the normal impulse of its contact in this iteration.
  PackedRow* const frictionRows = contactRows + contacts;
  for (int j = 0; j < frictions; ++j) {
    PackedRow& c = frictionRows[j];
    // Reads the total that the contact loop above has just stored, not the one from the iteration
    // before. `contact` counts from the first contact row.
    const btScalar normal = contactRows[c.contact].angB[3];
    if (!(normal > 0)) continue;
    track(UpdatePacked<true>(c, bodies, -(c.lower * normal), c.lower * normal), c);
  }
  return residual;
}

btScalar RowSolver::solveGroupCacheFriendlyIterations(btCollisionObject** bodyObjects, int numBodies,
                                                      btPersistentManifold** manifolds, int numManifolds,
                                                      btTypedConstraint** constraints, int numConstraints,
                                                      const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
  if (!CanPack(constraints, numConstraints, info)) {
    return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyIterations(
        bodyObjects, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
  }
  // The split-impulse pass works on Bullet's own pools, so it stays outside the stretch between
  // Pack and Unpack, where the current velocities and impulses live in the packed copies.
  solveGroupCacheFriendlySplitImpulseIterations(bodyObjects, numBodies, manifolds, numManifolds, constraints,
                                                numConstraints, info, debugDrawer);
  Pack();
  // As Bullet: stop once the largest squared residual is at most the threshold, or at the last iteration.
  const int iterations = info.m_numIterations;
  const bool exact = info.m_leastSquaresResidualThreshold > 0;
  for (int iteration = 0; iteration < iterations; ++iteration) {
    m_leastSquaresResidual = exact ? IteratePacked<true>() : IteratePacked<false>();
    // At a threshold of zero the loop ends early once no row changed its impulse. At 0.01, a
    // largest velocity error of 0.1 is the limit, because the residual is squared.
    if (m_leastSquaresResidual <= info.m_leastSquaresResidualThreshold) break;
  }
  // Needed on both ways out of the loop, since Bullet's finishing step reads the pools.
  Unpack();
  return 0;
}

// Clearing the flag also opens the paths above: while it is set, setup returns before
// interleaving, CanPack refuses, and solveSingleIteration hands over to Bullet.
void ConfigureSolver(btDiscreteDynamicsWorld& world) {
  // Same inputs, same steps: no randomised solver order.
  world.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
}

}  // namespace engine::physics_detail
