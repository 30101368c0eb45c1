/*
 * Implements monikers whose binding is done by functions the caller supplies, an empty bind
 * context, a table of display-name parsers keyed by prefix, and one running object table for the
 * process. Monikers are matched only by display name: MkParseDisplayName picks a parser by the
 * text before the first colon, and the running object table keys each registration by the
 * moniker's display name rather than by the moniker object. Each table has its own mutex, and
 * parsers and GetDisplayName calls run while no lock is held.
 */
#include "com/moniker.h"

#include "com/task_memory.h"

#include <cstring>
#include <map>
#include <mutex>

namespace zv::com {
namespace {

class BindContext final : public ComObject<IBindCtx> {
    void* interfaceFor(const IID& iid) override {
        return iid == IID_IBindCtx ? static_cast<IBindCtx*>(this) : nullptr;
    }
};

// Used when a binder is empty: it clears the out pointer if one is given and reports that nothing
// can be bound.
HRESULT unbound(const IID&, void** object) {
    if (object)
        *object = nullptr;
    return MK_E_NOOBJECT;
}

class FunctionMoniker final : public ComObject<IMoniker> {
public:
    // Empty binders are replaced by unbound, so bind never calls an empty std::function.
    FunctionMoniker(std::u16string name, Binder toObject, Binder toStorage)
        : name_(std::move(name)), toObject_(toObject ? std::move(toObject) : unbound),
          toStorage_(toStorage ? std::move(toStorage) : unbound) {}

    HRESULT BindToObject(IBindCtx*, IMoniker*, const IID& iid, void** object) noexcept override {
        return bind(toObject_, iid, object);
    }
    HRESULT BindToStorage(IBindCtx*, IMoniker*, const IID& iid, void** object) noexcept override {
        return bind(toStorage_, iid, object);
    }
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, char16_t** name) noexcept override {
        if (!name)
            return E_POINTER;
        // The copy includes the terminator, so "test:bag" with 8 units needs 18 bytes; the caller
        // frees them with CoTaskMemFree.
        const std::size_t bytes = (name_.size() + 1) * sizeof(char16_t);
        *name = static_cast<char16_t*>(CoTaskMemAlloc(bytes));
        if (!*name)
            return E_OUTOFMEMORY;
        std::memcpy(*name, name_.c_str(), bytes);
        return S_OK;
    }

private:
    void* interfaceFor(const IID& iid) override {
        return iid == IID_IMoniker ? static_cast<IMoniker*>(this) : nullptr;
    }
    // Sets *object to null before the binder runs, so a failing binder leaves no stale pointer
    // behind. Any exception is turned into E_FAIL because the interface methods are noexcept.
    static HRESULT bind(const Binder& binder, const IID& iid, void** object) {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        try {
            return binder(iid, object);
        } catch (...) {
            return E_FAIL;
        }
    }

    std::u16string name_;
    Binder toObject_;
    Binder toStorage_;
};

// Returns an empty string for a null moniker or a failed GetDisplayName; the task memory is freed
// once it has been copied.
std::u16string displayNameOf(IMoniker* moniker) {
    char16_t* name = nullptr;
    if (!moniker || FAILED(moniker->GetDisplayName(nullptr, nullptr, &name)))
        return {};
    std::u16string text(name);
    CoTaskMemFree(name);
    return text;
}

// Each registration holds one reference to its object until Revoke, whatever flags are passed. The
// same name may be registered under several cookies.
class RunningObjectTable final : public ComObject<IRunningObjectTable> {
public:
    HRESULT Register(std::uint32_t, IUnknown* object, IMoniker* name,
                     std::uint32_t* cookie) noexcept override {
        if (!object || !name || !cookie)
            return E_INVALIDARG;
        const std::u16string key = displayNameOf(name);
        const std::lock_guard lock(mutex_);
        // A duplicate name is still stored; only the return code tells the caller that the name
        // was already present.
        bool taken = false;
        for (const auto& [_, entry] : entries_)
            taken = taken || entry.name == key;
        // attach takes over this AddRef, so the entry owns exactly one reference. Cookies start at
        // 1.
        object->AddRef();
        *cookie = ++lastCookie_;
        entries_.emplace(*cookie, Entry{key, ComPtr<IUnknown>::attach(object)});
        return taken ? MK_S_MONIKERALREADYREGISTERED : S_OK;
    }
    HRESULT Revoke(std::uint32_t cookie) noexcept override {
        // Declared before the lock, so the entry's reference is released after the mutex is
        // unlocked; a Release that destroys the object then runs without the table locked.
        ComPtr<IUnknown> released;
        const std::lock_guard lock(mutex_);
        const auto found = entries_.find(cookie);
        if (found == entries_.end())
            return E_INVALIDARG;
        released = std::move(found->second.object);
        entries_.erase(found);
        return S_OK;
    }
    HRESULT IsRunning(IMoniker* name) noexcept override { return find(name) ? S_OK : S_FALSE; }
    HRESULT GetObject(IMoniker* name, IUnknown** object) noexcept override {
        if (!object)
            return E_POINTER;
        *object = find(name).release();
        return *object ? S_OK : MK_E_UNAVAILABLE;
    }

private:
    void* interfaceFor(const IID& iid) override {
        return iid == IID_IRunningObjectTable ? static_cast<IRunningObjectTable*>(this) : nullptr;
    }
    // The name is computed before locking. Because the map is ordered by cookie, the earliest of
    // several registrations with the same name is the one found; the returned copy holds its own
    // reference.
    ComPtr<IUnknown> find(IMoniker* name) {
        const std::u16string key = displayNameOf(name);
        const std::lock_guard lock(mutex_);
        for (const auto& [_, entry] : entries_)
            if (entry.name == key)
                return entry.object;
        return nullptr;
    }

    struct Entry {
        std::u16string name;
        ComPtr<IUnknown> object;
    };
    std::mutex mutex_;
    std::map<std::uint32_t, Entry> entries_;
    std::uint32_t lastCookie_ = 0;
};

std::mutex parsersMutex;
std::map<std::u16string, MonikerParser>& parsers() {
    static std::map<std::u16string, MonikerParser> table;
    return table;
}

} // namespace

HRESULT CreateBindCtx(std::uint32_t, IBindCtx** context) {
    if (!context)
        return E_POINTER;
    *context = new BindContext;
    return S_OK;
}

ComPtr<IMoniker> makeMoniker(std::u16string displayName, Binder toObject, Binder toStorage) {
    return adopt<IMoniker>(
        new FunctionMoniker(std::move(displayName), std::move(toObject), std::move(toStorage)));
}

// Registering a prefix again replaces its parser. Lookup compares the prefix exactly, so case
// matters.
void registerMonikerParser(std::u16string prefix, MonikerParser parser) {
    const std::lock_guard lock(parsersMutex);
    parsers()[std::move(prefix)] = std::move(parser);
}

HRESULT MkParseDisplayName(IBindCtx*, const char16_t* displayName, ULONG* eaten, IMoniker** moniker) {
    if (!displayName || !eaten || !moniker)
        return E_POINTER;
    *moniker = nullptr;
    *eaten = 0;
    const std::u16string_view name(displayName);
    const auto colon = name.find(u':');
    // The parser is copied under the lock and called after the lock is dropped, so it may call
    // registerMonikerParser without deadlocking.
    MonikerParser parser;
    if (colon != std::u16string_view::npos) {
        const std::lock_guard lock(parsersMutex);
        if (const auto found = parsers().find(std::u16string(name.substr(0, colon)));
            found != parsers().end())
            parser = found->second;
    }
    // A name with no colon, or a prefix with no parser, gives MK_E_SYNTAX; for example "other:bag"
    // fails here.
    if (!parser)
        return MK_E_SYNTAX;
    const HRESULT hr = parser(name, moniker);
    // On success the whole name counts as eaten, so "test:bag" gives 8. On failure eaten stays 0
    // and the parser's error is returned.
    if (SUCCEEDED(hr))
        *eaten = static_cast<ULONG>(name.size());
    return hr;
}

HRESULT CreateItemMoniker(const char16_t* delimiter, const char16_t* item, IMoniker** moniker) {
    if (!delimiter || !item || !moniker)
        return E_POINTER;
    *moniker = makeMoniker(std::u16string(delimiter) + item, {}).release();
    return S_OK;
}

HRESULT GetRunningObjectTable(std::uint32_t, IRunningObjectTable** table) {
    if (!table)
        return E_POINTER;
    // Created once and never deleted. The static keeps the construction reference, so balanced
    // Release calls never bring the count to zero; each call adds one reference for the caller.
    static RunningObjectTable* const processTable = new RunningObjectTable;
    processTable->AddRef();
    *table = processTable;
    return S_OK;
}

} // namespace zv::com
