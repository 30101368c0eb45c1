/*
 * Checks a late-bound call against a member table, then reads and writes its arguments. rgvarg
 * holds the arguments in reverse order, so DispatchArgs and checkArguments both map parameter i to
 * position cArgs - 1 - i; with three arguments, parameter 0 is rgvarg[2]. The accessors assume
 * that checkArguments has already accepted the types and rejected null references.
 */
#include "com/dispatch.h"

#include <algorithm>

namespace zv::com {
namespace {

// LongOut and TextOut need by-reference slots because the method writes back through them; the
// by-value kinds also accept references.
bool accepts(ArgKind kind, VARTYPE vt) {
    switch (kind) {
    case ArgKind::Long:
        return vt == VT_I4 || vt == VT_I2 || vt == (VT_BYREF | VT_I4) || vt == (VT_BYREF | VT_I2);
    case ArgKind::Text:
        return vt == VT_BSTR || vt == (VT_BYREF | VT_BSTR);
    case ArgKind::LongOut:
        return vt == (VT_BYREF | VT_I4);
    case ArgKind::TextOut:
        return vt == (VT_BYREF | VT_BSTR);
    }
    return false;
}

bool nullReference(const VARIANT& value) {
    return (value.vt & VT_BYREF) && value.plVal == nullptr;
}

char16_t foldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

} // namespace

LONG DispatchArgs::inLong(std::uint32_t index) const {
    const VARIANT& value = at(index);
    // The accepted types are VT_I2 and VT_I4, by value or by reference; the default branch covers
    // VT_I4 by value.
    switch (value.vt) {
    case VT_I2:
        return value.iVal;
    case VT_BYREF | VT_I2:
        return *value.piVal;
    case VT_BYREF | VT_I4:
        return *value.plVal;
    default:
        return value.lVal;
    }
}

std::u16string_view DispatchArgs::inText(std::uint32_t index) const {
    const VARIANT& value = at(index);
    const BSTR text = value.vt & VT_BYREF ? *value.pbstrVal : value.bstrVal;
    return {text ? text : u"", SysStringLen(text)};
}

// The copy is made before the old text is freed, so a failed allocation leaves the argument
// unchanged.
void DispatchArgs::setText(std::uint32_t index, std::u16string_view text) const {
    const BSTR copy = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    if (!copy)
        throw std::bad_alloc();
    BSTR* slot = at(index).pbstrVal;
    SysFreeString(*slot);
    *slot = copy;
}

const DispatchMember* findMember(std::span<const DispatchMember> members, DISPID id) {
    const auto found = std::ranges::find(members, id, &DispatchMember::id);
    return found == members.end() ? nullptr : &*found;
}

HRESULT checkArguments(const DispatchMember& member, std::uint16_t flags, const DISPPARAMS* params,
                       std::uint32_t* argError) {
    if (!(flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    if (!params)
        return E_POINTER;
    if (params->cNamedArgs != 0)
        return DISP_E_NONAMEDARGS;
    if (params->cArgs != member.args.size())
        return DISP_E_BADPARAMCOUNT;
    for (std::uint32_t i = 0; i < params->cArgs; ++i) {
        // Maps parameter i to its rgvarg position; argError receives that position, not i.
        const std::uint32_t position = params->cArgs - 1 - i;
        const VARIANT& value = params->rgvarg[position];
        if (!accepts(member.args[i], value.vt) || nullReference(value)) {
            if (argError)
                *argError = position;
            return DISP_E_TYPEMISMATCH;
        }
    }
    return S_OK;
}

HRESULT idsOfNames(std::span<const DispatchMember> members, const char16_t* const* names, std::uint32_t count,
                   DISPID* ids) {
    if (!names || !ids || count == 0)
        return E_POINTER;
    // Every id starts at -1, so names after the first are reported unknown. With more than one
    // name the result is DISP_E_UNKNOWNNAME even when the member is found and ids[0] is set.
    std::fill(ids, ids + count, DISPID{-1});
    const std::u16string_view name = names[0] ? names[0] : u"";
    const auto found = std::ranges::find_if(members, [&](const DispatchMember& member) {
        return std::ranges::equal(member.name, name, {}, foldAscii, foldAscii);
    });
    if (found == members.end())
        return DISP_E_UNKNOWNNAME;
    ids[0] = found->id;
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

} // namespace zv::com
