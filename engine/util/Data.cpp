/*
 * Implements Data's ownership of one malloc block and its size. Copying duplicates the bytes into
 * a new block, while moving hands the pointer over and empties the source. clear and the
 * destructor release the block with free.
 */
#include "engine/util/Data.h"

#include <cstdlib>
#include <cstring>

namespace engine {

// Constant-initialised through the constexpr default constructor, so it is empty before any
// dynamic initialisation runs.
constinit const Data Data::Null;

Data::Data(const Data& other) : _bytes(nullptr), _size(0)
{
    if (other._bytes && other._size > 0) {
        copy(other._bytes, other._size);
    }
}

Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size)
{
    other._bytes = nullptr;
    other._size = 0;
}

Data::~Data()
{
    clear();
}

Data& Data::operator=(const Data& other)
{
    // An empty source changes nothing here: the old block and size stay.
    if (this != &other && other._size > 0) {
        copy(other._bytes, other._size);
    }
    return *this;
}

Data& Data::operator=(Data&& other) noexcept
{
    if (this != &other) {
        move(other);
    }
    return *this;
}

void Data::move(Data& other)
{
    // When both hold the same block, freeing it would leave the taken pointer dangling.
    if (_bytes != other._bytes) {
        free(_bytes);
    }
    _bytes = other._bytes;
    _size = other._size;
    other._bytes = nullptr;
    other._size = 0;
}

bool Data::isNull() const
{
    return _bytes == nullptr || _size == 0;
}

unsigned char* Data::getBytes() const
{
    return _bytes;
}

int64_t Data::getSize() const
{
    return _size;
}

int64_t Data::copy(const unsigned char* bytes, int64_t size)
{
    if (size <= 0 || bytes == nullptr) {
        return 0;
    }
    // When the object holds 10 bytes, copy(getBytes(), 4) keeps the block and sets the size to 4,
    // while asking for 12 returns 0.
    if (bytes == _bytes) {
        // Only the valid length can shrink: nothing says how far the block reaches beyond it.
        if (size > _size) {
            return 0;
        }
        _size = size;
        return _size;
    }
    // Where size_t is narrower than 64 bits, a larger size cannot be allocated.
    if (static_cast<uint64_t>(size) > SIZE_MAX) {
        return 0;
    }
    // Copy before freeing: the source may lie inside the block being replaced.
    auto* block = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
    if (block == nullptr) {
        // On allocation failure the old contents stay.
        return 0;
    }
    memcpy(block, bytes, static_cast<size_t>(size));
    free(_bytes);
    _bytes = block;
    _size = size;
    return _size;
}

void Data::fastSet(unsigned char* bytes, int64_t size)
{
    _bytes = bytes;
    _size = size;
}

void Data::clear()
{
    // free of a null pointer does nothing, so a second clear has no effect.
    free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

unsigned char* Data::takeBuffer(int64_t* size)
{
    unsigned char* block = _bytes;
    if (size) {
        *size = _size;
    }
    _bytes = nullptr;
    _size = 0;
    return block;
}

} // namespace engine
