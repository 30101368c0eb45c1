/*
 * Tests persistence of a filter's settings through CPersistStream, forwarding of seeking calls by
 * CPosPassThru to the pin upstream of an input, and the reference counting of the ATL-style
 * pointer and string wrappers. Settings stores one 4-byte value after the version text the base
 * class writes; FixedSeeking reports a fixed duration and records the rate it receives so the
 * forwarding can be observed through SeekableSource's output pin.
 */
#include "dshow/atl.h"
#include "dshow/base/persist_stream.h"
#include "dshow/base/pos_pass_thru.h"
#include "test_filters.h"

#include <gtest/gtest.h>

using namespace zv::dshow;
using namespace zv::dshow::testing;

namespace {

// Lives on the stack, so reference counting is stubbed to a constant 1 and QueryInterface is
// refused.
class Settings : public CPersistStream {
public:
    Settings() : CPersistStream(nullptr, nullptr) {}
    HRESULT QueryInterface(const IID&, void**) noexcept override { return E_NOTIMPL; }
    ULONG AddRef() noexcept override { return 1; }
    ULONG Release() noexcept override { return 1; }
    HRESULT GetClassID(CLSID* clsid) noexcept override {
        *clsid = GUID_NULL;
        return S_OK;
    }
    void setMode(LONG mode) {
        this->mode = mode;
        // Changing the value marks the object dirty so IsDirty reports S_OK until a save that
        // clears it.
        SetDirty(TRUE);
    }
    // Exposes the file version the base class read from the stream during Load.
    DWORD fileVersion() const { return mPS_dwFileVersion; }
    LONG mode = 0;

protected:
    // Writes exactly 4 bytes of mode, which is what SizeMax declares.
    HRESULT WriteToStream(IStream* stream) override { return stream->Write(&mode, 4, nullptr); }
    HRESULT ReadFromStream(IStream* stream) override {
        ULONG read = 0;
        const HRESULT hr = stream->Read(&mode, 4, &read);
        // A read returning fewer than 4 bytes is a truncated stream and is reported as E_FAIL.
        return FAILED(hr) ? hr : read == 4 ? S_OK : E_FAIL;
    }
    // GetSizeMax adds the version text to this: 24 + 4 = 28 bytes.
    int SizeMax() override { return 4; }
};

TEST(PersistStream, SavesTheVersionTextThenTheFiltersData) {
    Settings saved;
    EXPECT_EQ(saved.IsDirty(), S_FALSE);
    saved.setMode(1026);
    EXPECT_EQ(saved.IsDirty(), S_OK);
    auto stream = CreateMemoryStream();
    ASSERT_EQ(saved.Save(stream.get(), FALSE), S_OK);
    // Saving with FALSE keeps the dirty flag; only the save with TRUE further down clears it.
    EXPECT_EQ(saved.IsDirty(), S_OK);
    std::uint64_t size = 0;
    ASSERT_EQ(saved.GetSizeMax(&size), S_OK);
    // Twelve UTF-16 characters of version text take 24 bytes, plus the 4 bytes of mode, giving 28.
    EXPECT_EQ(size, 28u);

    std::uint64_t end = 0;
    stream->Seek(0, STREAM_SEEK_CUR, &end);
    EXPECT_EQ(end, 28u);
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    char16_t version[12];
    stream->Read(version, sizeof version, nullptr);
    // The version is saved as eleven digits and a space; zero here, which Load reads back as
    // fileVersion 0.
    EXPECT_EQ(std::u16string(version, 12), u"00000000000 ");

    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    Settings loaded;
    ASSERT_EQ(loaded.Load(stream.get()), S_OK);
    EXPECT_EQ(loaded.mode, 1026);
    EXPECT_EQ(loaded.fileVersion(), 0u);
    EXPECT_EQ(saved.Save(CreateMemoryStream().get(), TRUE), S_OK);
    EXPECT_EQ(saved.IsDirty(), S_FALSE);

    // A stream cut inside the version text or the data fails to load.
    auto shortStream = CreateMemoryStream();
    // Eight bytes hold only four characters, so the stream ends inside the version text.
    shortStream->Write(u"0000", 8, nullptr);
    shortStream->Seek(0, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(loaded.Load(shortStream.get()), E_FAIL);
    // A null stream is rejected as E_POINTER before anything is read.
    EXPECT_EQ(loaded.Load(nullptr), E_POINTER);
}

// Seeking that knows a fixed duration and keeps the rate it is given.
struct FixedSeeking final : IMediaSeeking {
    HRESULT QueryInterface(const IID&, void**) noexcept override { return E_NOTIMPL; }
    ULONG AddRef() noexcept override { return 1; }
    ULONG Release() noexcept override { return 1; }
    HRESULT GetCapabilities(DWORD*) noexcept override { return E_NOTIMPL; }
    HRESULT CheckCapabilities(DWORD*) noexcept override { return E_NOTIMPL; }
    HRESULT IsFormatSupported(const GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT QueryPreferredFormat(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTimeFormat(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT IsUsingTimeFormat(const GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT SetTimeFormat(const GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetDuration(LONGLONG* duration) noexcept override {
        *duration = 30'000'000;
        return S_OK;
    }
    HRESULT GetStopPosition(LONGLONG*) noexcept override { return E_NOTIMPL; }
    HRESULT GetCurrentPosition(LONGLONG*) noexcept override { return E_NOTIMPL; }
    HRESULT ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT GetPositions(LONGLONG*, LONGLONG*) noexcept override { return E_NOTIMPL; }
    HRESULT GetAvailable(LONGLONG*, LONGLONG*) noexcept override { return E_NOTIMPL; }
    HRESULT SetRate(double value) noexcept override {
        // Stores the rate so the test can see that a SetRate call reached this object.
        rate = value;
        return S_OK;
    }
    HRESULT GetRate(double*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPreroll(LONGLONG*) noexcept override { return E_NOTIMPL; }
    double rate = 1.0;
};

// A filter with one output pin that offers the fixed video type and answers IMediaSeeking queries
// with its FixedSeeking member.
class SeekableSource : public CBaseFilter {
    struct Pin : CBaseOutputPin {
        explicit Pin(SeekableSource* filter)
            : CBaseOutputPin(u"out", filter, &filter->lock, nullptr, u"Out") {}
        HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override {
            // IMediaSeeking is served from the pin's own member; every other interface goes to the
            // base output pin.
            if (iid == IID_IMediaSeeking)
                return GetInterface(&seeking, object);
            return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
        }
        HRESULT CheckMediaType(const CMediaType* type) override {
            // Only the exact fixture video type is accepted, so negotiation with the test sink
            // settles on it.
            return *type == videoType() ? S_OK : S_FALSE;
        }
        HRESULT GetMediaType(int position, CMediaType* type) override {
            if (position > 0)
                return VFW_S_NO_MORE_ITEMS;
            *type = videoType();
            return S_OK;
        }
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
            // Asks for a single buffer of 64 * 48 * 2 = 6144 bytes.
            return RequestBuffers(allocator, request, 1, 64 * 48 * 2);
        }
        FixedSeeking seeking;
    };

public:
    // The lock is declared before the pin, so it exists by the time the pin is built with its
    // address.
    SeekableSource() : CBaseFilter(u"seekable", nullptr, &lock, GUID_NULL), pin(this) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &pin : nullptr; }
    CCritSec lock;
    Pin pin;
};

TEST(PosPassThru, AsksThePinUpstreamOfTheInput) {
    Held<TestSource> plain;
    Held<TestSink> sink;
    HRESULT hr = S_OK;
    auto* passThru = new CPosPassThru(u"seeking", nullptr, &hr, sink->input());
    // The object is created with new and owned by this explicit reference, dropped with
    // NonDelegatingRelease at the end of the test.
    passThru->NonDelegatingAddRef();
    ASSERT_EQ(hr, S_OK);
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IMediaPosition> position;
    ASSERT_EQ(passThru->NonDelegatingQueryInterface(IID_IMediaSeeking, seeking.out()), S_OK);
    ASSERT_EQ(passThru->NonDelegatingQueryInterface(IID_IMediaPosition, position.out()), S_OK);
    LONGLONG duration = 0;
    // With the input unconnected there is no upstream pin to ask, so the call fails with
    // VFW_E_NOT_CONNECTED.
    EXPECT_EQ(seeking->GetDuration(&duration), VFW_E_NOT_CONNECTED);
    ASSERT_EQ(plain->output()->Connect(sink->input(), nullptr), S_OK);
    // Connected to a plain test source, both the IMediaSeeking and IMediaPosition forms of the
    // duration query come back E_NOTIMPL.
    EXPECT_EQ(seeking->GetDuration(&duration), E_NOTIMPL);
    REFTIME length = 0;
    EXPECT_EQ(position->get_Duration(&length), E_NOTIMPL);

    ASSERT_EQ(sink->input()->Disconnect(), S_OK);
    Held<SeekableSource> seekable;
    ASSERT_EQ(seekable->pin.Connect(sink->input(), nullptr), S_OK);
    // After reconnecting to the seekable source, the duration is the one FixedSeeking reports.
    EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 30'000'000);
    EXPECT_EQ(seeking->SetRate(2.0), S_OK);
    EXPECT_EQ(seekable->pin.seeking.rate, 2.0);
    seekable->pin.Disconnect();
    sink->input()->Disconnect();
    // The interface pointers are released before the pass-through's own reference, so none outlive
    // the object.
    seeking.reset();
    position.reset();
    passThru->NonDelegatingRelease();
}

TEST(Atl, PointersCountReferencesAndQuery) {
    Held<TestSink> sink;
    // NonDelegatingAddRef returns the new count, so subtracting 1 gives the count before it; the
    // release then restores it.
    const LONG before = sink->NonDelegatingAddRef() - 1;
    sink->NonDelegatingRelease();
    {
        CComPtr<IBaseFilter> filter(sink.get());
        CComPtr<IBaseFilter> copy = filter;
        CComQIPtr<IMediaFilter, &IID_IMediaFilter> media(static_cast<IBaseFilter*>(filter));
        EXPECT_TRUE(media.p != nullptr);
        CComQIPtr<IPin, &IID_IPin> notAPin(static_cast<IBaseFilter*>(filter));
        EXPECT_TRUE(!notAPin);
        // filter, copy and media each hold a reference, giving three more; the failed query into
        // notAPin holds none.
        EXPECT_EQ(sink->NonDelegatingAddRef() - 1, static_cast<ULONG>(before + 3));
        sink->NonDelegatingRelease();
        CComPtr<IPin> pin;
        ASSERT_EQ(filter->FindPin(u"In", &pin), S_OK);
        // FindPin returns the sink's own input pin under the name In.
        EXPECT_EQ(static_cast<IPin*>(pin), static_cast<IPin*>(sink->input()));
    }
    // Leaving the scope released all three references.
    EXPECT_EQ(sink->NonDelegatingAddRef() - 1, static_cast<ULONG>(before));
    sink->NonDelegatingRelease();
    CComBSTR text(u"Xvid");
    CComBSTR copy = text;
    EXPECT_EQ(copy.Length(), 4u);
    // Copying the string makes a second BSTR of the same length at a different address.
    EXPECT_NE(static_cast<zv::com::BSTR>(copy), static_cast<zv::com::BSTR>(text));
}

} // namespace
