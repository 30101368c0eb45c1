// Pins: connection and media type agreement, the sample transport of input pins and the
// allocator negotiation and delivery of output pins. Pins live inside their filter and count
// their references on it.
#pragma once

#include "dshow/base/filter.h"
#include "dshow/media_type.h"

namespace zv::dshow {

class CBasePin : public CUnknown, public IPin {
public:
    CBasePin(const WCHAR* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr, const WCHAR* name,
             PIN_DIRECTION direction);
    ~CBasePin() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;
    ULONG NonDelegatingAddRef() noexcept override;
    ULONG NonDelegatingRelease() noexcept override;

    HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) noexcept override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) noexcept override;
    HRESULT Disconnect() noexcept override;
    HRESULT ConnectedTo(IPin** pin) noexcept override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) noexcept override;
    HRESULT QueryPinInfo(PIN_INFO* info) noexcept override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) noexcept override;
    HRESULT QueryId(WCHAR** id) noexcept override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) noexcept override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) noexcept override;
    HRESULT QueryInternalConnections(IPin** pins, ULONG* count) noexcept override;
    HRESULT EndOfStream() noexcept override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) noexcept override;

    // S_OK accepts the type; anything else refuses it.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // The preferred types in order: VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    virtual HRESULT SetMediaType(const CMediaType* type);
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* receivePin);
    // The filter leaves the stopped state / enters it / starts running.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME start);

    bool IsConnected() const { return m_Connected != nullptr; }
    IPin* GetConnected() const { return m_Connected; }
    bool IsStopped() const { return m_pFilter->IsStopped(); }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    const std::u16string& Name() const { return m_pName; }
    PIN_DIRECTION Direction() const { return m_dir; }

protected:
    virtual HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* type);
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);
    HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
    void ClearConnection();

    std::u16string m_pName;
    IPin* m_Connected = nullptr; // holds a reference
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    CBaseFilter* m_pFilter;
    CMediaType m_mt;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0;
    double m_dRate = 1.0;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const WCHAR* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                  const WCHAR* name);
    ~CBaseInputPin() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;

    HRESULT GetAllocator(IMemAllocator** allocator) noexcept override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) noexcept override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) noexcept override;
    // Checks the stream state and reads the sample's properties into m_SampleProps.
    HRESULT Receive(IMediaSample* sample) noexcept override;
    HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) noexcept override;
    HRESULT ReceiveCanBlock() noexcept override;
    HRESULT BeginFlush() noexcept override;
    HRESULT EndFlush() noexcept override;
    HRESULT EndOfStream() noexcept override;

    HRESULT BreakConnect() override;
    HRESULT Inactive() override;
    // S_OK while samples may flow; S_FALSE while flushing; VFW_E_WRONG_STATE when stopped.
    virtual HRESULT CheckStreaming();
    bool IsFlushing() const { return m_bFlushing; }
    IMemAllocator* Allocator() const { return m_pAllocator; }
    AM_SAMPLE2_PROPERTIES* SampleProps() { return &m_SampleProps; }

protected:
    IMemAllocator* m_pAllocator = nullptr; // holds a reference
    bool m_bReadOnly = false;
    std::atomic<bool> m_bFlushing{false};
    std::atomic<bool> m_bRunTimeError{false};
    AM_SAMPLE2_PROPERTIES m_SampleProps{};
};

// The input of a renderer: the end of the stream is reported to the graph as EC_COMPLETE.
class CRenderedInputPin : public CBaseInputPin {
public:
    using CBaseInputPin::CBaseInputPin;
    HRESULT EndOfStream() noexcept override;
    HRESULT EndFlush() noexcept override;
    HRESULT Active() override;
    HRESULT Run(REFERENCE_TIME start) override;

private:
    void DoCompleteHandling();
    bool m_bAtEndOfStream = false;
    bool m_bCompleteNotified = false;
};

// For DecideBufferSize: asks the allocator for at least this many buffers of at least this size
// (more where the input pin asked for more); E_FAIL when it grants smaller buffers.
HRESULT RequestBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, LONG buffers, LONG bytes);

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const WCHAR* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                   const WCHAR* name);
    ~CBaseOutputPin() override;

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    // Commits / decommits the allocator.
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT EndOfStream() noexcept override;
    HRESULT BeginFlush() noexcept override;
    HRESULT EndFlush() noexcept override;

    // Asks the input pin for its requirements and allocator, sizes the buffers, tells the input.
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT InitAllocator(IMemAllocator** allocator);
    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                      DWORD flags);
    virtual HRESULT Deliver(IMediaSample* sample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    IMemAllocator* Allocator() const { return m_pAllocator; }

protected:
    IMemAllocator* m_pAllocator = nullptr; // holds a reference
    IMemInputPin* m_pInputPin = nullptr;   // holds a reference
};

} // namespace zv::dshow
