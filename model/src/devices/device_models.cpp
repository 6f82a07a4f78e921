/*
 * Keeps the fixed, compile-time table that tells one device model from another, and gives
 * read-only access to it as a whole or by type value. Each row ties a type value to a class ID, a
 * factory for the model's interface and the flags for its optional features. Rows are filled by
 * position, so their values must keep the field order of DeviceModel; two neighbouring bools
 * swapped would still compile. The saving and loading code branches on such flags, so changing one
 * in a row can also change which properties a device element holds.
 */
#include "devices/device_models.h"

#include <algorithm>

#include "devices/model_face.h"

namespace quendo {

namespace {

using enum SavedDiffMode;

// clang-format off
// type              class                face                         jumper set    saved       clock    Pxm84
//                                                                             on    DiffMode    divisor
constexpr DeviceModel kModels[] = {
    {dtPelmora100,   &CLSID_Pelmora100,   &MakeFace<IPelmora100>,   true,  true,  kAlways,     false, false},
    {dtPelmora120,   &CLSID_Pelmora120,   &MakeFace<IPelmora120>,   true,  false, kAlways,     false, false},
    {dtPelmora200,   &CLSID_Pelmora200,   &MakeFace<IPelmora200>,   false, false, kAlways,     false, false},
    {dtPelmora260,   &CLSID_Pelmora260,   &MakeFace<IPelmora260>,   false, false, kAlways,     false, false},
    {dtPelmora216,   &CLSID_Pelmora216,   &MakeFace<IPelmora216>,   false, false, kAlways,     false, false},
    {dtOstrane100,   &CLSID_Ostrane100,   &MakeFace<IOstrane100>,   false, false, kSinceLater, false, false},
    {dtOstrane112,   &CLSID_Ostrane112,   &MakeFace<IOstrane112>,   false, false, kSinceLater, false, false},
    {dtOstrane200,   &CLSID_Ostrane200,   &MakeFace<IOstrane200>,   false, false, kSinceLater, false, false},
    {dtOstrane216,   &CLSID_Ostrane216,   &MakeFace<IOstrane216>,   false, false, kSinceLater, false, false},
    {dtVyx112,       &CLSID_Vyx112,       &MakeFace<IVyx112>,       false, false, kSinceLater, false, false},
    {dtVyx216,       &CLSID_Vyx216,       &MakeFace<IVyx216>,       false, false, kSinceLater, false, false},
    {dtTremolux512,  &CLSID_Tremolux512,  &MakeFace<ITremolux512>,  false, false, kNone,       false, false},
    {dtTremolux516,  &CLSID_Tremolux516,  &MakeFace<ITremolux516>,  false, false, kNone,       true,  false},
    {dtKelthorn66,   &CLSID_Kelthorn66,   &MakeFace<IKelthorn66>,   false, false, kNone,       false, false},
    {dtTremolux512A, &CLSID_Tremolux512A, &MakeFace<ITremolux512A>, false, false, kNone,       true,  false},
    {dtTremolux516A, &CLSID_Tremolux516A, &MakeFace<ITremolux516A>, false, false, kNone,       true,  false},
    {dtTremolux512H, &CLSID_Tremolux512H, &MakeFace<ITremolux512H>, false, false, kNone,       false, false},
    {dtOstrane2000,  &CLSID_Ostrane2000,  &MakeFace<IOstrane2000>,  false, false, kNone,       false, false},
    {dtOstrane2001,  &CLSID_Ostrane2001,  &MakeFace<IOstrane2001>,  false, false, kNone,       false, false},
    {dtOstrane2002,  &CLSID_Ostrane2002,  &MakeFace<IOstrane2002>,  false, false, kNone,       false, false},
    {dtOstrane2003,  &CLSID_Ostrane2003,  &MakeFace<IOstrane2003>,  false, false, kNone,       false, false},
    {dtOstrane2004,  &CLSID_Ostrane2004,  &MakeFace<IOstrane2004>,  false, false, kNone,       false, false},
    {dtOstrane2005,  &CLSID_Ostrane2005,  &MakeFace<IOstrane2005>,  false, false, kNone,       false, false},
    {dtPelmora2000,  &CLSID_Pelmora2000,  &MakeFace<IPelmora2000>,  false, false, kNone,       true,  false},
    {dtPelmora2001,  &CLSID_Pelmora2001,  &MakeFace<IPelmora2001>,  false, false, kNone,       false, false},
    {dtPelmora2002,  &CLSID_Pelmora2002,  &MakeFace<IPelmora2002>,  false, false, kNone,       false, false},
    {dtPelmora2003,  &CLSID_Pelmora2003,  &MakeFace<IPelmora2003>,  false, false, kNone,       false, false},
    {dtPelmora2004,  &CLSID_Pelmora2004,  &MakeFace<IPelmora2004>,  false, false, kNone,       false, false},
    {dtTqm41,        &CLSID_Tqm41,        &MakeFace<ITqm41>,        false, false, kNone,       true,  true},
    {dtPelmora112,   &CLSID_Pelmora112,   &MakeFace<IPelmora112>,   true,  false, kAlways,     false, false},
    {dtTqm40,        &CLSID_Tqm40,        &MakeFace<ITqm40>,        false, false, kNone,       true,  true},
};
// clang-format on

}  // namespace

// The span views the static table itself, not a copy, so it stays valid for the whole run and the
// caller frees nothing. Rows come in table order, which is not grouped by series: dtPelmora112
// stands between the two Tqm rows.
std::span<const DeviceModel> DeviceModels() noexcept { return kModels; }

// Callers must test for null before using the row. A row that is found has static lifetime, so its
// pointer can be kept.
const DeviceModel* FindDeviceModel(LONG type) noexcept {
  // Compares the whole value with each row's type, from the top, so a value that combines several
  // type bits matches no row. The scan does not depend on row order, but if two rows shared a type
  // only the first would be found.
  const auto found = std::ranges::find(kModels, type, &DeviceModel::type);
  // For an array the iterator is a plain pointer, so a hit is returned as it is; the end pointer
  // lies past the last row and must not reach a caller.
  return found == std::end(kModels) ? nullptr : found;
}

}  // namespace quendo
