/*
 * Checks device enumeration through the system device enumerator against entries placed in the
 * DeviceRegistry singleton. It covers the order and friendly names of each category, S_FALSE for
 * empty categories, and an injected enumerator failure. It also checks that display names parse
 * back to monikers that bind to the device's filter. Finally it checks how the comma-separated
 * device setting maps to configured devices and their filters.
 */
#include "com/creation.h"
#include "com/property_bag.h"
#include "com/task_memory.h"
#include "dshow/classes.h"
#include "dshow/devices/default_devices.h"
#include "dshow/devices/device_registry.h"
#include "test_filters.h"

#include <gtest/gtest.h>

using namespace zv::dshow;
using namespace zv::dshow::testing;

namespace {

// Used as the creation function for registered devices, so binding such a device builds a
// TestSource.
constexpr auto makeSource = createFilter<TestSource>;

struct Devices : ::testing::Test {
    // Registers two video inputs and one compressor. The second camera's factory always fails with
    // E_ACCESSDENIED, for testing bind errors.
    Devices() {
        registerDeviceClasses();
        DeviceRegistry::instance().setEnumeratorResult(S_OK);
        DeviceRegistry::instance().setDevices({
            {CLSID_VideoInputDeviceCategory, u"cam0", u"虚拟摄像头", makeSource},
            {CLSID_VideoInputDeviceCategory, u"cam1", u"Unplugged camera",
             [](const IID&, void**) {
                 return E_ACCESSDENIED;
             }},
            {CLSID_VideoCompressorCategory, u"xvid", u"Xvid MPEG-4 Codec", makeSource},
        });
        EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, IID_ICreateDevEnum, enumerator.out()),
                  S_OK);
    }
    // Clears the singleton registry so its devices do not leak into other tests.
    ~Devices() override { DeviceRegistry::instance().setDevices({}); }

    // The friendly names and display names of a category, walked as callers walk it.
    std::vector<std::pair<std::u16string, std::u16string>> walk(const GUID& category, HRESULT* result) {
        std::vector<std::pair<std::u16string, std::u16string>> found;
        ComPtr<IEnumMoniker> monikers;
        *result = enumerator->CreateClassEnumerator(category, monikers.put(), 0);
        // S_FALSE leaves no enumerator at all, so the loop must not be reached for an empty
        // category.
        if (*result != S_OK)
            return found;
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            // Adopts the reference Next returned, releasing each moniker at the end of its
            // iteration.
            const auto held = ComPtr<IMoniker>::attach(moniker);
            ComPtr<IPropertyBag> bag;
            EXPECT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.out()), S_OK);
            VARIANT name;
            // The VT_BSTR type asks the property bag for a string value.
            name.vt = VT_BSTR;
            EXPECT_EQ(bag->Read(u"FriendlyName", &name, nullptr), S_OK);
            char16_t* display = nullptr;
            EXPECT_EQ(moniker->GetDisplayName(nullptr, nullptr, &display), S_OK);
            found.emplace_back(name.bstrVal, display);
            // The display name is task memory and the friendly name a BSTR. Both are freed here
            // after being copied into found.
            CoTaskMemFree(display);
            VariantClear(&name);
        }
        return found;
    }

    ComPtr<ICreateDevEnum> enumerator;
};

TEST_F(Devices, ListEachCategoryInOrderWithFriendlyNames) {
    HRESULT hr = S_OK;
    const auto cameras = walk(CLSID_VideoInputDeviceCategory, &hr);
    EXPECT_EQ(hr, S_OK);
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].first, u"虚拟摄像头");
    EXPECT_EQ(cameras[1].first, u"Unplugged camera");
    // Each device gets its own display name even within a category.
    EXPECT_NE(cameras[0].second, cameras[1].second);

    EXPECT_TRUE(walk(CLSID_AudioInputDeviceCategory, &hr).empty());
    EXPECT_EQ(hr, S_FALSE) << "an empty category is no failure";
    ComPtr<IEnumMoniker> none;
    EXPECT_EQ(enumerator->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, none.put(), 0), S_FALSE);
    EXPECT_FALSE(none);

    // Forces CreateClassEnumerator to fail, so the walk returns nothing and reports that error.
    DeviceRegistry::instance().setEnumeratorResult(E_OUTOFMEMORY);
    EXPECT_TRUE(walk(CLSID_VideoInputDeviceCategory, &hr).empty());
    EXPECT_EQ(hr, E_OUTOFMEMORY);
}

TEST_F(Devices, DisplayNamesBindBackToTheirFilter) {
    HRESULT hr = S_OK;
    const auto cameras = walk(CLSID_VideoInputDeviceCategory, &hr);
    ASSERT_EQ(cameras.size(), 2u);
    struct Case {
        std::u16string displayName;
        HRESULT parse;
        HRESULT bind;
    };
    // The second camera parses but fails to bind. A well-formed GUID with an unregistered device
    // name gives MK_E_NOOBJECT, and a malformed GUID gives MK_E_SYNTAX.
    const Case cases[] = {
        {cameras[0].second, S_OK, S_OK},
        {cameras[1].second, S_OK, E_ACCESSDENIED},
        {u"@device:zv:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\gone", MK_E_NOOBJECT, S_OK},
        {u"@device:zv:not-a-guid\\cam0", MK_E_SYNTAX, S_OK},
    };
    for (const Case& c : cases) {
        ComPtr<IMoniker> moniker;
        ULONG eaten = 0;
        ASSERT_EQ(MkParseDisplayName(nullptr, c.displayName.c_str(), &eaten, moniker.put()), c.parse);
        // The bind result is not checked for names that fail to parse.
        if (c.parse != S_OK)
            continue;
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.out()), c.bind);
        // A filter is returned exactly when binding succeeds.
        EXPECT_EQ(static_cast<bool>(filter), c.bind == S_OK);
    }
}

TEST(ConfiguredDevices, TheSettingNamesTheDevicesInItsOrder) {
    const struct {
        const char* setting;
        std::vector<std::u16string> names;
    } cases[] = {
        {"camera,microphone,sound,xvid,ima-adpcm",
         {u"Virtual Camera", u"Virtual Microphone", u"Default Sound Output", u"Xvid MPEG-4 Codec",
          u"IMA ADPCM"}},
        {"xvid,camera-video", {u"Xvid MPEG-4 Codec", u"Virtual Camera (no audio)"}},
        {"bogus,,microphone", {u"Virtual Microphone"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> names;
        for (const auto& device : devicesNamed(c.setting))
            names.push_back(device.friendlyName);
        EXPECT_EQ(names, c.names) << c.setting;
    }
    // Each binds to its filter: the camera with audio has two pins, the other one.
    for (const auto& [setting, pins] : {std::pair{"camera", 2}, std::pair{"camera-video", 1}}) {
        const auto devices = devicesNamed(setting);
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].category, CLSID_VideoInputDeviceCategory);
        ComPtr<IBaseFilter> filter;
        // Each configured device carries its own creation function, called without any moniker.
        ASSERT_EQ(devices[0].create(IID_IBaseFilter, filter.out()), S_OK);
        ComPtr<IEnumPins> list;
        ASSERT_EQ(filter->EnumPins(list.put()), S_OK);
        ComPtr<IPin> pin;
        int count = 0;
        // Counts pins until the enumerator stops returning S_OK.
        while (list->Next(1, pin.put(), nullptr) == S_OK)
            ++count;
        EXPECT_EQ(count, pins) << setting;
    }
}

} // namespace
