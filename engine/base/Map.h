// The retaining keyed map of reference-counted objects: it owns one reference to each value.
#pragma once

#include "engine/base/Ref.h"

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace engine {

template <class K, class V> class Map
{
public:
    using const_iterator = typename std::unordered_map<K, V>::const_iterator;

    Map() = default;

    // Retains the object and stores it under the key, releasing an older value of that key.
    void insert(const K& key, V object)
    {
        assert(object != nullptr);
        if (object == nullptr) {
            return;
        }
        object->retain();
        auto [place, added] = _data.try_emplace(key, object);
        if (!added) {
            V older = place->second;
            place->second = object;
            older->release();
        }
    }

    // Drops and releases the value under the key; returns how many values went (0 or 1).
    size_t erase(const K& key)
    {
        auto found = _data.find(key);
        if (found == _data.end()) {
            return 0;
        }
        V object = found->second;
        _data.erase(found);
        object->release();
        return 1;
    }

    // The value under the key, or null.
    V at(const K& key) const
    {
        auto found = _data.find(key);
        return found == _data.end() ? nullptr : found->second;
    }

    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }

    // Releases every value and empties the map.
    void clear()
    {
        std::unordered_map<K, V> releasing;
        releasing.swap(_data);
        for (auto& entry : releasing) {
            entry.second->release();
        }
    }

    ~Map()
    {
        static_assert(std::is_convertible_v<V, Ref*>, "engine::Map holds pointers to engine::Ref objects");
        clear();
    }

    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }

    // A copy owns references of its own.
    Map(const Map& other) : _data(other._data)
    {
        for (auto& entry : _data) {
            entry.second->retain();
        }
    }

    Map(Map&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }

    Map& operator=(const Map& other)
    {
        if (this != &other) {
            Map copy(other);
            std::swap(_data, copy._data);
        }
        return *this;
    }

    Map& operator=(Map&& other) noexcept
    {
        if (this != &other) {
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }

private:
    std::unordered_map<K, V> _data;
};

} // namespace engine
