#include "applet/notice.h"

#include <cstdio>
#include <utility>

namespace applet {
namespace {

constexpr UINT kTypeMask = 0xF;

// Without a window: the text goes to standard error and the box's first
// button is taken, as a user pressing Enter would.
int toStandardError(const Notice& notice) {
  std::fprintf(stderr, "vorq applet: %s: %s\n", notice.caption.c_str(), notice.text.c_str());
  return (notice.flags & kTypeMask) == kBoxYesNo ? kAnswerYes : kAnswerOk;
}

NoticeSink& currentSink() {
  static NoticeSink sink = toStandardError;
  return sink;
}

}  // namespace

int notify(const Notice& notice) { return currentSink()(notice); }

NoticeSink setNoticeSink(NoticeSink sink) {
  NoticeSink previous = std::move(currentSink());
  currentSink() = sink ? std::move(sink) : NoticeSink(toStandardError);
  return previous;
}

}  // namespace applet
