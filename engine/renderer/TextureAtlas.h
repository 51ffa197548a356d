// A growable array of textured quads that share one texture, with six 16-bit indices per quad. Its owners fill,
// rearrange and draw the quads; it draws nothing itself. Main thread only.
#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/VertexTypes.h"

#include <cstdint>
#include <string>

namespace engine {

class Texture2D;

class TextureAtlas : public Ref
{
public:
    // The texture of the file from the director's texture cache; null when there is none or no memory.
    static TextureAtlas* create(const std::string& file, size_t capacity);
    static TextureAtlas* createWithTexture(Texture2D* texture, size_t capacity);

    TextureAtlas() = default;
    ~TextureAtlas() override;

    bool initWithFile(const std::string& file, size_t capacity);
    // Retains the texture (null allowed); the quads and indices start zeroed and indexed.
    bool initWithTexture(Texture2D* texture, size_t capacity);

    virtual std::string getDescription() const;

    size_t getTotalQuads() const { return _totalQuads; }
    size_t getCapacity() const { return _capacity; }
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);
    V3F_C4B_T2F_Quad* getQuads() { return _quads; }
    // The atlas frees the given array (from the C allocator) when it is destroyed; the previous one is not freed.
    void setQuads(V3F_C4B_T2F_Quad* quads) { _quads = quads; }
    uint16_t* getIndices() { return _indices; }

    // The callers keep every index and amount inside the capacity, and grow it before inserting past it.
    void updateQuad(const V3F_C4B_T2F_Quad* quad, size_t index);
    void insertQuad(const V3F_C4B_T2F_Quad* quad, size_t index);
    void insertQuads(const V3F_C4B_T2F_Quad* quads, size_t index, size_t amount);
    void insertQuadFromIndex(size_t oldIndex, size_t newIndex);
    void moveQuadsFromIndex(size_t oldIndex, size_t amount, size_t newIndex);
    // The quads from index to the end, copied to start at newIndex; the total stays.
    void shiftQuadsFromIndex(size_t index, size_t newIndex);
    void removeQuadAtIndex(size_t index);
    void removeQuadsAtIndex(size_t index, size_t amount);
    void removeAllQuads() { _totalQuads = 0; }
    void fillWithEmptyQuadsFromIndex(size_t index, size_t amount);
    void increaseTotalQuadsWith(size_t amount) { _totalQuads += amount; }
    // Keeps the first min(total, capacity) quads; false (and an empty atlas) when memory runs out.
    bool resizeCapacity(size_t capacity);

private:
    void setupIndices();

    uint16_t* _indices = nullptr;
    size_t _totalQuads = 0;
    size_t _capacity = 0;
    Texture2D* _texture = nullptr;
    V3F_C4B_T2F_Quad* _quads = nullptr;
};

} // namespace engine
