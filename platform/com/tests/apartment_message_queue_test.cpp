// The thread message queue and the headless loop step.
#include <vector>

#include "apartment_test_support.h"

namespace apartment_test {
namespace {

// The test's thread with a queue and a message handler that records what
// DispatchMessage hands it.
class MessageLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // creates the queue
    self_ = GetCurrentThreadId();
    com::SetThreadMessageHandler([this](const MSG& msg) -> LRESULT {
      seen_.push_back(msg.message);
      if (onMessage_) onMessage_(msg);
      return 0;
    });
  }
  void TearDown() override {
    com::SetThreadMessageHandler(nullptr);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  DWORD self_ = 0;
  std::vector<UINT> seen_;
  std::function<void(const MSG&)> onMessage_;
};

struct QuitCase {
  const char* name;
  bool fromAnotherThread;  // else a handler on the owner calls PostQuitMessage
};
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitWhileLooping : public MessageLoopTest, public testing::WithParamInterface<QuitCase> {};

TEST_P(QuitWhileLooping, EndsTheLoopAfterThePostedMessages) {
  const bool fromAnotherThread = GetParam().fromAnotherThread;
  onMessage_ = [&](const MSG& msg) {
    if (!fromAnotherThread && msg.message == WM_USER + 1) PostQuitMessage(3);
  };
  Worker poster(kNoApartment, [&]() -> HRESULT {
    PostThreadMessage(self_, WM_USER, 0, 0);
    PostThreadMessage(self_, WM_USER + 1, 0, 0);
    if (fromAnotherThread) PostThreadMessage(self_, WM_QUIT, 3, 0);
    return S_OK;
  });
  LoopWatchdog watchdog;
  int turns = 0;
  while (com::DoEvents()) ++turns;

  EXPECT_FALSE(watchdog.Fired());
  EXPECT_EQ(turns, 2);
  EXPECT_EQ(seen_, (std::vector<UINT>{WM_USER, WM_USER + 1}));
  EXPECT_EQ(poster.Result(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Posters, QuitWhileLooping,
                         testing::Values(QuitCase{"PostThreadMessage", true}, QuitCase{"PostQuitMessage", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageLoopTest, KickIdleIsTakenButNotDispatched) {
  PostThreadMessage(self_, WM_KICKIDLE, 0, 0);
  PostThreadMessage(self_, WM_TIMER, 200, 0);
  EXPECT_TRUE(com::DoEvents());
  EXPECT_TRUE(com::DoEvents());
  EXPECT_EQ(seen_, (std::vector<UINT>{WM_TIMER}));
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(MessageLoopTest, IdleWaitServesAnEmptyQueueOnlyAndQueuedMessagesComeFirst) {
  int waits = 0;
  com::SetThreadIdleWait([&] {
    ++waits;
    if (waits == 1) PostThreadMessage(self_, WM_USER, 0, 0);  // what a GUI's turn may bring
    if (waits == 2) PostQuitMessage(0);
  });
  EXPECT_TRUE(com::DoEvents());  // nothing queued: the wait, which posts
  EXPECT_TRUE(com::DoEvents());  // the posted message
  EXPECT_TRUE(com::DoEvents());  // the wait again, which asks to quit
  EXPECT_FALSE(com::DoEvents());
  EXPECT_TRUE(static_cast<bool>(com::SetThreadIdleWait(nullptr))) << "answers the wait it replaces";
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(seen_, (std::vector<UINT>{WM_USER}));
}

TEST_F(MessageLoopTest, PumpPendingRunsWhatIsQueuedAndKeepsTheQuit) {
  EXPECT_TRUE(com::PumpPending());  // nothing queued
  PostThreadMessage(self_, WM_USER, 0, 0);
  PostQuitMessage(7);
  PostThreadMessage(self_, WM_USER + 1, 0, 0);
  PostThreadMessage(self_, WM_KICKIDLE, 0, 0);
  EXPECT_FALSE(com::PumpPending());
  EXPECT_EQ(seen_, (std::vector<UINT>{WM_USER, WM_USER + 1}));

  MSG msg;
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE) << "the quit survives the drain";
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(MessageLoopTest, PeekHonoursTheRangeAndTheRemoveFlag) {
  PostThreadMessage(self_, WM_USER + 1, 11, 0);
  PostThreadMessage(self_, WM_USER + 5, 55, -5);
  MSG msg{};
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 5, WM_USER + 5, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 55u);
  EXPECT_EQ(msg.lParam, -5);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 5, WM_USER + 5, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER + 5, WM_USER + 5, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessage(nullptr, nullptr, 0, 0), -1);
}

TEST_F(MessageLoopTest, PostingFailsWithoutAQueue) {
  DWORD ended = 0;
  Worker withQueue(kNoApartment, [&]() -> HRESULT {
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    ended = GetCurrentThreadId();
    return S_OK;
  });
  ASSERT_EQ(withQueue.Result(), S_OK);
  withQueue.Join();
  DWORD noQueue = 0;
  Worker withoutQueue(kNoApartment, [&]() -> HRESULT {
    noQueue = GetCurrentThreadId();
    return S_OK;
  });
  ASSERT_EQ(withoutQueue.Result(), S_OK);

  for (DWORD id : {ended, noQueue, DWORD{0}, DWORD{0xFFFFFFF0}}) {
    EXPECT_FALSE(PostThreadMessage(id, WM_USER, 0, 0)) << "thread " << id;
  }
}

TEST_F(MessageLoopTest, TheCallMessageCanBeNeitherPostedNorForged) {
  EXPECT_FALSE(PostThreadMessage(self_, com::kApartmentCallMessage, 1, 0));
  const MSG forged{nullptr, com::kApartmentCallMessage, 1, 0, 0};
  EXPECT_EQ(DispatchMessage(&forged), 0);
  EXPECT_TRUE(seen_.empty());
}

}  // namespace
}  // namespace apartment_test
