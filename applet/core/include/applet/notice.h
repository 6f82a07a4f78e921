// How the applet's operations tell the user something: a message with a
// caption and the Win32 box flags, answered with the button pressed. The
// window program routes notices to its message boxes; an installer that
// calls the exports without a window gets them on standard error.
#pragma once

#include <functional>
#include <string>

#include "wintypes/wintypes.h"

namespace applet {

// The caption of the application's own boxes.
inline constexpr char kApplicationTitle[] = "vorq";

inline constexpr UINT kBoxOk = 0x0;
inline constexpr UINT kBoxYesNo = 0x4;
inline constexpr UINT kIconError = 0x10;
inline constexpr UINT kIconQuestion = 0x20;
inline constexpr UINT kIconWarning = 0x30;
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

struct Notice {
  std::string text;
  std::string caption;
  UINT flags = 0;  // MB_* of ui/services/message_box.h
};

// Answers the button pressed (IDOK = 1, IDYES = 6, IDNO = 7).
using NoticeSink = std::function<int(const Notice&)>;

// Shows a notice through the sink in place.
int notify(const Notice& notice);
// Puts a sink in place (null: standard error) and answers the one replaced.
NoticeSink setNoticeSink(NoticeSink sink);

}  // namespace applet
