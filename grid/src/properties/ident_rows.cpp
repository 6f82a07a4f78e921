/*
 * Builds the three card identification rows for a page. TextsOf maps the kind of card to three
 * text functions and three help texts, and IdentRowsOf combines them with the row numbers and
 * switches the page gave. The model is not read while the rows are built, but when a text function
 * is called with the page's objects.
 */
#include "ident_rows.h"

#include "display_names.h"
#include "quendo/analog_io.h"
#include "quendo/digital_io.h"

namespace lumetra::properties {

namespace {

// The getter and the name function are template arguments, so each combination is a plain function
// whose address fits the pointers in IdentTexts.
template <class I, auto Get, QString (*Name)(LONG)>
QString ParentName(const PageObjects& objects) {
  return Name(static_cast<LONG>(ReadNumber<I, Get>(objects.parent.Get())));
}

QString Blank(const PageObjects&) { return QString(); }
QString ExpansionPort(const PageObjects&) { return QStringLiteral("Expansion Port"); }
// Shows the bare number, so a position above 7 still appears, where ModulePositionName would give
// "Unknown".
QString ChainPosition(const PageObjects& objects) {
  return QString::number(
      static_cast<LONG>(ReadNumber<IAnalogInputVirtual, &IAnalogInputVirtual::get_ModulePosition>(objects.parent.Get())));
}

// The default help suits cards; the Tremolux module replaces all three.
struct IdentTexts {
  QString (*type)(const PageObjects&);
  QString (*base)(const PageObjects&);
  QString (*secondary)(const PageObjects&);
  std::array<const char*, 3> help{"Expansion card type", "Primary Address", "Secondary Address"};
};

IdentTexts TextsOf(Ident kind) {
  switch (kind) {
    case Ident::AnalogInput:
      return {&ParentName<IAnalogInputVirtual, &IAnalogInputVirtual::get_AnalogInputType, &AnalogInputTypeName>,
              &ParentName<IAnalogInputVirtual, &IAnalogInputVirtual::get_BaseChannel, &BaseChannelName>,
              &ParentName<IAnalogInputVirtual, &IAnalogInputVirtual::get_ModulePosition, &ModulePositionName>};
    case Ident::AnalogOutput:
      return {&ParentName<IAnalogOutputVirtual, &IAnalogOutputVirtual::get_AnalogOutputType, &AnalogOutputTypeName>,
              &ParentName<IAnalogOutputVirtual, &IAnalogOutputVirtual::get_BaseChannel, &BaseChannelName>,
              &ParentName<IAnalogOutputVirtual, &IAnalogOutputVirtual::get_ModulePosition, &ModulePositionName>};
    case Ident::DigitalIO:
      return {&ParentName<IDigitalIOVirtual, &IDigitalIOVirtual::get_DigitalIOType, &DigitalIOTypeName>,
              &ParentName<IDigitalIOVirtual, &IDigitalIOVirtual::get_BaseAddress, &BaseAddressName>,
              &ParentName<IDigitalIOVirtual, &IDigitalIOVirtual::get_ModulePosition, &ModulePositionName>};
    case Ident::TremoluxModule:
      return {&ParentName<IAnalogInputVirtual, &IAnalogInputVirtual::get_AnalogInputType, &AnalogInputTypeName>,
              &ExpansionPort, &ChainPosition,
              {"8-Channel Analog Expansion Module", "Tremolux Expansion Module", "Position in connection daisy chain"}};
    case Ident::None: break;
  }
  // Ident::None ends here: the rows keep their labels but show empty values.
  return {&Blank, &Blank, &Blank};
}

}  // namespace

std::array<Row, 3> IdentRowsOf(const IdentRows& ident) {
  const IdentTexts texts = TextsOf(ident.kind);
  // Indices 0, 1 and 2 follow the order type, base, secondary. The pointers refer to string
  // literals, so they outlive the local texts.
  auto help = [&](int row) { return ident.help ? texts.help[row] : nullptr; };
  // A page's typeHelp replaces the type's help only while help is on. With values off, base and
  // secondary are blank, but the type is still shown.
  return {
      Row{.tab = kExpansionTab, .row = ident.type, .label = "Type",
          .help = ident.help && ident.typeHelp ? ident.typeHelp : help(0), .text = texts.type},
      Row{.tab = kExpansionTab, .row = ident.base, .label = "Base Address", .help = help(1),
          .text = ident.values ? texts.base : &Blank},
      Row{.tab = kExpansionTab, .row = ident.secondary, .label = "Secondary Address", .help = help(2),
          .text = ident.values ? texts.secondary : &Blank},
  };
}

}  // namespace lumetra::properties
