// The system VM and the others, as a VxD tells a request's VM apart.
#include <gtest/gtest.h>

#include <thread>

#include "vmm/virtual_machines.h"

namespace {

TEST(VmmVirtualMachines, ThreadsRunInTheSystemVmUnlessTheyEnterAnother) {
  const vmm::VmHandle system = vmm::SystemVmHandle();
  EXPECT_NE(system, 0u);
  EXPECT_EQ(vmm::CurrentVmHandle(), system);
  EXPECT_TRUE(vmm::IsSystemVm(system));
  {
    vmm::ScopedOtherVm dosBox;
    EXPECT_EQ(vmm::CurrentVmHandle(), dosBox.handle());
    EXPECT_FALSE(vmm::IsSystemVm(dosBox.handle()));
    vmm::VmHandle seenByOtherThread = 0;
    std::thread([&] { seenByOtherThread = vmm::CurrentVmHandle(); }).join();
    EXPECT_EQ(seenByOtherThread, system);
    vmm::ScopedOtherVm another;
    EXPECT_NE(another.handle(), dosBox.handle());
  }
  EXPECT_EQ(vmm::CurrentVmHandle(), system);
}

}  // namespace
