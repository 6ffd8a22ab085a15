/*
 * Tests CancelToken: cancelling reaches down to children and grandchildren but not up, and
 * callbacks run once. The last test uses a second thread to check how dropping a registration
 * meets a running callback.
 */
#include "cancel.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace yorv::engine;

TEST(CancelToken, ParentAndChildTable) {
  struct Case {
    const char *name;
    bool cancel_parent;
    bool cancel_child;
    bool parent_after;
    bool child_after;
  };
  const Case cases[] = {
      {"nothing cancelled", false, false, false, false},
      {"parent cancels child", true, false, true, true},
      {"child leaves parent", false, true, false, true},
      {"both", true, true, true, true},
  };
  for (const auto &c : cases) {
    CancelToken parent;
    CancelToken child = parent.child();
    CancelToken grandchild = child.child();
    if (c.cancel_child)
      child.cancel();
    if (c.cancel_parent)
      parent.cancel();
    EXPECT_EQ(parent.cancelled(), c.parent_after) << c.name;
    EXPECT_EQ(child.cancelled(), c.child_after) << c.name;
    // The grandchild follows the child in every row, which shows that cancelling passes through
    // more than one level.
    EXPECT_EQ(grandchild.cancelled(), c.child_after) << c.name;
  }
}

TEST(CancelToken, ChildOfCancelledParentStartsCancelled) {
  CancelToken parent;
  parent.cancel();
  EXPECT_TRUE(parent.child().cancelled());
}

TEST(CancelToken, CallbacksRunOnceAndRegistrationUnregisters) {
  CancelToken t;
  int ran = 0, removed = 0;
  // The registration must be held, because destroying it removes the callback, as the inner block
  // shows.
  auto keep = t.on_cancel([&] { ++ran; });
  {
    auto gone = t.on_cancel([&] { ++removed; });
  }
  t.cancel();
  t.cancel();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(removed, 0);
  // Registering on a cancelled token runs the callback at once.
  auto late = t.on_cancel([&] { ++ran; });
  EXPECT_EQ(ran, 2);
}

TEST(CancelToken, RegistrationWaitsForRunningCallback) {
  CancelToken t;
  std::atomic<bool> started{false}, finished{false};
  auto reg = std::make_unique<CancelToken::Registration>(t.on_cancel([&] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  }));
  std::thread th([&] { t.cancel(); });
  // Waits until the callback is running, so that reset() falls inside its 50 ms sleep.
  while (!started)
    std::this_thread::yield();
  // Must block until the callback ends; returning early would leave finished false.
  reg.reset();
  EXPECT_TRUE(finished.load());
  th.join();
}
