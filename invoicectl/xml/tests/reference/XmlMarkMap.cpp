/*
 * Keeps named marks, each a record index with flags, in numbered maps of hashed buckets. In each
 * bucket the in-use slots sit together at the front, and the final slot carries kMarkLastSlot.
 * Store fills the first free slot or the slot with the same name, Find stops at the first free
 * slot, and Purge and CopyFrom keep both rules.
 */
#include "reference/XmlMarkMap.h"

namespace xmlref {
namespace {

std::uint32_t NameSum(std::string_view name) {
    // Bytes are summed as signed chars, so a byte of 0x80 or more lowers the sum, and a negative
    // sum wraps: -1 becomes 4294967295. "ab" sums to 195, which is bucket 5 of 10.
    std::int32_t sum = 0;
    for (const char c : name) {
        sum += static_cast<signed char>(c);
    }
    return static_cast<std::uint32_t>(sum);
}

} // namespace

std::vector<MarkEntry>& MarkMap::BucketOf(std::string_view name) {
    // Needs a nonzero bucket count; GetMarkMap gives every map it creates at least one bucket.
    return buckets[NameSum(name) % buckets.size()];
}

void MarkMap::Store(std::string_view name, std::uint32_t index, std::uint32_t flags) {
    std::vector<MarkEntry>& bucket = BucketOf(name);
    if (bucket.empty()) {
        bucket.resize(2);
        bucket[1].flags = kMarkLastSlot;
    }
    std::size_t slot = 0;
    for (;; ++slot) {
        MarkEntry& entry = bucket[slot];
        if (!(entry.flags & kMarkInUse) || entry.name == name) {
            break;
        }
        if (entry.flags & kMarkLastSlot) {
            entry.flags &= ~kMarkLastSlot;
            // When every slot is taken, the bucket grows to 2 * slot + 12 slots, first from 2 to
            // 14 and then from 14 to 38, and the write goes to the first new slot.
            bucket.resize(2 * slot + 12);
            bucket.back().flags = kMarkLastSlot;
            ++slot;
            break;
        }
    }
    // Looked up again because the resize may have moved the slots; the slot keeps its own
    // kMarkLastSlot.
    MarkEntry& entry = bucket[slot];
    entry.name = name;
    entry.index = index;
    entry.flags = flags | kMarkInUse | (entry.flags & kMarkLastSlot);
}

const MarkEntry* MarkMap::Find(std::string_view name) const {
    const std::vector<MarkEntry>& bucket = buckets[NameSum(name) % buckets.size()];
    for (const MarkEntry& entry : bucket) {
        if (!(entry.flags & kMarkInUse)) {
            break;
        }
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

MarkMap* CXmlMarkMaps::GetMarkMap(int n, int buckets, bool& created) {
    created = false;
    if (n < 0) {
        return nullptr;
    }
    const std::size_t wanted = static_cast<std::size_t>(n);
    if (wanted < m_maps.size()) {
        return m_maps[wanted].get();
    }
    if (buckets < 1) {
        return nullptr;
    }
    // Asking for map 2 when none exist creates maps 0, 1 and 2; an existing map is returned
    // whatever bucket count is passed.
    while (m_maps.size() <= wanted) {
        auto map = std::make_unique<MarkMap>();
        map->buckets.resize(static_cast<std::size_t>(buckets));
        m_maps.push_back(std::move(map));
    }
    created = true;
    return m_maps[wanted].get();
}

void CXmlMarkMaps::CopyFrom(const CXmlMarkMaps& other) {
    m_maps.clear();
    for (const auto& source : other.m_maps) {
        auto map = std::make_unique<MarkMap>();
        map->buckets.resize(source->buckets.size());
        for (std::size_t b = 0; b < source->buckets.size(); ++b) {
            std::vector<MarkEntry>& bucket = map->buckets[b];
            for (const MarkEntry& entry : source->buckets[b]) {
                if (!(entry.flags & kMarkInUse)) {
                    break;
                }
                // Only the in-use prefix is copied, so a copied bucket has no free slot and its
                // next new name makes it grow. An empty bucket stays empty, and Store sets it up
                // again.
                bucket.push_back(entry);
                bucket.back().flags &= ~kMarkLastSlot;
            }
            if (!bucket.empty()) {
                bucket.back().flags |= kMarkLastSlot;
            }
        }
        m_maps.push_back(std::move(map));
    }
}

void CXmlMarkMaps::Purge(const std::function<bool(std::uint32_t)>& isFreed) {
    for (const auto& map : m_maps) {
        for (std::vector<MarkEntry>& bucket : map->buckets) {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < bucket.size(); ++i) {
                MarkEntry& entry = bucket[i];
                if (!(entry.flags & kMarkInUse) || isFreed(entry.index)) {
                    continue;
                }
                if (kept != i) {
                    MarkEntry& target = bucket[kept];
                    target.name = entry.name;
                    target.index = entry.index;
                    // Kept entries slide down in order. The target keeps its own kMarkLastSlot and
                    // the freed tail keeps its slots, so the flag stays on the final slot.
                    target.flags = (entry.flags & ~kMarkLastSlot) | (target.flags & kMarkLastSlot);
                }
                ++kept;
            }
            for (std::size_t i = kept; i < bucket.size(); ++i) {
                bucket[i].flags &= ~kMarkInUse;
            }
        }
    }
}

} // namespace xmlref
