// A picture from a file drawn only over the parts of the screen its visible texels can reach: a mesh of the 4 x 4
// texel tiles that hold, or lie next to, a texel of alpha above 0, used while one texel covers one pixel of the
// target, where llvmpipe gives the mesh exactly the pixels of the whole quad. Scaled or turned, it draws the whole
// quad. Main thread only.
#pragma once

#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/VertexTypes.h"
#include "engine/scene/Sprite.h"

#include <string>
#include <vector>

class TrimmedPicture : public engine::Sprite
{
public:
    // Null when the file cannot be read as a picture.
    static TrimmedPicture* create(const std::string& filename);

    // The texel rectangles (x, y from the top left, width, height) the mesh covers, merged from tiles of the given
    // size that hold or touch a texel of alpha above 0 (rows of width x 4 bytes, alpha last).
    struct TexelRect
    {
        int x, y, width, height;
        bool operator==(const TexelRect&) const = default;
    };
    static std::vector<TexelRect> shownTexelRects(const unsigned char* rgba, int width, int height, int tile);

    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override;

    // Whether the last draw used the mesh rather than the whole quad.
    bool drewMesh() const { return _drewMesh; }
    unsigned int getMeshVertexCount() const { return static_cast<unsigned int>(_meshVertices.size()); }

protected:
    TrimmedPicture() = default;
    ~TrimmedPicture() override;

    bool initWithPictureFile(const std::string& filename);
    void updateColor() override;

private:
    void buildMesh(const std::vector<TexelRect>& rects, int texelsWide, int texelsHigh);
    bool texelsOnWholePixels(const engine::Mat4& transform) const;
    bool meshMatchesQuad() const;

    std::vector<engine::V3F_C4B_T2F> _meshVertices;
    std::vector<unsigned short> _meshIndices;
    // The quad and texture the mesh was cut from; another one (a new rect, flip, size or texture) draws whole.
    engine::V3F_C4B_T2F_Quad _meshQuad{};
    engine::Texture2D* _meshTexture = nullptr;
    bool _drewMesh = false;
};
