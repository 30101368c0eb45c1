/*
 * Walks the system's device categories and turns their entries into filters. CDSDevEnum creates
 * the system device enumerator once and a class enumerator per category. Each Next moves to one
 * moniker, binds its property bag and caches its display name, which GetProperty and DisplayName
 * read until the next call. EnumDeviceNames and FindDeviceFilter each walk a fresh enumerator in
 * the same order, so a record's index is the position FindDeviceFilter looks for. createDevice
 * binds an entry by its display name, and enumerator or bind failures surface as CLibException.
 */
#include "graphs/dev_enum.h"

#include "com/property_bag.h"
#include "com/task_memory.h"
#include "graphs/ansi_text.h"

#include <cstring>

namespace mavisto {

CDSDevEnum::CDSDevEnum(const GUID& category) {
    CreateSystemEnumerator();
    SetCategory(category);
}

void CDSDevEnum::CreateSystemEnumerator() {
    const HRESULT hr = systemEnum_.CoCreateInstance(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
    if (FAILED(hr))
        throw CLibException("Cant create System Device Enumerator", hr);
}

void CDSDevEnum::SetCategory(const GUID& category) {
    // The old enumerator is dropped first so the out-parameter starts empty; an empty category can
    // succeed with S_FALSE and no enumerator, which Next then treats as an empty walk.
    classEnum_.Release();
    const HRESULT hr = systemEnum_->CreateClassEnumerator(category, &classEnum_, 0);
    if (FAILED(hr))
        throw CLibException("Cant create Class enumerator", hr);
}

bool CDSDevEnum::Next() {
    if (!classEnum_)
        return false;
    CComPtr<IMoniker> moniker;
    // Any result but S_OK, including S_FALSE at the end of the category, ends the walk.
    if (classEnum_->Next(1, &moniker, nullptr) != S_OK)
        return false;
    // A failed bind leaves the bag null: Next still reports the entry, but GetProperty yields
    // nullopt for it.
    propertyBag_.Release();
    moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&propertyBag_));
    char16_t* name = nullptr;
    // Cleared first so an entry without a display name does not keep the previous entry's name.
    displayName_.clear();
    if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &name)) && name)
        displayName_ = toAnsi(name);
    // Freed whether or not the conversion ran; freeing a null pointer is allowed.
    CoTaskMemFree(name);
    return true;
}

std::optional<std::string> CDSDevEnum::GetProperty(const char16_t* name) const {
    if (!propertyBag_)
        return std::nullopt;
    VARIANT value;
    value.vt = VT_BSTR;
    // A failed read or a value that is not a string both give nullopt.
    if (FAILED(propertyBag_->Read(name, &value, nullptr)) || value.vt != VT_BSTR) {
        VariantClear(&value);
        return std::nullopt;
    }
    std::string text =
        toAnsi(std::u16string_view(value.bstrVal ? value.bstrVal : u"", SysStringLen(value.bstrVal)));
    VariantClear(&value);
    return text;
}

void createDevice(const std::string& displayName, const IID& iid, void** object) {
    CComPtr<IBindCtx> context;
    HRESULT hr = CreateBindCtx(0, &context);
    CComPtr<IMoniker> moniker;
    if (SUCCEEDED(hr)) {
        const std::u16string name = fromAnsi(displayName);
        ULONG eaten = 0;
        hr = MkParseDisplayName(context, name.c_str(), &eaten, &moniker);
    }
    if (FAILED(hr))
        throw CLibException("createDevice: cant create moniker", hr);
    hr = moniker->BindToObject(nullptr, nullptr, iid, object);
    if (FAILED(hr))
        throw CLibException("createDevice: BindToObject failed", hr);
}

namespace {

// A FriendlyName as a device record holds it: cut at a character boundary to fit the record.
std::string RecordedName(std::string_view friendlyName) {
    char name[sizeof(DXDeviceInfo::name)];
    copyAnsi(name, sizeof name, friendlyName);
    return std::string(name, strnlen(name, sizeof name));
}

} // namespace

int EnumDeviceNames(const GUID& category, DXDeviceInfo* infos, std::uint32_t* count) {
    if (!infos || !count || *count == 0)
        return -1;
    // Records past the returned count stay zeroed.
    std::memset(infos, 0, sizeof(DXDeviceInfo) * *count);
    CDSDevEnum devices(category);
    std::uint32_t filled = 0;
    while (filled < *count && devices.Next()) {
        // The position in the walk, which FindDeviceFilter later matches as its index.
        infos[filled].index = static_cast<std::int32_t>(filled);
        // A missing FriendlyName gives an empty name.
        const std::string name = RecordedName(devices.GetProperty(u"FriendlyName").value_or(""));
        std::memcpy(infos[filled].name, name.c_str(), name.size() + 1);
        ++filled;
    }
    *count = filled;
    return 0;
}

HRESULT FindDeviceFilter(const GUID& category, int index, const char* name, IBaseFilter** filter) {
    CDSDevEnum devices(category);
    // The loop ends only once *filter is set, so it must be null on entry. Example: index 2, name
    // null: positions 0 and 1 are skipped and position 2 is bound.
    for (int position = 0; !*filter; ++position) {
        if (!devices.Next())
            return VFW_E_NOT_FOUND;
        // Only the entry at index is considered; if its name differs, every later position differs
        // from index too, so the walk runs out and VFW_E_NOT_FOUND returns.
        if (position != index)
            continue;
        if (name && RecordedName(devices.GetProperty(u"FriendlyName").value_or("")) !=
                        std::string_view(name, strnlen(name, sizeof(DXDeviceInfo::name))))
            continue;
        // A bind failure throws CLibException out of this function instead of returning an
        // HRESULT.
        createDevice(devices.DisplayName(), IID_IBaseFilter, reinterpret_cast<void**>(filter));
    }
    return S_OK;
}

} // namespace mavisto
