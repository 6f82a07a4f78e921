#include "value_table.h"

#include "vorq/config_store/device_types.h"
#include "vorq/config_store/value_names.h"

namespace vorq::config_store::detail {
namespace {

constexpr DwordCell F(IntField field) { return {DwordCell::Field, field, 0}; }
constexpr DwordCell C(std::int32_t value) { return {DwordCell::Constant, nullptr, value}; }
constexpr DwordCell kSkip{DwordCell::Skip, nullptr, 0};

using R = DeviceRecord;

// Written in this order; texts after the numbers, the names last.
constexpr DwordValue kDwordValues[] = {
    // name                 load into          also into      required by        restore
    //                      PcCard            NetworkUnit        Unit               Kelthorn           Board
    {kValueSocket, &R::socket, nullptr, kRequiredByPcCards, false,
     {F(&R::socket), kSkip, kSkip, kSkip, kSkip}},
    {kValueBasePortAddress, &R::baseAddress, &R::portIndex, kRequiredByOthers, false,
     {F(&R::baseAddress), F(&R::portIndex), F(&R::portIndex), F(&R::portIndex), F(&R::baseAddress)}},
    {kValueDmaChannel, &R::dmaChannel, nullptr, kRequiredByOthers, false,
     {C(0), F(&R::dmaChannel), F(&R::dmaChannel), C(0), F(&R::dmaChannel)}},
    {kValueInterruptLevel, &R::interruptLevel, nullptr, kRequiredByOthers, false,
     {F(&R::interruptLevel), C(0), F(&R::interruptLevel), F(&R::interruptLevel), F(&R::interruptLevel)}},
    {kValueDeviceType, &R::deviceType, nullptr, kRequiredByAll, false,
     {F(&R::deviceType), F(&R::deviceType), F(&R::deviceType), F(&R::deviceType), F(&R::deviceType)}},
    {kValueProtocol, &R::protocol, nullptr, kRequiredByOthers, false,
     {C(0), C(7), F(&R::protocol), F(&R::protocol), F(&R::protocol)}},
    {kValueExpPorts, &R::expPorts, nullptr, kOptional, true,
     {F(&R::expPorts), F(&R::expPorts), F(&R::expPorts), F(&R::expPorts), F(&R::expPorts)}},
    {kValueIpAuto, &R::ipAuto, nullptr, kOptional, false,
     {kSkip, F(&R::ipAuto), kSkip, kSkip, kSkip}},
    {kValueDriverInstance, &R::driverInstance, nullptr, kOptional, false,
     {F(&R::driverInstance), kSkip, kSkip, kSkip, kSkip}},
    {kValueVyxModel, &R::vyxModel, nullptr, kOptional, false,
     {F(&R::vyxModel), kSkip, kSkip, kSkip, kSkip}},
};

constexpr TextValue kTextValues[] = {
    // name                  field                when absent        required by     restore
    //                                                           PcCard NetworkUnit Unit Kelthorn Board
    {kValueIpAddress, &R::ipAddress, kDefaultIpAddress, kOptional, false, {false, true, true, true, true}},
    {kValueSerialNum, &R::serialNum, kDefaultSerialNum, kOptional, false, {false, true, false, false, false}},
    {kValueParentAliasName, &R::parentAliasName, kComputer, kOptional, true, {true, true, true, true, true}},
    {kValueAliasName, &R::aliasName, {}, kRequiredByAll, false, {true, true, true, true, true}},
};

}  // namespace

std::span<const DwordValue> dwordValues() { return kDwordValues; }
std::span<const TextValue> textValues() { return kTextValues; }

std::uint8_t requirementOf(Family family) {
  return familyInfo(family).layout == WriteLayout::PcCard ? kRequiredByPcCards : kRequiredByOthers;
}

WriteLayout layoutOf(Family family, std::int32_t code) {
  return isNetworkUnitCode(code) ? WriteLayout::NetworkUnit : familyInfo(family).layout;
}

}  // namespace vorq::config_store::detail
