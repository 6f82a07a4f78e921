// The pages that edit a channel of a Tremolux module or option card, each
// over its table of fields: the Tqm14's filters and current source (sent to
// the unit at once), the Tqm16's bridge, filtering and excitation, the
// Tqm17's counter and voltage faces, the Tqm18's filters, current source and
// alarms, and the filter of a Tqm12 or Tqm13 option card. Each page takes the
// channel through SetObject.
#pragma once

#include <memory>

#include "sheets/field_table_page.h"

namespace explorer::sheets {

std::unique_ptr<FieldTablePage> Tqm14SettingsPage();
std::unique_ptr<FieldTablePage> Tqm16BridgeTypePage();
std::unique_ptr<FieldTablePage> Tqm16FilteringPage();
std::unique_ptr<FieldTablePage> Tqm16ExcitationPage();
std::unique_ptr<FieldTablePage> Tqm17CounterOptionsPage();
std::unique_ptr<FieldTablePage> Tqm17VoltageOptionsPage();
std::unique_ptr<FieldTablePage> Tqm18ChannelOptionsPage();
std::unique_ptr<FieldTablePage> OptionFilterPage();

}  // namespace explorer::sheets
