#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/BlockAllocator.h"

using engine::AllocatedInBlocks;

namespace {

struct Cell : AllocatedInBlocks<Cell> {
  virtual ~Cell() = default;
  std::uint64_t payload[5] = {1, 2, 3, 4, 5};
};
struct Bigger : Cell {
  std::uint64_t more[9] = {};
};

std::uintptr_t At(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Objects made one after another sit one after another, a cell apart; a freed cell is handed out
// next; a derived type too big for a cell comes from the heap and goes back there through the base.
TEST(BlockAllocatorTest, MadeInOrderLieInOrderAndFreedCellsComeBackFirst) {
  if (!Cell::kInBlocks) GTEST_SKIP() << "the address sanitizer's heap is used instead";
  // Start on a fresh block, so that the run below is not split by an earlier test's cells.
  std::vector<std::unique_ptr<Cell>> filler;
  for (int i = 0; i < 300; ++i) filler.push_back(std::make_unique<Cell>());
  std::vector<std::unique_ptr<Cell>> made;
  for (int i = 0; i < 8; ++i) made.push_back(std::make_unique<Cell>());
  const std::uintptr_t stride = At(made[1].get()) - At(made[0].get());
  EXPECT_GE(stride, sizeof(Cell));
  EXPECT_LT(stride, sizeof(Cell) + alignof(std::max_align_t));
  int inOrder = 0;
  for (std::size_t i = 1; i < made.size(); ++i) inOrder += At(made[i].get()) - At(made[i - 1].get()) == stride;
  EXPECT_GE(inOrder, 6);  // at most one block boundary in a run of eight

  const Cell* freed = made[3].get();
  made[3].reset();
  auto again = std::make_unique<Cell>();
  EXPECT_EQ(again.get(), freed);
  EXPECT_EQ(again->payload[4], 5u);

  std::unique_ptr<Cell> big = std::make_unique<Bigger>();
  const std::uintptr_t bigAt = At(big.get());
  big.reset();  // through the base: back to the heap, not onto the cells' free list
  auto after = std::make_unique<Cell>();
  EXPECT_NE(At(after.get()), bigAt);
  EXPECT_EQ(At(after.get()), At(made[7].get()) + stride);
}

}  // namespace
