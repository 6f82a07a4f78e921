/*
 * Runs the life cycle the pages share: opening a page reads its object, coming back to it may read
 * again, and applying writes the object. A derived page supplies ReadObject and WriteObject and
 * reports edits through UserChanged. The flags readFailed_, edited_ and fresh_ carry the outcome
 * of one step to the next and decide whether a read or a write takes place at all.
 */
#include "sheets/model_page.h"

#include <utility>

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>

#include "sheets/sheet_strings.h"
#include "ui/bitmap_resources.h"
#include "ui/display_com_error.h"
#include "ui/services/services.h"
#include "ui/string_table.h"

namespace explorer::sheets {

namespace {
constexpr UINT kPagePicture = 227;
constexpr QRect kPicture{223, 7, 120, 185};
constexpr qreal kSmallestNotesPoints = 6;

// The page texts were laid out for a narrower font than ours: a notes text
// that would run out of its box gets a smaller font until it fits.
void FitText(QLabel& label) {
  // Shrinks in half-point steps, for example 8, 7.5, 7, and stops at 6 points even if the text is
  // still too tall.
  QFont font = label.font();
  const auto fits = [&label](const QFont& candidate) {
    // The very tall rectangle leaves the wrapped text room to grow, so the height that comes back
    // is what the text needs at the label's width.
    const QRect needed = QFontMetrics(candidate).boundingRect(QRect(0, 0, label.width(), 100000),
                                                              Qt::TextWordWrap | Qt::AlignLeft, label.text());
    return needed.height() <= label.height();
  };
  while (!fits(font) && font.pointSizeF() > kSmallestNotesPoints) font.setPointSizeF(font.pointSizeF() - 0.5);
  label.setFont(font);
}
}  // namespace

ModelPage::ModelPage(std::string caption, std::string notes, QRect notesText, QRect notesGroup, QSize templateSize)
    : PropertyPage(std::move(caption), templateSize), notes_(std::move(notes)) {
  notesGroup_ = Place(new QGroupBox(QStringLiteral("Notes:")), notesGroup);
  notesText_ = Place(new QLabel(QString::fromStdString(notes_)), notesText);
  notesText_->setWordWrap(true);
  notesText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FitText(*notesText_);
  auto* picture = Place(new QLabel, kPicture);
  picture->setAlignment(Qt::AlignCenter);
  if (std::optional<QImage> image = ui::LoadBitmap(kPagePicture, true)) {
    picture->setPixmap(QPixmap::fromImage(*image));
  }
}

void ModelPage::SetPrompt(UINT stringId) {
  AddSheetStrings();
  m_strPrompt = ui::AfxFormatString1(stringId, "");
}
void ModelPage::SetPromptText(std::string text) { m_strPrompt = std::move(text); }

QLabel* ModelPage::PlacePrompt(const QRect& dialogUnits, const char* templateText) {
  prompt_ = Place(new QLabel(QString::fromUtf8(templateText)), dialogUnits);
  return prompt_;
}

void ModelPage::HideNotes() {
  notesGroup_->hide();
  notesText_->hide();
}

void ModelPage::UserChanged() {
  edited_ = true;
  SetModified(true);
}

void ModelPage::DoDataExchange(ui::DataExchange& exchange) {
  if (prompt_ && !exchange.SaveAndValidate()) prompt_->setText(QString::fromStdString(m_strPrompt));
}

bool ModelPage::ReadAll() {
  readFailed_ = false;
  // ReadObject may already have called MarkReadFailed, so success here must not clear the flag
  // again.
  if (!ui::CatchComError([this] { ReadObject(); })) readFailed_ = true;
  // Cleared after the read, so that change signals raised while ReadObject fills the controls do
  // not count as edits of the user.
  edited_ = false;
  UpdateData(false);
  return true;
}

bool ModelPage::OnInitDialog() {
  fresh_ = true;
  return ReadAll();
}

// The activation that follows OnInitDialog uses up fresh_, which avoids reading the object twice
// on opening.
bool ModelPage::OnSetActive() {
  // Coming back to the page shows the object as it is now, unless the user
  // has edits here that are not applied yet.
  if (std::exchange(fresh_, false)) return true;
  if (!edited_) ReadAll();
  return true;
}

bool ModelPage::OnApply() {
  if (readFailed_ && !edited_) return true;
  try {
    // After a failure edited_ stays set, so OnSetActive will not overwrite the pending edits.
    if (!ui::CatchComError([this] { WriteObject(); })) return false;
  } catch (const PageRefusal&) {
    RefusedBeforeWriting();
    return false;
  } catch (const PageStepCancelled&) {
    return false;
  }
  edited_ = false;
  return true;
}

void ModelPage::OnHelp() {
  ui::GuardSlot([this] {
    if (std::optional<std::string> topic = HelpTopic()) ui::CurrentServices().helpLauncher->ShowTopic(*topic);
  });
}

}  // namespace explorer::sheets
