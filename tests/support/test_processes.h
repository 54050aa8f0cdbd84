// The processes a test starts, as the tests' main (support/test_main.cpp)
// holds a test to them: every process a test starts runs under the test's
// mark, and a test that leaves one of them running fails, naming it.
//
// A program that ends by itself a moment after what the test waited for (a
// child started without a wait, reaped in the background) is waited for:
//
//   EXPECT_TRUE(testutil::WaitForTheTestsProcesses(10000));
//
// A process that must live on after its test (a server a later test of the
// program uses, a child role's program that the test starting the role goes
// on to check) is started inside an OutlivesTheTest:
//
//   {
//     testutil::OutlivesTheTest outlives("the suite's X server");
//     server = StartServer();
//   }
//
// What this process starts while the object lives (and what that starts in
// turn) runs under the program's own mark instead of the test's; a copy of
// the test program forked without running another program, which carries no
// mark, is known by its pid. It is not the test's to end, and it ends at the
// latest with the test program, which kills it once the tests are done and
// names it on the output with `why`. Nothing started outside the object's
// life is excused. The mark is this process's environment: make the object
// on the thread that starts the processes, while no other thread starts any.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testutil {

// Waits up to `timeoutMs` until nothing the running test started (outside
// an OutlivesTheTest) still runs; true when so. A zombie has ended.
bool WaitForTheTestsProcesses(uint32_t timeoutMs);

class OutlivesTheTest {
 public:
  explicit OutlivesTheTest(const char* why);
  ~OutlivesTheTest();
  OutlivesTheTest(const OutlivesTheTest&) = delete;
  OutlivesTheTest& operator=(const OutlivesTheTest&) = delete;

 private:
  std::string saved_;  // the mark before, restored by the destructor
  bool had_ = false;
  std::vector<pid_t> children_;  // this process's children before
  size_t index_;                 // of its reason
};

}  // namespace testutil
