// A refused call raised through the clients' wrapper (MODEL_CALL and
// com::Call) carries the model's own text whichever of the object's
// interfaces the client holds it by, and never an earlier call's text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "acquisition_test_support.h"
#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/com_error.h"
#include "com/model_call.h"
#include "com/model_client.h"
#include "com/report_error.h"
#include "base/saved_text.h"
#include "quendo/analog_io.h"
#include "quendo/conditions.h"
#include "quendo/devices.h"
#include "system_on_fake_hardware.h"

namespace {

using acquisition_test::TakeError;

VARIANT Missing() { return com::MissingArgument(); }

constexpr CLSID kEarlierClass = com::Guid("6F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0");
constexpr char kEarlierText[] = "an earlier call's text";

// One refused call, as a client makes it without the wrapper and through it.
struct RefusedCall {
  std::string name;
  std::function<HRESULT()> raw;
  std::function<void()> wrapped;
};
#define QUENDO_REFUSED(name, pointer, call) \
  RefusedCall { name, [=] { return (pointer)->call; }, [=] { MODEL_CALL(pointer, call); } }

class WrapperTest : public devices_test::SystemOnFakeHardware {
 protected:
  void SetUp() override {
    SystemOnFakeHardware::SetUp();
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    ASSERT_EQ(acq_->get_Devices(&devices_), S_OK);
  }
  void TearDown() override {
    devices_.Release();
    acq_.Release();
    SystemOnFakeHardware::TearDown();
  }

  CComPtr<IDevice> AddDevice(DeviceType type) {
    CComPtr<IDevice> device;
    EXPECT_EQ(devices_->Add(type, Missing(), &device), S_OK) << TakeError().description;
    return device;
  }
  static CComPtr<IInputChannel> DirectInput(IDevice* device) {
    CComPtr<IAnalogInputs> inputs;
    CComPtr<IAnalogInput> input;
    CComPtr<IInputChannels> channels;
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(device->get_AnalogInputs(&inputs), S_OK);
    EXPECT_EQ(inputs->Add(aitDirect, dbcVyxChannel0, Missing(), &input), S_OK) << TakeError().description;
    EXPECT_EQ(input->get_Channels(&channels), S_OK);
    EXPECT_EQ(channels->get_Item(1, &channel), S_OK);
    return channel;
  }
  // The channel as OutputChannels.Item answers it.
  static CComPtr<IOutputChannel> DirectOutput(IDevice* device) {
    CComPtr<IAnalogOutputs> outputs;
    CComPtr<IAnalogOutput> output;
    CComPtr<IOutputChannels> channels;
    CComPtr<IOutputChannel> channel;
    EXPECT_EQ(device->get_AnalogOutputs(&outputs), S_OK);
    EXPECT_EQ(outputs->Add(aotDirect, dbcVyxDirectOutput0, CComVariant(0), &output), S_OK) << TakeError().description;
    EXPECT_EQ(output->get_Channels(&channels), S_OK);
    EXPECT_EQ(channels->get_Item(1, &channel), S_OK);
    return channel;
  }
  // The acquisition's scan-count stop's one parameter (never below zero).
  CComPtr<IParameter> ScanCountParameter() {
    CComPtr<IStops> stops;
    CComPtr<IStop> stop;
    CComPtr<IParameters> parameters;
    CComPtr<IParameter> parameter;
    EXPECT_EQ(acq_->get_Stops(&stops), S_OK);
    EXPECT_EQ(stops->get_ItemByType(sptScanCount, &stop), S_OK);
    if (!stop) return {};
    EXPECT_EQ(stop->get_Parameters(&parameters), S_OK);
    EXPECT_EQ(parameters->get_Item(1, &parameter), S_OK);
    return parameter;
  }

  std::vector<RefusedCall> Refusals() {
    const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
    const CComPtr<IDevice> unit = AddDevice(dtPelmora2000);
    const CComPtr<IPelmora2000> model = unit.As<IPelmora2000>();
    const CComPtr<IInputChannel> input = DirectInput(board);
    const CComPtr<IScannable> scannable = input.As<IScannable>();
    const CComPtr<IOutputChannel> output = DirectOutput(board);
    const CComPtr<IParameter> parameter = ScanCountParameter();
    EXPECT_TRUE(model && input && scannable && output && parameter);
    const CComBSTR tooLong(std::u16string(quendo::kLongestSavedText + 1, u'n'));
    const CComBSTR control(std::u16string_view(u"a\x01"));
    const CComPtr<IAcq> acq = acq_;
    return {
        QUENDO_REFUSED("IAcq::put_Name", acq, put_Name(tooLong)),
        QUENDO_REFUSED("IDevice::put_Name", board, put_Name(tooLong)),
        QUENDO_REFUSED("IPelmora2000::put_Name", model, put_Name(tooLong)),
        QUENDO_REFUSED("IInputChannel::put_Name", input, put_Name(tooLong)),
        QUENDO_REFUSED("IInputChannel::put_UserM", input, put_UserM(0.0f)),
        QUENDO_REFUSED("IInputChannel::put_UnitsLabel", input, put_UnitsLabel(control)),
        QUENDO_REFUSED("IInputChannel::put_EngrUnits", input, put_EngrUnits(static_cast<UnitType>(999))),
        QUENDO_REFUSED("IInputChannel::put_SamplingInterval", input, put_SamplingInterval(csi1ms)),
        QUENDO_REFUSED("IScannable::put_UserM", scannable, put_UserM(0.0f)),
        QUENDO_REFUSED("IOutputChannel::put_OutputValue", output, put_OutputValue(100.0f)),
        QUENDO_REFUSED("IDevice::put_BufferSize", unit, put_BufferSize(0)),
        QUENDO_REFUSED("IPelmora2000::put_BufferSize", model, put_BufferSize(0)),
        QUENDO_REFUSED("IPelmora2000::put_BufferSize above", model, put_BufferSize(5000001)),
        QUENDO_REFUSED("IPelmora2000::put_ExternalClockDivisor", model, put_ExternalClockDivisor(0)),
        QUENDO_REFUSED("IParameter::put_Value", parameter, put_Value(-1.0f)),
        RefusedCall{"com::Call IPelmora2000::put_ExternalClockDivisor",
                    [=] { return model->put_ExternalClockDivisor(65536); },
                    [=] { com::Call(model, &IPelmora2000::put_ExternalClockDivisor, LONG{65536}); }},
    };
  }

  CComPtr<IAcq> acq_;
  CComPtr<IDevices> devices_;
};

// Each refusal, made raw, leaves the model's text; through the wrapper,
// with an earlier call's error object left pending that names an interface
// the object answers, it raises the same code with the model's text.
TEST_F(WrapperTest, EveryRefusalCarriesTheModelsTextWhicheverInterfaceWasCalled) {
  const std::vector<RefusedCall> refusals = Refusals();
  ASSERT_FALSE(HasFailure());
  for (const RefusedCall& call : refusals) {
    SCOPED_TRACE(call.name);
    const HRESULT code = call.raw();
    ASSERT_TRUE(FAILED(code));
    const std::string text = TakeError().description;
    ASSERT_FALSE(text.empty()) << "the model gives its text";
    com::ReportError(E_FAIL, kEarlierClass, IVyxBase::iid, kEarlierText);
    try {
      call.wrapped();
      ADD_FAILURE() << "no exception";
    } catch (const com::ComError& e) {
      EXPECT_EQ(e.Error(), code);
      EXPECT_EQ(e.Description(), text);
      EXPECT_EQ(e.Message(), text);
    }
    TakeError();
  }
}

// A reference that is itself reached through the wrapper (a collection's
// item) is made once, before the call: it leaves the refusal its text, both in
// the error raised and on the thread for the displays, whatever order the
// compiler evaluates a call's arguments in.
TEST_F(WrapperTest, AReferenceReachedThroughTheWrapperLeavesTheRefusalItsText) {
  ASSERT_TRUE(ScanCountParameter());
  CComPtr<IStops> stops;
  CComPtr<IStop> stop;
  CComPtr<IParameters> parameters;
  ASSERT_EQ(acq_->get_Stops(&stops), S_OK);
  ASSERT_EQ(stops->get_ItemByType(sptScanCount, &stop), S_OK);
  ASSERT_EQ(stop->get_Parameters(&parameters), S_OK);
  int made = 0;
  const auto first = [&] {
    ++made;
    CComPtr<IParameter> parameter;
    MODEL_CALL(parameters, get_Item(1, &parameter));
    return parameter;
  };
  try {
    MODEL_CALL(first(), put_Value(-5));
    ADD_FAILURE() << "no exception";
  } catch (const com::ComError& e) {
    EXPECT_FALSE(e.Description().empty());
    EXPECT_EQ(TakeError().description, e.Description()) << "the displays read the thread's error object";
  }
  EXPECT_EQ(made, 1);
}

// A call that fails without an error object of its own raises no text,
// whatever an earlier call left pending on the thread.
TEST_F(WrapperTest, AFailureWithoutItsOwnErrorObjectCarriesNoEarlierText) {
  const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  ASSERT_TRUE(board);
  EXPECT_TRUE(FAILED(board->get_Name(nullptr)));
  ASSERT_TRUE(TakeError().description.empty()) << "the case needs a failure without an error object";
  com::ReportError(E_FAIL, kEarlierClass, IVyxBase::iid, kEarlierText);
  try {
    MODEL_CALL(board, get_Name(nullptr));
    ADD_FAILURE() << "no exception";
  } catch (const com::ComError& e) {
    EXPECT_EQ(e.Description(), "");
    EXPECT_NE(e.Message(), kEarlierText);
  }
  TakeError();
}

}  // namespace
