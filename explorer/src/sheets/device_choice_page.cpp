/*
 * Shows two exclusive radio buttons and reports which one is checked. Both factories run the same
 * constructor and differ just in the caption and the two labels they pass. The caller sets the
 * choice through SetSelection, the user may change it, and GetSelection reads it straight from the
 * buttons, so no separate copy has to be kept in step.
 */
#include "sheets/device_choice_page.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>

#include "quendo/enums.h"

namespace explorer::sheets {

namespace {
constexpr const char* kNotes =
    "Some Vyx Devices have hardware jumpers that must be configured to match Quendo property settings. Please refer "
    "to your device's setup manual to determine appropriate hardware configurations.";

struct DeviceTopic {
  LONG deviceType;
  const char* file;
};
// The A models share the plain model's topic; any other device the Pelmora100's.
constexpr DeviceTopic kTopics[] = {
    {dtPelmora100, "Pelmora100.htm"},     {dtPelmora120, "Pelmora120.htm"},     {dtPelmora200, "Pelmora200.htm"},
    {dtPelmora216, "Pelmora216.htm"},     {dtOstrane100, "Ostrane100.htm"},     {dtOstrane112, "Ostrane112.htm"},
    {dtTremolux512, "Tremolux512.htm"},   {dtTremolux516, "Tremolux516.htm"},   {dtTremolux512A, "Tremolux512.htm"},
    {dtTremolux516A, "Tremolux516.htm"},  {dtTremolux512H, "Tremolux512H.htm"}, {dtOstrane2000, "Ostrane2000.htm"},
    {dtOstrane2001, "Ostrane2001.htm"},   {dtOstrane2002, "Ostrane2002.htm"},   {dtOstrane2003, "Ostrane2003.htm"},
    {dtOstrane2004, "Ostrane2004.htm"},   {dtOstrane2005, "Ostrane2005.htm"},   {dtPelmora112, "Pelmora112.htm"},
};
}  // namespace

// Calls new directly because the constructor is protected, which std::make_unique could not reach.
std::unique_ptr<DeviceChoicePage> DeviceChoicePage::InputStyle() {
  return std::unique_ptr<DeviceChoicePage>(
      new DeviceChoicePage("Input Style", "Single Ended Inputs", "Differential Ended Inputs"));
}

std::unique_ptr<DeviceChoicePage> DeviceChoicePage::InputPolarity() {
  return std::unique_ptr<DeviceChoicePage>(new DeviceChoicePage("Input Polarity", "Bipolar inputs", "Unipolar inputs"));
}

DeviceChoicePage::DeviceChoicePage(std::string caption, const char* first, const char* second)
    : ModelPage(std::move(caption), kNotes) {
  Place(new QGroupBox(QStringLiteral("Mode")), QRect(7, 99, 210, 93));
  first_ = Place(new QRadioButton(QString::fromUtf8(first)), QRect(29, 127, 146, 15));
  second_ = Place(new QRadioButton(QString::fromUtf8(second)), QRect(29, 148, 147, 15));
  auto* group = new QButtonGroup(this);
  group->addButton(first_);
  group->addButton(second_);
  // Gives the page a defined state before SetSelection: until then GetSelection returns 1.
  second_->setChecked(true);
  // Qt emits buttonClicked for a click but not for setChecked, so a preset through SetSelection
  // does not count as a change by the user.
  QObject::connect(group, &QButtonGroup::buttonClicked, this, [this] { UserChanged(); });
}

void DeviceChoicePage::SetSelection(BOOL second) { (second ? second_ : first_)->setChecked(true); }

int DeviceChoicePage::GetSelection() const { return first_->isChecked() ? 0 : 1; }

std::optional<std::string> DeviceChoicePage::HelpTopic() const {
  // This name stands when no row matches. The loop has no break, so should a type be listed twice,
  // the later row wins.
  const char* file = "Pelmora100.htm";
  for (const DeviceTopic& topic : kTopics) {
    if (topic.deviceType == m_nType) file = topic.file;
  }
  return std::string("/Reference/Objects/Specific_Devices/") + file;
}

}  // namespace explorer::sheets
