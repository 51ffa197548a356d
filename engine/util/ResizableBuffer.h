// The growable byte target that whole-file and zip-entry reads fill, and its adapters to a text or a Data.
#pragma once

#include "engine/util/Data.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace engine {

class ResizableBuffer
{
public:
    virtual ~ResizableBuffer() {}
    virtual void resize(uint64_t size) = 0;
    virtual void* buffer() const = 0;
};

template <typename T> class ResizableBufferAdapter;

// Fills a text it does not own; new bytes are zero.
template <> class ResizableBufferAdapter<std::string> : public ResizableBuffer
{
public:
    explicit ResizableBufferAdapter(std::string* text) : _text(text) {}

    void resize(uint64_t size) override { _text->resize(static_cast<size_t>(size)); }

    void* buffer() const override { return _text->empty() ? nullptr : &_text->front(); }

private:
    std::string* _text;
};

// Fills a Data it does not own by reallocating its block; a failed reallocation leaves the Data as it was.
template <> class ResizableBufferAdapter<Data> : public ResizableBuffer
{
public:
    explicit ResizableBufferAdapter(Data* data) : _data(data) {}

    void resize(uint64_t size) override
    {
        if (static_cast<uint64_t>(_data->getSize()) == size) {
            return;
        }
        if (size == 0) {
            // realloc to 0 may free the block and answer null, which would leave the Data holding a freed block.
            _data->clear();
            return;
        }
        if (size > static_cast<uint64_t>(INT64_MAX) || size > SIZE_MAX) {
            return;
        }
        void* block = realloc(_data->getBytes(), static_cast<size_t>(size));
        if (block != nullptr) {
            _data->fastSet(static_cast<unsigned char*>(block), static_cast<int64_t>(size));
        }
    }

    void* buffer() const override { return _data->getBytes(); }

private:
    Data* _data;
};

} // namespace engine
