// The engine's owned byte buffer: one block from malloc that can be adopted and handed on without copying.
#pragma once

#include <cstdint>

namespace engine {

class Data
{
public:
    constexpr Data() noexcept : _bytes(nullptr), _size(0) {}
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();
    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    // Frees the own block (unless it is the other's), then takes the other's block and size.
    void move(Data& other);
    // True when there is no block or the size is 0.
    bool isNull() const;
    unsigned char* getBytes() const;
    int64_t getSize() const;
    // Replaces the contents with a copy of size bytes; returns the new size, or 0 when nothing was done.
    int64_t copy(const unsigned char* bytes, int64_t size);
    // Adopts a malloc block without copying; a block held before is not freed.
    void fastSet(unsigned char* bytes, int64_t size);
    void clear();
    // Hands the block to the caller, who frees it with free; the buffer is left empty.
    unsigned char* takeBuffer(int64_t* size = nullptr);

    static const Data Null;

private:
    unsigned char* _bytes;
    int64_t _size;
};

} // namespace engine
