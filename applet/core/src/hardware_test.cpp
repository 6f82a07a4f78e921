/*
 * Runs the hardware library's self-tests on one device and gathers the outcome as text.
 * runHardwareTest loads and binds the library, opens the device, runs the FIFO test or the
 * resource tests and closes it again; readFifoSize takes the same path for a single query. The
 * Library object must outlive every call through its pointers, since its destructor unloads the
 * code behind them. The other functions pick message texts, reasons and service names from the
 * type code, the FIFO size or the device record.
 */
#include "applet/hardware_test.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "kernel/os_family.h"
#include "registry/reg_helpers.h"
#include "vorq/config_store/value_names.h"
#include "wintypes/wintypes.h"

namespace applet {
namespace {

using SetHandlerFn = LONG (*)(void (*)(LONG, LONG));
using OpenFn = LONG (*)(const char*);
using GetInfoFn = LONG (*)(LONG, LONG, LONG, DWORD*);
using TestFn = LONG (*)(LONG, LONG, LONG, DWORD*, DWORD*);
using CloseFn = LONG (*)(LONG);

constexpr LONG kInfoDeviceType = 0;
constexpr LONG kInfoFifoSize = 51;
constexpr std::size_t kLastErrorBytes = 255;

std::string moduleFolder() {
  Dl_info info{};
  // dladdr names the module that contains runHardwareTest, so the library is sought beside this
  // code, whatever the current directory is. A module path without a slash gives ".".
  if (!dladdr(reinterpret_cast<void*>(&runHardwareTest), &info) || !info.dli_fname) return ".";
  const std::string path = info.dli_fname;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The library and its five functions, freed at the end of the run.
class Library {
 public:
  // RTLD_NOW resolves the library's symbols here, so an unresolved function shows up as a failed
  // load and not in the middle of a test.
  Library() : handle_(dlopen((moduleFolder() + "/" + kHardwareLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_) dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Binds in the order the test needs them; the first missing one gives the
  // names column its text (a missing vyxGetInfo stops without one).
  bool bind(std::string& names) {
    if (!handle_) {
      names = "Error - Could not load driver \r\n";
      return false;
    }
    setHandler = reinterpret_cast<SetHandlerFn>(dlsym(handle_, "vyxSetDefaultErrorHandler"));
    open = reinterpret_cast<OpenFn>(dlsym(handle_, "vyxOpen"));
    getInfo = reinterpret_cast<GetInfoFn>(dlsym(handle_, "vyxGetInfo"));
    test = reinterpret_cast<TestFn>(dlsym(handle_, "vyxTest"));
    close = reinterpret_cast<CloseFn>(dlsym(handle_, "vyxClose"));
    if (!setHandler) names = "Error - lpfnVyxSetDefaultErrorHandler is null \r\n";
    else if (!open) names = "Error - lpfnVyxOpen is null \r\n";
    else if (!test) names = "Error - lpfnVyxTest is null \r\n";
    else if (!close) names = "Error - lpfnVyxClose is null \r\n";
    return setHandler && open && test && close && getInfo;
  }

  SetHandlerFn setHandler = nullptr;
  OpenFn open = nullptr;
  GetInfoFn getInfo = nullptr;
  TestFn test = nullptr;
  CloseFn close = nullptr;

 private:
  void* handle_;
};

// The same range that familyServiceOf maps to "ostrne2k".
bool isPciBoard(std::int32_t code) { return code >= 17 && code <= 22; }

std::string lastErrorText() {
  auto text = registry::ReadString(HKEY_LOCAL_MACHINE, vorq::config_store::kRootPath,
                                   vorq::config_store::kValueLastError)
                  .value_or("");
  // Keeps room for a terminator within the limit, so at most 254 characters are returned.
  if (text.size() > kLastErrorBytes - 1) text.resize(kLastErrorBytes - 1);
  return text;
}

struct Run {
  Library& library;
  LONG handle;
  TestColumns& columns;

  // The columns stand side by side, so both texts must hold the same number of line ends or the
  // results slip away from their names.
  void add(const char* name, const std::string& result) {
    columns.names += name;
    columns.results += result;
  }
  // available, result
  std::pair<bool, DWORD> run(LONG number, LONG count) {
    DWORD available = 0;
    DWORD result = 0;
    // The library's return value is not used. Both outputs start at 0, so a call that writes
    // nothing reads as not available.
    library.test(handle, number, count, &available, &result);
    return {available != 0, result};
  }
  static std::string passFail(DWORD result) { return result != 0 ? "--> Failed\r\n" : "--> Passed\r\n"; }
};

void detectTremolux(Run& run) {
  // Preset to 11, which stands if the query writes nothing.
  DWORD reported = 11;
  run.library.getInfo(run.handle, 1, kInfoDeviceType, &reported);
  std::int32_t code = static_cast<std::int32_t>(reported);
  constexpr std::array<std::int32_t, 7> kTremolux = {11, 16, 29, 12, 30, 4126, 4127};
  // A type outside the list becomes 11, so the detected code stays within the family: a reported
  // 99 is stored as 11 and shows the 512 line.
  if (std::ranges::find(kTremolux, code) == kTremolux.end()) code = 11;
  const char* line = code == 12 || code == 30 ? "Tremolux/516 Detected\r\n\r\n"
                     : code == 16             ? "Tremolux/512H Detected\r\n\r\n"
                                              : "Tremolux/512 Detected\r\n\r\n";
  run.add(line, "\r\n\r\n");
  run.columns.detected = code;
}

void resourceTests(Run& run, std::int32_t code) {
  run.add("Resource Tests \r\n", "\r\n");
  const auto [baseAvailable, base] = run.run(0, 10);
  if (!baseAvailable) {
    run.add("   Base Address Test\r\n", "--> Not Available\r\n");
    return;
  }
  // For a PCI board the result is a location, not an error: 0x0205 reads as bus 2, slot 5. For
  // other units a nonzero result is a failure and ends the tests here.
  if (isPciBoard(code)) {
    char text[64];
    std::snprintf(text, sizeof text, "--> Bus: %d - Slot: %d\r\n", static_cast<int>((base >> 8) & 0xFF),
                  static_cast<int>(base & 0xFF));
    run.add("   Base Address Test\r\n", text);
  } else {
    run.add("   Base Address Test\r\n", Run::passFail(base));
    if (base != 0) return;
  }
  struct Numbered {
    LONG number;
    LONG count;
    const char* name;
    const char* format;  // null: pass or fail
  };
  constexpr Numbered kChecks[] = {{1, 1, "   Interrupt Level Test\r\n", nullptr},
                                  {2, 1, "   DMA Channel Test \r\n", nullptr}};
  constexpr Numbered kSpeeds[] = {{3, 10000, "   Adc Fifo Input Speed\r\n", "--> %7u samples/sec\r\n"},
                                  {4, 10000, "   Dac Fifo Output Speed\r\n", "--> %7u samples/sec\r\n"},
                                  {5, 10000, "   Digital I/O Input Speed\r\n", "--> %7u bytes/sec\r\n"},
                                  {6, 10000, "   Digital I/O Output Speed\r\n", "--> %7u bytes/sec\r\n"}};
  for (const Numbered& check : kChecks) {
    const auto [available, result] = run.run(check.number, check.count);
    // A test that is not available leaves no line at all, unlike the base address test above.
    if (available) run.add(check.name, Run::passFail(result));
  }
  run.add("\r\nPerformance Tests\r\n", "\r\n\r\n");
  constexpr std::int32_t kKelthorn = 13;
  for (const Numbered& speed : kSpeeds) {
    // Leaving the loop is enough because kSpeeds is in ascending order, with the digital tests 5
    // and 6 last.
    if (code == kKelthorn && speed.number >= 5) break;  // no digital I/O
    const auto [available, result] = run.run(speed.number, speed.count);
    if (available) run.add(speed.name, speedText(speed.format, result));
  }
}

}  // namespace

std::string speedText(const char* format, std::uint32_t rate) {
  if (rate == 0) return "--> Failed\r\n";
  char text[64];
  // The format must take exactly one unsigned argument. The largest rate in the longest format
  // makes 28 characters, well within the buffer.
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(rate));
  return text;
}

bool isTremoluxCode(std::int32_t code) {
  // Clears the network bit, so 4126 is judged as 30 and 4127 as 31.
  const std::int32_t plain = code & ~0x1000;
  return plain == 11 || plain == 12 || plain == 16 || plain == 29 || plain == 30 || plain == 31;
}

TestColumns runHardwareTest(const std::string& aliasName, std::int32_t code, TestKind kind,
                            const std::string& openReason) {
  TestColumns columns;
  Library library;
  // A library that does not load is reported in the names column, not in the error text.
  if (!library.bind(columns.names)) return columns;
  library.setHandler(nullptr);
  const LONG handle = library.open(aliasName.c_str());
  // Only negative values mean failure; 0 is a usable handle.
  if (handle < 0) {
    if (!isPciBoard(code)) columns.error = lastErrorText();
    // The caller's reason is added only when no driver text was found. For PCI boards that text is
    // not looked up, so they get this message.
    if (columns.error.empty()) columns.error = "Error - Could not open device.\r\n" + openReason;
    return columns;
  }
  Run run{library, handle, columns};
  if (kind == TestKind::Fifo) {
    run.add("\r\n", "\r\n");
    const auto [available, result] = run.run(8, 10);
    run.add("Tqm30 FIFO Test\r\n", !available ? "--> Not Available\r\n" : Run::passFail(result));
  } else {
    constexpr std::array<std::int32_t, 7> kTremolux = {11, 16, 29, 12, 30, 4126, 4127};
    // Detection comes first so that its line heads the columns. The resource tests still use the
    // configured code, not the detected one.
    if (std::ranges::find(kTremolux, code) != kTremolux.end()) detectTremolux(run);
    resourceTests(run, code);
  }
  // Must come before the return, where the Library destructor unloads the function called here.
  library.close(handle);
  return columns;
}

bool behindNetworkUnit(const vorq::config_store::DeviceRecord& device) {
  // An empty parent name counts as attached to the computer itself.
  return !device.parentAliasName.empty() &&
         !vorq::config_store::sameDeviceName(device.parentAliasName, vorq::config_store::kComputer);
}

std::string openFailureReason(const vorq::config_store::DeviceRecord& device) {
  if (kernel::CurrentOsFamily() != kernel::OsFamily::Windows9x) return {};
  constexpr std::int32_t kOverNetwork = 0x1000;
  const std::int32_t code = device.deviceType;
  // Tested before the parallel port case because isTremoluxCode ignores the network bit: 4126
  // would otherwise be told to use LPT1.
  if ((code & kOverNetwork) != 0 || behindNetworkUnit(device))
    return "Windows 9x has no network transport: a network unit and the units behind it can be tested under "
           "Windows NT or 2000 only.\r\n";
  constexpr std::array<std::int32_t, 3> kPelmora2000 = {23, 32, 33};
  if (isTremoluxCode(code) || std::ranges::find(kPelmora2000, code) != kPelmora2000.end())
    return "Under Windows 9x the unit's VxD drives the first parallel port (LPT1) only: connect the unit to "
           "LPT1.\r\n";
  return {};
}

std::optional<std::uint32_t> readFifoSize(const std::string& aliasName) {
  Library library;
  std::string ignored;
  if (!library.bind(ignored)) return std::nullopt;
  library.setHandler(nullptr);
  const LONG handle = library.open(aliasName.c_str());
  if (handle < 0) return std::nullopt;
  DWORD size = 0;
  const LONG error = library.getInfo(handle, 1, kInfoFifoSize, &size);
  // Closed before the error is looked at, so a failed query does not leave the device open.
  library.close(handle);
  if (error != 0) return std::nullopt;
  return size;
}

std::string fifoTestQuestion(std::uint32_t fifoSize) {
  // A size of 16777216 gives 4 minutes and 8388608 gives 1 minute. A size of 0 tells nothing about
  // the unit, so the longest time is named.
  const char* minutes = fifoSize > 33999999 ? "8 minutes" : fifoSize > 8999999 ? "4 minutes" : fifoSize >= 1 ? "1 minute"
                                                                                                        : "8 minutes";
  return std::string("Tqm30 FIFO Test could take up to ") + minutes + ".\r\nDo you want to proceed ?";
}

std::string resourceTestQuestion(std::int32_t code) {
  if (isPciBoard(code))
    return "Please make sure the device is properly installed.\nResource conflicts can cause unexpected "
           "results.\nDo you want to proceed ?";
  return "Please make sure the device is properly configured, connected and powered on.\nDo you want to "
         "proceed ?";
}

std::string familyServiceOf(std::int32_t code) {
  struct Range {
    std::int32_t first, last;
    const char* service;
  };
  // Both ends of a range are inclusive. Codes between the ranges, such as 9, 10 and 14, match no
  // row and give an empty name.
  constexpr Range kServices[] = {{0, 4, "pelmr"},       {5, 8, "ostrne"},     {11, 12, "trmlux"},
                                 {16, 16, "trmlux"},    {29, 31, "trmlux"},   {4126, 4127, "trmlux"},
                                 {13, 13, "kelthn"},    {17, 22, "ostrne2k"}, {23, 23, "pelmr2k"},
                                 {32, 33, "pelmr2k"},   {4119, 4119, "pelmr2k"}};
  for (const Range& range : kServices) {
    if (code >= range.first && code <= range.last) return range.service;
  }
  return {};
}

}  // namespace applet
