// Late-bound calls by dispatch identifier, and a member table that checks a call's arguments
// before an object's Invoke runs it.
#pragma once

#include "com/unknown.h"
#include "com/variant.h"

#include <cstdint>
#include <new>
#include <span>
#include <string_view>

namespace zv::com {

constexpr IID IID_IDispatch = guidLiteral("{00020400-0000-0000-C000-000000000046}");

struct ITypeInfo;
struct EXCEPINFO;

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID locale, ITypeInfo** info) noexcept = 0;
    virtual HRESULT GetIDsOfNames(const IID& iid, const char16_t* const* names, std::uint32_t count,
                                  LCID locale, DISPID* ids) noexcept = 0;
    virtual HRESULT Invoke(DISPID member, const IID& iid, LCID locale, std::uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                           std::uint32_t* argError) noexcept = 0;

protected:
    ~IDispatch() = default;
};

// How a method takes one parameter.
enum class ArgKind {
    Long,    // long by value: VT_I4 or VT_I2, or either by reference
    Text,    // BSTR by value: VT_BSTR or VT_BSTR by reference
    LongOut, // long*: VT_I4 by reference
    TextOut, // BSTR*: VT_BSTR by reference; the text it held is freed when a new one is stored
};

struct DispatchMember {
    DISPID id;
    std::u16string_view name;
    std::span<const ArgKind> args;
};

// The checked arguments of one call, first parameter at index 0.
class DispatchArgs {
public:
    explicit DispatchArgs(DISPPARAMS& params) : params_(params) {}
    LONG inLong(std::uint32_t index) const;
    std::u16string_view inText(std::uint32_t index) const;
    void setLong(std::uint32_t index, LONG value) const { *at(index).plVal = value; }
    // Throws std::bad_alloc when the text cannot be allocated.
    void setText(std::uint32_t index, std::u16string_view text) const;

private:
    VARIANT& at(std::uint32_t index) const { return params_.rgvarg[params_.cArgs - 1 - index]; }
    DISPPARAMS& params_;
};

const DispatchMember* findMember(std::span<const DispatchMember> members, DISPID id);
// Method calls only, positional arguments of the member's count and kinds; argError receives the
// position (in rgvarg) of a mismatching argument.
HRESULT checkArguments(const DispatchMember& member, std::uint16_t flags, const DISPPARAMS* params,
                       std::uint32_t* argError);
// Names are matched ignoring ASCII letter case; only the member name (the first) is looked up.
HRESULT idsOfNames(std::span<const DispatchMember> members, const char16_t* const* names, std::uint32_t count,
                   DISPID* ids);

// Runs body, turning an exception into a result so that none crosses an interface.
template <class Body>
HRESULT callWithoutThrowing(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return DISP_E_EXCEPTION;
    }
}

} // namespace zv::com
