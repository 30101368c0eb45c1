// Walks over the system's device categories: entries, their names, binding them to filters.
#pragma once

#include "com/property_bag.h"
#include "dshow/atl.h"
#include "dshow/interfaces.h"
#include "mavisto/mavisto.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace mavisto {

using namespace zv::dshow;

// An enumeration failure: a message and the failing call's result.
class CLibException : public std::runtime_error {
public:
    CLibException(const char* message, HRESULT hr) : std::runtime_error(message), hr_(hr) {}
    HRESULT Error() const { return hr_; }

private:
    HRESULT hr_;
};

// One walk over one device category; throws CLibException when the enumerators cannot be made.
class CDSDevEnum {
public:
    explicit CDSDevEnum(const GUID& category);
    virtual ~CDSDevEnum() = default;
    CDSDevEnum(const CDSDevEnum&) = delete;
    CDSDevEnum& operator=(const CDSDevEnum&) = delete;

    // True when a further entry was yielded.
    bool Next();
    // A text property of the current entry.
    std::optional<std::string> GetProperty(const char16_t* name) const;
    const std::string& DisplayName() const { return displayName_; }

private:
    void CreateSystemEnumerator();
    void SetCategory(const GUID& category);

    CComPtr<IEnumMoniker> classEnum_;
    CComPtr<ICreateDevEnum> systemEnum_;
    CComPtr<IPropertyBag> propertyBag_;
    std::string displayName_;
};

// Binds the entry of that display name; throws CLibException.
void createDevice(const std::string& displayName, const IID& iid, void** object);

// Fills at most *count records of the category (zeroed first) and stores how many: 0, or -1 for
// a null array, a null count or a count of 0.
int EnumDeviceNames(const GUID& category, DXDeviceInfo* infos, std::uint32_t* count);

// The entry at position index whose FriendlyName, cut as in a device record, is name (any name
// when null; read up to a record's name size): 0 with the filter in *filter (which must be null),
// else VFW_E_NOT_FOUND.
HRESULT FindDeviceFilter(const GUID& category, int index, const char* name, IBaseFilter** filter);

} // namespace mavisto
