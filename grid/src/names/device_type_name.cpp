/*
 * Turns a device type into its model text through a table searched in order.
 */
#include <array>
#include <utility>

#include "names/display_names.h"

namespace lumetra {
namespace {

// Exact values, first match wins (dtPelmora112 shares its value with another model).
constexpr std::array<std::pair<DeviceType, const char*>, 18> kDeviceTypeNames{{
    {dtPelmora100, "Pelmora/100"},     {dtPelmora120, "Pelmora/120"},     {dtPelmora200, "Pelmora/200"},
    {dtPelmora260, "Pelmora/260"},     {dtPelmora216, "Pelmora/216"},     {dtPelmora112, "Pelmora/112"},
    {dtTremolux512, "Tremolux/512"},   {dtTremolux512A, "Tremolux/512"},  {dtTremolux516, "Tremolux/516"},
    {dtTremolux516A, "Tremolux/516"},  {dtTremolux512H, "Tremolux/512H"}, {dtOstrane2000, "Ostrane/2000"},
    {dtOstrane2001, "Ostrane/2001"},   {dtOstrane2002, "Ostrane/2002"},   {dtOstrane2003, "Ostrane/2003"},
    {dtOstrane2004, "Ostrane/2004"},   {dtOstrane2005, "Ostrane/2005"},   {dtPelmora2000, "Ostrane/2000"},
}};

}  // namespace

// The text does not identify the type: the table gives dtTremolux512 and dtTremolux512A the same
// text, and dtPelmora2000 the same as dtOstrane2000. Code that must recognise a device again has
// to keep the enum value.
QString GetDeviceTypeName(DeviceType type) {
  for (const auto& [value, text] : kDeviceTypeNames) {
    if (value == type) return QString::fromLatin1(text);
  }
  return QStringLiteral("Unknown Type");
}

}  // namespace lumetra
