// What this computer's system does for the acquisitions of other computers:
// its remote-device collection makes devices of this computer for them, and
// MyInstalledDevices lists this computer's devices for them, each keeping the
// server object that asked alive for as long as it lives.
#include <atomic>
#include <vector>

#include "devices_road_fixture.h"
#include "quendo/system.h"

namespace devices_test {
namespace {

// A server object that counts the references others hold on it.
class ServerProbe final : public IUnknown {
 public:
  // Answers for IUnknown alone. The out pointer is cleared before the interface is compared, so a
  // refused caller is left with null, and a null out pointer is turned away before anything is
  // written through it. Success adds a reference, which the caller has to release.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IUnknown::iid) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IUnknown*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override { return --references_; }  // lives on the test's stack
  ULONG References() const { return references_; }

 private:
  // Starts at one for the test's own hold, so a reading of 1 means that nobody else holds the
  // server. Atomic, so the count stays right when references come and go on another thread.
  std::atomic<ULONG> references_{1};
};

class RemoteCollectionTest : public RoadAcquisitionTest {
 protected:
  // Asks the system anew on each call, which lets a test see whether the same collection comes
  // back or another one.
  CComPtr<IRemoteDevices> Collection() {
    CComPtr<IRemoteDevices> remote;
    EXPECT_EQ(system_.As<_IIntSystem>()->get_RemoteDevices(&remote), S_OK);
    return remote;
  }
  // Reads the names in list order; items count from 1. It returns a value, so its checks are
  // EXPECT: gtest's ASSERT macros need a void function.
  std::vector<std::u16string> Names(IInstalledDevices* list) {
    std::vector<std::u16string> names;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IInstalledDevice> item;
      CComBSTR name;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      EXPECT_EQ(item->get_Name(&name), S_OK);
      // The name is copied into the vector here, before the BSTR is freed at the end of the pass.
      names.emplace_back(com::BstrView(name));
    }
    return names;
  }
};

TEST_F(RemoteCollectionTest, TheSystemsCollectionMakesOpenableDevicesForAnAcquisitionAndKeepsNone) {
  CComPtr<IRemoteDevices> remote = Collection();
  ASSERT_TRUE(remote);
  CComBSTR name;
  ASSERT_EQ(remote->get_Name(&name), S_OK);
  EXPECT_EQ(com::BstrView(name), u"Remote Devices Collection");

  // Declared outside the block below, so it outlives the devices that release it.
  ServerProbe server;
  {
    CComPtr<IDevice> byType;
    ASSERT_EQ(remote->CreateDevice(dtOstrane2000, acq_, &server, &byType), S_OK) << TakeErrorText();
    DeviceType type = dtUnknown;
    ASSERT_EQ(byType->get_DeviceType(&type), S_OK);
    EXPECT_EQ(type, dtOstrane2000);
    CComPtr<IVyxBase> parent;
    ASSERT_EQ(byType->get_Parent(&parent), S_OK);
    // Compares object identity: the parent arrives as IVyxBase while the fixture holds the
    // acquisition through another interface.
    EXPECT_TRUE(parent.IsEqualObject(acq_.Get()));

    CComPtr<IDevice> byName;
    // Asked for in lower case, so the lookup has to ignore case; the name read back below is
    // PciBoard.
    ASSERT_EQ(remote->CreateDeviceByName(CComBSTR(std::u16string_view(u"pciboard")), acq_, &server, &byName), S_OK)
        << TakeErrorText();
    CComBSTR boundName;
    ASSERT_EQ(byName->get_Name(&boundName), S_OK);
    EXPECT_EQ(com::BstrView(boundName), u"PciBoard") << "the store's spelling";
    // It opens the board of this computer, and holds it against others.
    ASSERT_EQ(byName->put_ManualLock(VARIANT_TRUE), S_OK) << TakeErrorText();
    CComPtr<IDevice> rival;
    // Adding a second device for the same board succeeds; the clash shows only when the rival
    // tries to lock it.
    ASSERT_EQ(devices_->AddByName(CComBSTR(std::u16string_view(u"PciBoard")), Missing(), &rival), S_OK);
    EXPECT_TRUE(FAILED(rival->put_ManualLock(VARIANT_TRUE)));
    TakeErrorText();
    EXPECT_EQ(byName->put_ManualLock(VARIANT_FALSE), S_OK);

    // One for the test, one for byType and one for byName. The rival came from the acquisition's
    // own collection and was given no server.
    EXPECT_EQ(server.References(), 3u) << "each device keeps the server";
    // Starts at -1, so the zero expected below has to be written by the call.
    LONG kept = -1;
    ASSERT_EQ(remote->get_Count(&kept), S_OK);
    EXPECT_EQ(kept, 0);
    LONG inAcquisition = -1;
    ASSERT_EQ(devices_->get_Count(&inAcquisition), S_OK);
    EXPECT_EQ(inAcquisition, 1) << "only the rival joined the acquisition";
  }
  EXPECT_EQ(server.References(), 1u) << "the devices let the server go";
}

TEST_F(RemoteCollectionTest, RefusedRequestsMakeNothing) {
  CComPtr<IRemoteDevices> remote = Collection();
  ServerProbe server;
  CComPtr<IDevice> device;
  // A parent that is no acquisition: refused without a text.
  EXPECT_EQ(remote->CreateDevice(dtOstrane2000, system_, &server, &device), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "");
  EXPECT_FALSE(device);
  // A type without a model fails as the factory says, whatever the parent.
  EXPECT_EQ(remote->CreateDevice(static_cast<DeviceType>(0x7777), system_, &server, &device), VYX_E_INVALID_VALUE);
  EXPECT_FALSE(device);
  // Takes this refusal's text, so that the comparison below is about the failed name lookup alone.
  TakeErrorText();
  EXPECT_EQ(remote->CreateDeviceByName(CComBSTR(std::u16string_view(u"Nowhere")), acq_, &server, &device),
            VYX_E_HARDWARE_NOT_FOUND);
  EXPECT_EQ(TakeErrorText(), "The device 'Nowhere' was not found on the system.");
  EXPECT_FALSE(device);
  // The other arguments are those of a request that succeeds, so the null out pointer alone is the
  // reason for the refusal.
  EXPECT_EQ(remote->CreateDevice(dtOstrane2000, acq_, &server, nullptr), VYX_E_NULL_POINTER);
  // Four requests were refused with this server, and none of them kept a reference to it.
  EXPECT_EQ(server.References(), 1u);
}

TEST_F(RemoteCollectionTest, MyInstalledDevicesListsThisComputersDevicesForTheAcquisition) {
  ServerProbe server;
  CComPtr<IInstalledDevices> ours;
  // The acquisition's own list is the yardstick for the one made on behalf of the server object.
  ASSERT_EQ(acq_->get_InstalledDevices(Missing(), &ours), S_OK);
  {
    CComPtr<IInstalledDevices> forThem;
    ASSERT_EQ(system_.As<_IIntSystem>()->MyInstalledDevices(acq_, &server, &forThem), S_OK) << TakeErrorText();
    EXPECT_NE(forThem.Get(), ours.Get()) << "a new list";
    EXPECT_EQ(Names(forThem), Names(ours));
    // Two empty lists would also compare equal above.
    EXPECT_FALSE(Names(forThem).empty());
    CComBSTR computer, here;
    ASSERT_EQ(forThem->get_ComputerName(&computer), S_OK);
    ASSERT_EQ(ours->get_ComputerName(&here), S_OK);
    EXPECT_EQ(com::BstrView(computer), com::BstrView(here));
    CComPtr<IVyxBase> parent;
    ASSERT_EQ(forThem->get_Parent(&parent), S_OK);
    EXPECT_TRUE(parent.IsEqualObject(acq_.Get()));
    // The test's own reference plus the one the list holds until the block ends.
    EXPECT_EQ(server.References(), 2u);
  }
  EXPECT_EQ(server.References(), 1u);
  EXPECT_EQ(system_.As<_IIntSystem>()->MyInstalledDevices(acq_, &server, nullptr), VYX_E_NULL_POINTER);
}

TEST_F(RemoteCollectionTest, CloseLetsTheCollectionGoAndAskingMakesANewOne) {
  CComPtr<IRemoteDevices> before = Collection();
  EXPECT_TRUE(before.IsEqualObject(Collection().Get())) << "one collection while the system is open";
  ASSERT_EQ(system_->Close(), S_OK);
  acq_->Abort();
  CComPtr<IRemoteDevices> after = Collection();
  ASSERT_TRUE(after);
  // The old collection is still held by before, so its address cannot be reused and a differing
  // identity really means a new object.
  EXPECT_FALSE(after.IsEqualObject(before.Get()));
}

}  // namespace
}  // namespace devices_test
