// A sunken label for a path that may be longer than the label: a text that
// does not fit shows its two ends with an ellipsis between them, and the
// whole text is the label's tool tip.
#pragma once

#include <QEvent>
#include <QLabel>

#include <algorithm>

namespace explorer::sheets {

class ElidedLabel final : public QLabel {
 public:
  // A styled panel: a plain sunken panel's light right and bottom edges
  // vanish on a light page, and its text would meet the right edge.
  ElidedLabel() {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setMargin(1);
  }

  void SetWholeText(const QString& text) {
    whole_ = text;
    Elide();
  }
  const QString& WholeText() const { return whole_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    Elide();
  }
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) Elide();
  }

 private:
  void Elide() {
    const int room = contentsRect().width() - 2 * margin() - std::max(indent(), 0);
    const QString shown = fontMetrics().elidedText(whole_, Qt::ElideMiddle, std::max(room, 0));
    setToolTip(shown == whole_ ? QString() : whole_);
    if (text() != shown) setText(shown);
  }

  QString whole_;
};

}  // namespace explorer::sheets
