// The retaining sequence of reference-counted objects: it owns one reference to each element.
#pragma once

#include "engine/base/Ref.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

template <class T> class Vector
{
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    Vector() = default;
    explicit Vector(size_t capacity) { _data.reserve(capacity); }

    // Appends the object, then retains it.
    void pushBack(T object)
    {
        assert(object != nullptr);
        if (object == nullptr) {
            return;
        }
        _data.push_back(object);
        object->retain();
    }

    // Removes the last element, then releases it.
    void popBack()
    {
        if (_data.empty()) {
            return;
        }
        T last = _data.back();
        _data.pop_back();
        last->release();
    }

    // Stores the object at the index in place of the element there: the new one is retained, the old one released.
    void replace(size_t index, T object)
    {
        assert(index < _data.size() && object != nullptr);
        if (index >= _data.size() || object == nullptr) {
            return;
        }
        // Retaining first keeps an object that replaces itself alive.
        object->retain();
        T older = _data[index];
        _data[index] = object;
        older->release();
    }

    // Releases every element, first to last, then empties the sequence.
    void clear()
    {
        for (T object : _data) {
            object->release();
        }
        _data.clear();
    }

    ~Vector()
    {
        static_assert(std::is_convertible_v<T, Ref*>, "engine::Vector holds pointers to engine::Ref objects");
        clear();
    }

    void reserve(size_t capacity) { _data.reserve(capacity); }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    T at(size_t index) const { return _data.at(index); }
    T back() const { return _data.back(); }

    // Removes the element at the index, keeping the order of the others, and releases it.
    void erase(size_t index)
    {
        assert(index < _data.size());
        if (index >= _data.size()) {
            return;
        }
        T object = _data[index];
        _data.erase(_data.begin() + static_cast<std::ptrdiff_t>(index));
        object->release();
    }

    // Removes and releases the first occurrence of the object; nothing when absent.
    void eraseObject(T object)
    {
        auto found = std::find(_data.begin(), _data.end(), object);
        if (found != _data.end()) {
            erase(static_cast<size_t>(found - _data.begin()));
        }
    }

    // Reorders the elements; every element keeps its reference.
    template <class Compare> void sort(Compare compare) { std::sort(_data.begin(), _data.end(), compare); }

    bool contains(T object) const { return std::find(_data.begin(), _data.end(), object) != _data.end(); }

    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }

    // A copy owns references of its own.
    Vector(const Vector& other) : _data(other._data)
    {
        for (T object : _data) {
            object->retain();
        }
    }

    Vector(Vector&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }

    Vector& operator=(const Vector& other)
    {
        if (this != &other) {
            Vector copy(other);
            std::swap(_data, copy._data);
        }
        return *this;
    }

    Vector& operator=(Vector&& other) noexcept
    {
        if (this != &other) {
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }

private:
    std::vector<T> _data;
};

} // namespace engine
