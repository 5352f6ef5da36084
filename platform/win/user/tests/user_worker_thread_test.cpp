// Messages from worker threads reach the pump of the windows' thread.
#include <gtest/gtest.h>

#include <vector>

#include "win/win_kernel.h"
#include "win/win_script.h"
#include "win/win_threads.h"
#include "win/win_user.h"

namespace {

// Application message IDs used between the worker and ReceiverProc.
constexpr UINT kProgress = WM_APP + 1;
constexpr UINT kAsk = WM_APP + 2;
constexpr UINT kDone = WM_APP + 3;

// Written only by ReceiverProc, which runs on the test's thread when its pump dispatches.
std::vector<int> g_progress;
int g_asked = 0;
bool g_done = false;

LRESULT CALLBACK ReceiverProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case kProgress: g_progress.push_back(static_cast<int>(w)); return 0;
    // Answers twice the wParam, so asks for 1 to 10 sum to 2 × 55 = 110.
    case kAsk: ++g_asked; return static_cast<LRESULT>(w * 2);
    case kDone: g_done = true; return 0;
    default: return DefWindowProcA(h, m, w, l);
  }
}

// Shared by the test and one worker. postAfterGone starts TRUE, so FALSE can only come from the
// worker's post.
struct Job {
  HWND target = nullptr;
  HANDLE stop = nullptr;
  LRESULT answers = 0;
  BOOL postAfterGone = TRUE;
};

// Each round posts progress and then sends an ask that blocks until the test's loop answers it.
// Progress therefore arrives in order 1 to 10, and kDone arrives last.
DWORD PostingWorker(LPVOID p) {
  auto* job = static_cast<Job*>(p);
  for (int i = 1; i <= 10; ++i) {
    PostMessageA(job->target, kProgress, static_cast<WPARAM>(i), 0);
    job->answers += SendMessageA(job->target, kAsk, static_cast<WPARAM>(i), 0);  // waits for the pump
  }
  PostMessageA(job->target, kDone, 0, 0);
  return 0;
}

// Waits for the event, so the post happens only after the test has destroyed the window.
DWORD PostsUntilGone(LPVOID p) {
  auto* job = static_cast<Job*>(p);
  WaitForSingleObject(job->stop, INFINITE);
  job->postAfterGone = PostMessageA(job->target, kProgress, 99, 0);
  return 0;
}

class UserWorkerThread : public ::testing::Test {
 protected:
  void SetUp() override {
    g_progress.clear();
    g_asked = 0;
    g_done = false;
    WNDCLASSA wc{};
    wc.lpfnWndProc = ReceiverProc;
    wc.lpszClassName = "TestReceiver";
    RegisterClassA(&wc);
    hwnd = CreateWindowExA(0, "TestReceiver", "r", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    UnregisterClassA("TestReceiver", nullptr);
  }
  HWND hwnd = nullptr;
};

}  // namespace

// No WM_QUIT is posted; the loop ends when GetMessageA returns 0 after the worker has ended and
// nothing is left to handle.
TEST_F(UserWorkerThread, GetMessageLoopSeesPostsAndAnswersSendsUntilTheWorkerEnds) {
  Job job;
  job.target = hwnd;
  HANDLE t = CreateThread(nullptr, 0, PostingWorker, &job, 0, nullptr);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0)) DispatchMessageA(&m);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  std::vector<int> want{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(g_progress, want);
  EXPECT_EQ(g_asked, 10);
  EXPECT_EQ(job.answers, 110);
  EXPECT_TRUE(g_done);
  CloseReadHandle(t);
}

TEST_F(UserWorkerThread, PostToAWindowThatIsGoneFails) {
  Job job;
  job.target = hwnd;
  // An auto-reset event that starts unset, so the worker blocks until SetEvent.
  job.stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, PostsUntilGone, &job, 0, nullptr);
  DestroyWindow(hwnd);
  SetEvent(job.stop);
  // Pumps until the worker has ended, so postAfterGone is final before it is checked.
  win::script::PumpUntilWorkersDone();
  WaitForSingleObject(t, INFINITE);
  EXPECT_FALSE(job.postAfterGone);
  EXPECT_TRUE(g_progress.empty());
  CloseReadHandle(t);
  CloseReadHandle(job.stop);
}
