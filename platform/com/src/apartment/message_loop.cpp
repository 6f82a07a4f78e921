// The Win32-shaped message functions and the one loop step every pump shares.
#include <utility>

#include "com/message_queue.h"
#include "thread_state.h"

using com::detail::CurrentThread;
using com::detail::MessageFilter;

DWORD GetCurrentThreadId() { return CurrentThread().Id(); }

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == com::kApartmentCallMessage) return FALSE;  // only calls carry it
  const auto queue = com::detail::FindQueue(threadId);
  if (!queue) return FALSE;
  const bool posted = message == WM_QUIT ? queue->PostQuit(static_cast<int>(wParam))
                                         : queue->Post(message, wParam, lParam);
  return posted ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) { CurrentThread().Queue()->PostQuit(exitCode); }

BOOL GetMessage(MSG* msg, void* hwnd, UINT min, UINT max) {
  if (!msg) return -1;
  CurrentThread().Queue()->Take(msg, MessageFilter{hwnd, min, max}, true, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(MSG* msg, void* hwnd, UINT min, UINT max, UINT flags) {
  if (!msg) return FALSE;
  const bool remove = (flags & PM_REMOVE) != 0;
  return CurrentThread().Queue()->Take(msg, MessageFilter{hwnd, min, max}, remove, false) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  auto& thread = CurrentThread();
  if (msg->message == com::kApartmentCallMessage) {
    const auto call = thread.Queue()->ClaimTaken(msg->wParam);
    return call ? com::detail::RunCall(*call) : 0;
  }
  if (!thread.messageHandler) return 0;
  // A copy: the handler may replace itself while it runs.
  const com::MessageHandler handler = thread.messageHandler;
  return handler(*msg);
}

namespace com {
namespace {

// What happens to a message once a loop has taken it; DoEvents and
// PumpPending (the GUI's drain) both go through here.
void ProcessMessage(const MSG& msg) {
  if (msg.message == WM_KICKIDLE) return;
  TranslateMessage(&msg);
  DispatchMessage(&msg);
}

}  // namespace

MessageHandler SetThreadMessageHandler(MessageHandler handler) {
  return std::exchange(detail::CurrentThread().messageHandler, std::move(handler));
}

IdleWait SetThreadIdleWait(IdleWait wait) { return std::exchange(detail::CurrentThread().idleWait, std::move(wait)); }

bool DoEvents() {
  MSG msg;
  const IdleWait& idleWait = detail::CurrentThread().idleWait;
  if (!idleWait) {
    if (!GetMessage(&msg, nullptr, 0, 0)) return false;
  } else if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A copy: the wait may replace itself while it runs.
    const IdleWait wait = idleWait;
    wait();
    return true;
  } else if (msg.message == WM_QUIT) {
    return false;
  }
  ProcessMessage(msg);
  return true;
}

bool PumpPending() {
  const auto& queue = detail::CurrentThread().Queue();
  // Only what is queued now: a handler that posts again is served by the next
  // drain, which its post schedules, rather than starving the GUI here.
  for (std::size_t left = queue->QueuedCount(); left > 0; --left) {
    MSG msg;
    if (!queue->Take(&msg, MessageFilter{}, true, false, false)) break;
    ProcessMessage(msg);
  }
  return !queue->QuitPending();
}

}  // namespace com
