// The socket search over the Plug and Play keys: a started card of either
// model in the socket asked for, and nothing read beyond a value's length.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "registry/win32_registry.h"
#include "store_fixture.h"
#include "vorq/config_store/pc_card_sockets.h"

namespace vorq::config_store {
namespace {

class PcCardSocketsTest : public testing::StoreTest {
 protected:
  // An instance key; `allocConfig` empty: not started.
  static void PlantCard(const std::string& deviceKey, unsigned instance, DWORD socket, std::vector<BYTE> allocConfig) {
    const std::string path = std::string(kPcCardEnumKey) + "\\" + deviceKey + "\\" + std::to_string(instance);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "UINumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&socket), sizeof socket);
    RegCloseKey(key);
    if (allocConfig.empty()) return;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (path + "\\Control").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "AllocConfig", 0, REG_BINARY, allocConfig.data(), static_cast<DWORD>(allocConfig.size()));
    RegCloseKey(key);
  }

  // A resource list with the interrupt at byte 24 and the I/O base at byte 40.
  static std::vector<BYTE> Started(BYTE interrupt, std::uint16_t base, std::size_t size = 52) {
    std::vector<BYTE> bytes(size, 0);
    if (size > 24) bytes[24] = interrupt;
    if (size > 41) {
      bytes[40] = static_cast<BYTE>(base);
      bytes[41] = static_cast<BYTE>(base >> 8);
    }
    return bytes;
  }
};

constexpr const char* k12Bit = "Zantro_Inc-PCMCIA_12-bit_Analog_Input-A50C";
constexpr const char* k16Bit = "ZANTRO_INC-PCMCIA_16-BIT_ANALOG_INPUT-1F2";

TEST_F(PcCardSocketsTest, FindsTheStartedCardOfEitherModelInItsSocket) {
  PlantCard(k12Bit, 1, 0, Started(9, 0x240));
  PlantCard(k16Bit, 2, 3, Started(11, 0x300));
  PlantCard(k16Bit, 1, 1, {});  // not started
  PlantCard("Other_Maker-Card", 1, 2, Started(5, 0x100));

  const std::optional<PcCardInSocket> first = findPcCardSocket(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->deviceType, 9);
  EXPECT_EQ(first->instance, 1u);
  EXPECT_EQ(first->interrupt, 9);
  EXPECT_EQ(first->ioBase, 0x240);
  EXPECT_EQ(first->model, 0xA50Cu);

  const std::optional<PcCardInSocket> last = findPcCardSocket(3);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->deviceType, 10);  // the model name matches without regard to case
  EXPECT_EQ(last->instance, 2u);
  EXPECT_EQ(last->ioBase, 0x300);
  EXPECT_EQ(last->model, 0x1F2u);

  for (int empty : {1, 2, 4, -1}) EXPECT_FALSE(findPcCardSocket(empty)) << "socket " << empty;
}

// An AllocConfig too short to hold the I/O base is no started card: the
// bytes past its end are never taken for the range.
TEST_F(PcCardSocketsTest, ShortAllocConfigIsNoCard) {
  for (std::size_t size : {1u, 4u, 25u, 41u}) {
    PlantCard(k12Bit, 1, 0, std::vector<BYTE>(size, 0x7F));
    EXPECT_FALSE(findPcCardSocket(0)) << size << " bytes";
  }
  PlantCard(k12Bit, 1, 0, Started(9, 0x240, 42));
  EXPECT_TRUE(findPcCardSocket(0));
}

}  // namespace
}  // namespace vorq::config_store
