// What every property page of the explorer shares: the type code that picks
// the page's model object, the prompt label, the notes box and the picture,
// reading the object when the page is first shown and writing it on OK or
// Apply, each inside one catch that reports a failed model call, and the
// help topic of the page.
//
// Three rules keep a page from damaging what it shows: a page whose reading
// failed writes nothing (its fields hold defaults, not the object's values);
// a failed write is reported and keeps the sheet open on the page; a page
// shown again re-reads its object only while it holds no edit of the user.
#pragma once

#include <QRect>
#include <QSize>

#include <optional>
#include <string>

#include "ui/property_page.h"
#include "wintypes/wintypes.h"

class QLabel;

namespace explorer::sheets {

// The kinds of model object the common pages serve, by type code.
enum ObjectKind : int {
  kInputChannel = 0,
  kOutputChannel = 1,
  kPort = 2,
  kCounterChannel = 3,
  kTimerChannel = 4,
  kAcquisition = 99,
  kDevice = 106,
  kAnalogInputObject = 109,
  kDigitalIOObject = 110,
  kAnalogOutputObject = 111,
  kCounterObject = 116,
};
// What WriteObject throws when it refuses to apply before it has written
// anything (it has told the user why): the sheet stays open on the page and
// the object is as it was. A model call that fails after earlier writes
// also keeps the sheet open, and the sheet counts those writes as applied.
struct PageRefusal {};
// What WriteObject throws when the user gave up a step of it that reached
// the unit: that step is undone and nothing is said; the sheet stays open on
// the page, its edits kept and Apply lit, so that the user can apply again.
struct PageStepCancelled {};

// The code of a page whose builder set none: it selects no object.
inline constexpr int kNoType = -1;

// Where a page's notes text sits (most pages share the first).
inline constexpr QRect kNotesText{14, 17, 198, 66};
inline constexpr QRect kNotesGroup{7, 7, 210, 82};

class ModelPage : public ui::PropertyPage {
 public:
  ModelPage(std::string caption, std::string notes, QRect notesText = kNotesText, QRect notesGroup = kNotesGroup,
            QSize templateSize = {350, 199});

  void SetType(int code) { m_nType = code; }
  int Type() const noexcept { return m_nType; }
  // The prompt: a string-table text with an empty insert, or a text as it stands.
  void SetPrompt(UINT stringId);
  void SetPromptText(std::string text);
  const std::string& Prompt() const noexcept { return m_strPrompt; }
  const std::string& Notes() const noexcept { return notes_; }

 protected:
  // Reads the object into the fields and controls; a model failure raises.
  virtual void ReadObject() {}
  // Writes the fields to the object; a model failure raises.
  virtual void WriteObject() {}
  // The page's help topic, none for no help.
  virtual std::optional<std::string> HelpTopic() const { return std::nullopt; }

  // For a ReadObject that reports its own failure and goes on: the page
  // then writes nothing unless the user changes it.
  void MarkReadFailed() { readFailed_ = true; }
  // A user change: marks the page modified and keeps the edit across tab switches.
  void UserChanged();
  // Places the prompt label (exchanged with the prompt) at a rectangle of dialog units.
  QLabel* PlacePrompt(const QRect& dialogUnits, const char* templateText);
  QLabel* PromptLabel() const noexcept { return prompt_; }
  // For a page without notes whose own controls take the whole left side.
  void HideNotes();

  void DoDataExchange(ui::DataExchange& exchange) override;
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnApply() override;
  void OnHelp() override;

  int m_nType = kNoType;
  std::string m_strPrompt;

 private:
  bool ReadAll();

  std::string notes_;
  QWidget* notesGroup_;
  QLabel* notesText_;
  QLabel* prompt_ = nullptr;
  bool readFailed_ = false;
  bool fresh_ = false;  // read by the first showing, not yet activated
  bool edited_ = false;
};

}  // namespace explorer::sheets
