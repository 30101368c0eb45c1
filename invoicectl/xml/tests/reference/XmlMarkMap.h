// Named saved positions: numbered maps of hashed buckets of entries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xmlref {

constexpr std::uint32_t kMarkCurrent = 1;
constexpr std::uint32_t kMarkChild = 2;
constexpr std::uint32_t kMarkInUse = 4;
constexpr std::uint32_t kMarkLastSlot = 8;

struct MarkEntry {
    std::string name;
    std::uint32_t index = 0;
    std::uint32_t flags = 0;
};

// A bucket is an array of slots (empty until used); its last slot carries kMarkLastSlot.
struct MarkMap {
    std::vector<std::vector<MarkEntry>> buckets;

    std::vector<MarkEntry>& BucketOf(std::string_view name);
    void Store(std::string_view name, std::uint32_t index, std::uint32_t flags);
    const MarkEntry* Find(std::string_view name) const;
};

class CXmlMarkMaps {
public:
    // Map n, creating it and every missing lower-numbered map with the bucket count; null for a bad
    // number or bucket count.
    MarkMap* GetMarkMap(int n, int buckets, bool& created);
    void Clear() { m_maps.clear(); }
    void CopyFrom(const CXmlMarkMaps& other);
    // Compacts every bucket, dropping the entries whose record is gone.
    void Purge(const std::function<bool(std::uint32_t)>& isFreed);

private:
    std::vector<std::unique_ptr<MarkMap>> m_maps;
};

} // namespace xmlref
