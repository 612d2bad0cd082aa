// Entry of every unit-test program: the launcher's code allocates from the
// main private heap, so it is made before any test runs.
#include <gtest/gtest.h>

#include "runtime/heap.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!HeapStartup()) return 2;
  return RUN_ALL_TESTS();
}
