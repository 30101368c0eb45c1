/*
 * Tests how the deinterlace filter saves and loads its settings through IPersistStream and which
 * changes mark it dirty. It also tests how its switches map to modes, its null-argument checks and
 * the interfaces it answers. Streams are in memory, built either by saving a filter or word by
 * word for the older or broken layouts.
 */
#include "dshow/tests/test_filters.h"
#include "filters/deinterlace_filter.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace mavisto;
using zv::dshow::testing::Held;

namespace {

// Size of the version header at the start of the stream: twelve UTF-16 characters, as the expected
// bytes below show.
constexpr std::size_t VersionBytes = 24;

// Saves into a memory stream, finds the size by seeking to the end, then rewinds and reads every
// byte back.
std::vector<BYTE> saved(CDeinterlaceFilter* filter, BOOL clearDirty = TRUE) {
    auto stream = CreateMemoryStream();
    EXPECT_EQ(filter->Save(stream.get(), clearDirty), S_OK);
    std::uint64_t size = 0;
    stream->Seek(0, STREAM_SEEK_END, &size);
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    std::vector<BYTE> bytes(size);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(size), &read);
    return bytes;
}

// Writes the WriteInt(0) header, then each word in native byte order, then the raw tail bytes, and
// rewinds so Load reads from the start.
ComPtr<IStream> streamOf(const std::vector<std::int32_t>& words, const std::vector<BYTE>& tail = {}) {
    auto stream = CreateMemoryStream();
    WriteInt(stream.get(), 0);
    stream->Write(words.data(), static_cast<ULONG>(words.size() * 4), nullptr);
    stream->Write(tail.data(), static_cast<ULONG>(tail.size()), nullptr);
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    return stream;
}

std::u16string nameOf(CDeinterlaceFilter* filter) {
    zv::com::Bstr name;
    EXPECT_EQ(filter->GetPluginName(name.out()), S_OK);
    return name.get() ? std::u16string(name.view()) : u"<none>";
}

std::vector<BYTE> utf16Bytes(std::u16string_view text) {
    // The extra character's two bytes stay zero as the terminator, so u"short" gives 12 bytes.
    std::vector<BYTE> bytes((text.size() + 1) * 2);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

TEST(DeinterlaceSettings, ADefaultFilterSavesModeFieldOrderAndName) {
    Held<CDeinterlaceFilter> filter(u"d-isp filter");
    const auto bytes = saved(filter.get());
    std::vector<BYTE> expected;
    for (const char c : std::string("00000000000 ")) {
        expected.push_back(static_cast<BYTE>(c));
        expected.push_back(0);
    }
    // Four native 32-bit words follow. 1026 is the default mode, and 20 is the name's byte length:
    // the nine characters of di_moComp plus a terminator, two bytes each.
    for (const std::int32_t word : {120, 1026, 1, 20})
        expected.insert(expected.end(), reinterpret_cast<const BYTE*>(&word),
                        reinterpret_cast<const BYTE*>(&word) + 4);
    const auto name = utf16Bytes(u"di_moComp");
    expected.insert(expected.end(), name.begin(), name.end());
    EXPECT_EQ(bytes, expected);
    std::uint64_t sizeMax = 0;
    EXPECT_EQ(filter->GetSizeMax(&sizeMax), S_OK);
    // For a default filter, GetSizeMax is exactly the saved size: 24 header bytes, 16 bytes of
    // words and 20 name bytes, making 60.
    EXPECT_EQ(sizeMax, expected.size());
}

TEST(DeinterlaceSettings, SavedSettingsLoadIntoAnotherFilter) {
    Held<CDeinterlaceFilter> first(u"first"), second(u"second");
    first->SetMode(1022);
    first->SetFieldOrder(VARIANT_FALSE);
    first->SetPluginName(zv::com::Bstr(u"other").get());
    first->SetDoubleRate(VARIANT_TRUE);
    const auto bytes = saved(first.get());
    auto stream = CreateMemoryStream();
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(second->Load(stream.get()), S_OK);
    int mode = 0;
    VARIANT_BOOL oddFirst = VARIANT_TRUE, doubleRate = VARIANT_TRUE;
    second->GetMode(&mode);
    second->GetFieldOrder(&oddFirst);
    second->GetDoubleRate(&doubleRate);
    EXPECT_EQ(mode, 1022);
    EXPECT_EQ(oddFirst, VARIANT_FALSE);
    EXPECT_EQ(nameOf(second.get()), u"other");
    EXPECT_EQ(doubleRate, VARIANT_FALSE) << "double rate is not persisted";
}

TEST(DeinterlaceSettings, AStreamOfTheEarlierLayoutHoldsTheModeOnly) {
    Held<CDeinterlaceFilter> filter(u"d-isp filter");
    filter->SetFieldOrder(VARIANT_FALSE);
    // The stream holds only the header and one word. Mode 1021 loads, while field order keeps the
    // FALSE set earlier and the name keeps its default.
    ASSERT_EQ(filter->Load(streamOf({1021}).get()), S_OK);
    int mode = 0;
    VARIANT_BOOL oddFirst = VARIANT_TRUE;
    filter->GetMode(&mode);
    filter->GetFieldOrder(&oddFirst);
    EXPECT_EQ(mode, 1021);
    EXPECT_EQ(oddFirst, VARIANT_FALSE);
    EXPECT_EQ(nameOf(filter.get()), u"di_moComp");
}

TEST(DeinterlaceSettings, ABadNameLeavesTheFilterWithoutOne) {
    struct Case {
        std::int32_t length;
        std::vector<BYTE> bytes;
        HRESULT result;
    };
    // A length of 1 with one byte fails. 0x100001 is refused with E_ACCESSDENIED. 20 with only the
    // 12 bytes of u"short" runs out and fails. 0 loads with no name.
    const Case cases[] = {
        {1, {0}, E_FAIL},
        {0x100001, {}, E_ACCESSDENIED},
        {20, utf16Bytes(u"short"), E_FAIL},
        {0, {}, S_OK},
    };
    for (const Case& c : cases) {
        Held<CDeinterlaceFilter> filter(u"d-isp filter");
        auto stream = streamOf({120, 1023, 0, c.length}, c.bytes);
        EXPECT_EQ(filter->Load(stream.get()), c.result) << c.length;
        EXPECT_EQ(nameOf(filter.get()), u"<none>") << c.length;
        int mode = 0;
        filter->GetMode(&mode);
        // The mode word that comes before the name is kept in every case, whether the load failed
        // or not.
        EXPECT_EQ(mode, 1023);
        std::uint64_t position = 0;
        // On failure the position is 24 + 12 = 36, which is the header plus the three words before
        // the length.
        stream->Seek(0, STREAM_SEEK_CUR, &position);
        if (FAILED(c.result)) {
            EXPECT_EQ(position, VersionBytes + 12) << "back at the length field";
        }
    }
}

TEST(DeinterlaceSettings, OnlyModeChangesMarkTheSettingsChanged) {
    Held<CDeinterlaceFilter> filter(u"d-isp filter");
    EXPECT_EQ(filter->IsDirty(), S_FALSE);
    // Field order, double rate and denoise leave the filter clean. Only a deinterlace switch,
    // which sets the mode, marks it dirty.
    filter->SetFieldOrder(VARIANT_FALSE);
    filter->SetDoubleRate(VARIANT_TRUE);
    filter->EnableDenoise(35);
    EXPECT_EQ(filter->IsDirty(), S_FALSE);
    filter->EnableDeinterlace(kDeinterlaceLineDouble);
    EXPECT_EQ(filter->IsDirty(), S_OK);
    // Saving with clearDirty FALSE leaves the flag set, and TRUE clears it.
    saved(filter.get(), FALSE);
    EXPECT_EQ(filter->IsDirty(), S_OK);
    saved(filter.get(), TRUE);
    EXPECT_EQ(filter->IsDirty(), S_FALSE);
}

TEST(DeinterlaceSettings, SwitchesAndTheirEdgeValues) {
    Held<CDeinterlaceFilter> filter(u"d-isp filter");
    struct Case {
        int enable, mode;
    };
    // Switch 1 gives 1020, 2 gives 1026 and 3 gives 1021. Switch 5 leaves the mode at 1021, and 0
    // switches off without changing it.
    for (const Case c : {Case{1, 1020}, Case{2, 1026}, Case{3, 1021}, Case{5, 1021}, Case{0, 1021}}) {
        filter->EnableDeinterlace(c.enable);
        int mode = 0;
        filter->GetMode(&mode);
        EXPECT_EQ(mode, c.mode) << c.enable;
    }
    VARIANT_BOOL value = 0;
    // The value 1 is not VARIANT_TRUE (-1), so double rate stays off, yet SetFieldOrder(1) below
    // turns odd-first back on.
    filter->SetDoubleRate(1);
    filter->GetDoubleRate(&value);
    EXPECT_EQ(value, VARIANT_FALSE) << "only VARIANT_TRUE switches double rate on";
    filter->SetFieldOrder(VARIANT_FALSE);
    filter->SetFieldOrder(1);
    filter->GetFieldOrder(&value);
    EXPECT_EQ(value, VARIANT_TRUE);
    EXPECT_EQ(filter->GetMode(nullptr), E_POINTER);
    EXPECT_EQ(filter->GetFieldOrder(nullptr), E_POINTER);
    EXPECT_EQ(filter->GetPluginName(nullptr), E_POINTER);
    EXPECT_EQ(filter->GetDoubleRate(nullptr), E_POINTER);
}

TEST(DeinterlaceSettings, TheFilterAnswersItsInterfaces) {
    Held<CDeinterlaceFilter> filter(u"d-isp filter");
    for (const IID& iid : {IID_IDeinterlace, IID_IDeinterlace2, IID_IispFilter, IID_IDeinterlaceControl,
                           IID_IDenoiseControl, IID_IPersistStream, IID_IBaseFilter}) {
        ComPtr<IUnknown> answer;
        EXPECT_EQ(filter->QueryInterface(iid, answer.out()), S_OK) << zv::com::formatGuid(iid);
    }
    ComPtr<IDeinterlaceControl> control;
    ComPtr<IDenoiseControl> denoise;
    ASSERT_EQ(filter->QueryInterface(IID_IDeinterlaceControl, control.out()), S_OK);
    ASSERT_EQ(filter->QueryInterface(IID_IDenoiseControl, denoise.out()), S_OK);
    control->Enable(3);
    denoise->Enable(7); // a different method than the deinterlace switch
    int mode = 0;
    filter->GetMode(&mode);
    // Mode 1021 comes from control->Enable(3), and denoise->Enable(7) leaves it unchanged.
    EXPECT_EQ(mode, 1021);
    CLSID clsid{};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DeinterlaceFilter);
}

} // namespace
