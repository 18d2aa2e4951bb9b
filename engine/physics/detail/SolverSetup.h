#pragma once
// The Bullet solver settings every physics scene uses. The benchmark's raw
// twin takes them too, so that both sides solve the same way.
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

namespace engine::physics_detail {

// One projected Gauss-Seidel update of a solver row, the same update as
// Bullet's scalar row solvers, written for SSE where the platform has it (the
// packaged Bullet is built without its own SIMD rows). The return value is
// the row's residual, as Bullet expects it.
btScalar SolveRow(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);
btScalar SolveRowLowerLimit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);

// What one iteration reads of a row, in 112 bytes instead of Bullet's 144, in solving order. The
// fourth lanes of the Jacobians carry scalars: the packed bodies' fourth lanes are zero, so they
// never reach a sum.
struct alignas(16) PackedRow {
  btScalar linA[4];   // J1 linear; rhs
  btScalar angA[4];   // J1 angular; cfm
  btScalar linB[4];   // J2 linear; 1 / diagonal
  btScalar angB[4];   // J2 angular; impulse so far
  btScalar turnA[4];  // the angular component times the body's angular factor; 0
  btScalar turnB[4];
  btScalar lower;  // friction rows: the coefficient
  union {
    btScalar upper;
    int contact;  // friction rows: the place of their contact among the packed rows
  };
  int atA, atB;  // byte offsets of the packed bodies
};
// A solver body's velocity change and its inverse mass times its linear factor. Sides of rows that
// never move point at still ones: zero velocity, inverse mass and turn, so what a row adds to them
// is zero. Each group has its own, so that rows of different groups never wait on one body.
struct alignas(16) PackedBody {
  btScalar lin[4], ang[4], invMass[4];
};

// Bullet's sequential-impulse solver with one iteration of its own: the same
// rows (joints, contacts, then friction bounded by each contact's impulse),
// solved by the rows above, and the per-constraint "obsolete" solve only for
// the constraint types that can use it.
//
// Rows that share no moving body do not affect each other, so only the order
// of rows on a common body matters. Each row is given a level, one past the
// levels of the earlier rows on its bodies, and rows are solved level by
// level (in their order within a level): no two rows of a level share a body,
// so consecutive rows rarely wait on each other and the processor can overlap
// them. Results match solving in Bullet's order, bit for bit.
class RowSolver : public btSequentialImpulseConstraintSolver {
 public:
  // m/s: the fastest that overlapping bodies are pushed out of each other.
  static constexpr btScalar kMaxDepenetrationSpeed = 5;
  // Without levels, rows keep Bullet's order; without packing, the iterations run over Bullet's
  // rows (both for comparison).
  explicit RowSolver(bool interleave = true, bool packed = true) : m_interleave(interleave), m_packRows(packed) {}

 protected:
  btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                        int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                        const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;
  // Bullet's joint rows, with each row's finishing set-up (angular components, diagonal, right-hand
  // side) done from the bodies' inertia read once per joint rather than per product.
  void convertJoints(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) override;
  btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                btPersistentManifold** manifolds, int numManifolds, btTypedConstraint** constraints,
                                int numConstraints, const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;
  // The iterations run over packed copies of the rows and of the bodies' velocity changes (see
  // PackedRow), written back once at the end; set-ups the packed rows do not cover iterate as above.
  btScalar solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                             int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                             const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;

 private:
  // Level-by-level order of one pool, written into `order`.
  void Interleave(const btConstraintArray& pool, btAlignedObjectArray<int>& order);
  void FillJointRows(btSolverConstraint* rows, btTypedConstraint& c, int numRows, int idA, int idB,
                     const btContactSolverInfo& info);
  template <bool kExact>
  btScalar Iterate(int iteration, btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info);

  bool CanPack(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) const;
  void Pack();
  void Unpack();
  template <bool kExact>
  btScalar IteratePacked();

  bool m_interleave;
  bool m_packRows;
  btAlignedObjectArray<char> m_moves;    // per solver body: whether rows on it must keep their order
  btAlignedObjectArray<int> m_level;     // per solver body: one past the level of its latest row
  btAlignedObjectArray<int> m_rank;      // per row: its level
  btAlignedObjectArray<int> m_rankStart; // per level: first slot in the order
  btAlignedObjectArray<PackedRow> m_packed;   // joints, contacts, frictions, each in solving order
  // Solver body i at i, a still one beside each at bodies + i, and one for rows on no moving body.
  btAlignedObjectArray<PackedBody> m_packedBodies;
  btAlignedObjectArray<int> m_slotOf;   // per solver body: its packed body's byte offset, -1 for still
  btAlignedObjectArray<int> m_placeOfContact;  // per contact pool row: its place among the packed contacts
};

// Solver modes on a freshly made world.
void ConfigureSolver(btDiscreteDynamicsWorld& world);

}  // namespace engine::physics_detail
