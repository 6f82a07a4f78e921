/*
 * Swaps the notice sink on construction and puts the previous one back on destruction, so nested
 * objects must end in reverse order.
 */
#include "notice_boxes.h"

#include "ui/services/message_box.h"

namespace applet::gui {

NoticeBoxes::NoticeBoxes()
    : previous_(setNoticeSink([](const Notice& notice) {
        return ui::MessageBox(nullptr, notice.text, notice.caption, notice.flags);
      })) {}

NoticeBoxes::~NoticeBoxes() { setNoticeSink(std::move(previous_)); }

}  // namespace applet::gui
