// A bounded store of kept OpenCL objects, least recently used first out: the
// one shape of the process-wide objects that keep work between runs. Each
// entry has a key, a value and a cost (a program costs 1, a buffer its bytes);
// the store keeps the sum of the costs within its bound, and a bound of 0
// keeps nothing. Values the store lets go are handed back to the caller, so
// that its owner can release them after leaving its lock. Not locked itself:
// the owner holds its own mutex around every call.
//
// Lookups may use a key of another type than the stored one (a view of a
// wave's bytes, say): Hash must hash both alike, and Key == Lookup compare
// them.
#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

template <typename Key, typename Value, typename Hash>
class QuorCLKeptObjects {
public:
    explicit QuorCLKeptObjects(std::size_t bound = 0) : most(bound) {}

    std::size_t bound() const { return most; }

    // The value kept under the key, made the most recently used; null when
    // there is none. The pointer is valid until the store's next change.
    template <typename Lookup>
    const Value* find(const Lookup& key) {
        const auto found = locate(key);
        if (found == entries.end()) return nullptr;
        entries.splice(entries.begin(), entries, found);
        return &found->value;
    }

    // Removes and returns a value kept under the key (any one, where several
    // are).
    template <typename Lookup>
    std::optional<Value> take(const Lookup& key) {
        const auto found = locate(key);
        if (found == entries.end()) return std::nullopt;
        std::optional<Value> value(std::move(found->value));
        erase(found);
        return value;
    }

    // Keeps the value as the most recently used, then lets the least recently
    // used go until the costs are within the bound. A value that costs more
    // than the bound is not kept and comes back with the others.
    std::vector<Value> put(Key key, Value value, std::size_t cost) {
        std::vector<Value> released;
        if (cost > most) {
            released.push_back(std::move(value));
            return released;
        }
        evictBeyond(most - cost, released);
        const std::size_t hash = Hash{}(key);
        entries.push_front(Entry{std::move(key), std::move(value), cost, hash});
        index.emplace(hash, entries.begin());
        held += cost;
        return released;
    }

    // Lets everything go.
    std::vector<Value> takeAll() {
        std::vector<Value> released;
        released.reserve(entries.size());
        for (Entry& entry : entries) released.push_back(std::move(entry.value));
        entries.clear();
        index.clear();
        held = 0;
        return released;
    }

private:
    struct Entry {
        Key key;
        Value value;
        std::size_t cost;
        std::size_t hash;
    };
    using Entries = std::list<Entry>;

    template <typename Lookup>
    typename Entries::iterator locate(const Lookup& key) {
        const auto range = index.equal_range(Hash{}(key));
        for (auto i = range.first; i != range.second; ++i)
            if (i->second->key == key) return i->second;
        return entries.end();
    }

    void erase(typename Entries::iterator entry) {
        const auto range = index.equal_range(entry->hash);
        for (auto i = range.first; i != range.second; ++i) {
            if (i->second == entry) {
                index.erase(i);
                break;
            }
        }
        held -= entry->cost;
        entries.erase(entry);
    }

    void evictBeyond(std::size_t allowed, std::vector<Value>& released) {
        while (held > allowed && !entries.empty()) {
            const auto last = std::prev(entries.end());
            released.push_back(std::move(last->value));
            erase(last);
        }
    }

    const std::size_t most;
    std::size_t held = 0;
    Entries entries;
    std::unordered_multimap<std::size_t, typename Entries::iterator> index;
};
