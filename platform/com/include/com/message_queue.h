// Thread message queues, in the shape Win32 programs use them.
//
// Every thread has at most one queue, created the first time the thread asks
// for it (GetMessage, PeekMessage, PostQuitMessage, a single-threaded
// apartment, a wait that pumps). Only thread messages exist here: there are no
// windows, so MSG::hwnd is always null for what this layer posts.
//
// Calls into a single-threaded apartment from other threads travel through
// the owner's queue as messages of a private kind (com::kApartmentCallMessage);
// DispatchMessage runs them. A thread waiting in GetMessage therefore wakes
// once for each incoming call.
#pragma once

#include <cstdint>
#include <functional>

#include "wintypes/wintypes.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct MSG {
  void* hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // milliseconds of the monotonic clock when posted, wrapping at 2^32
};

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_KICKIDLE = 0x036A;  // MFC's idle kick: taken, never dispatched by DoEvents
inline constexpr UINT WM_USER = 0x0400;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Identifiers are assigned here, from 1, the first time a thread asks.
DWORD GetCurrentThreadId();

// FALSE when the thread has no queue (it never asked for one, or it has
// ended) or when the message is the private call kind. WM_QUIT posted this way
// behaves as PostQuitMessage on that thread.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);

// Asks the calling thread's loop to end: WM_QUIT (wParam = exitCode) is
// retrieved once no other message that matches the filter is waiting.
void PostQuitMessage(int exitCode);

// Filters: hwnd null takes every message; min = max = 0 takes every number.
// Waits for a message; 0 for WM_QUIT, -1 for a null msg, else nonzero.
BOOL GetMessage(MSG* msg, void* hwnd, UINT min, UINT max);
// Does not wait; nonzero when a message was there (removed with PM_REMOVE).
BOOL PeekMessage(MSG* msg, void* hwnd, UINT min, UINT max, UINT flags);
// There is no keyboard input to translate: always FALSE.
BOOL TranslateMessage(const MSG* msg);
// Runs a cross-apartment call taken from this thread's queue (answers its
// HRESULT); any other message goes to the thread's message handler if one is
// installed (answers what it answers), else nothing happens (0).
LRESULT DispatchMessage(const MSG* msg);

namespace com {

// The message number that carries a cross-apartment call. Only this layer
// posts it; a loop that takes one must dispatch it, or the caller waits until
// the apartment ends.
inline constexpr UINT kApartmentCallMessage = 0xC0A1;

// The window procedure of a thread: what DispatchMessage calls for ordinary
// messages on this thread. Answers the previous handler.
using MessageHandler = std::function<LRESULT(const MSG&)>;
MessageHandler SetThreadMessageHandler(MessageHandler handler);

// One step of a message loop, the one every waiting handler runs (the sample
// programs' message step, the scan-list utility's wait): takes the next
// message, false on WM_QUIT, WM_KICKIDLE is taken and dropped, anything else
// is translated and dispatched; true. With an empty queue it waits for the
// next message, or runs the thread's idle wait once when one is installed.
bool DoEvents();

// What DoEvents does on this thread when nothing is queued. A GUI thread
// installs one that serves its own event loop once (waking when something is
// posted to the thread, or after a short tick), so that its windows stay live
// while a handler waits; the window system's events are the thread's
// messages then. Answers the previous wait; null restores waiting for the
// next message.
using IdleWait = std::function<void()>;
IdleWait SetThreadIdleWait(IdleWait wait);

// Processes, without waiting, the messages queued when it is called (what the
// GUI's wake hook schedules). False when a quit is pending; the quit stays
// queued, so the next GetMessage or DoEvents still ends its loop.
bool PumpPending();

}  // namespace com
