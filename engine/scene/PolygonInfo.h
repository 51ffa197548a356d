// The triangle mesh a sprite draws: vertices, 16-bit indices, the texture area it covers and the texture's file.
#pragma once

#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/VertexTypes.h"
#include "engine/util/Rect.h"

#include <string>

namespace engine {

class PolygonInfo
{
public:
    // Indices for up to nine borrowed quads, each drawn as 4q+0, 4q+1, 4q+2 and 4q+3, 4q+2, 4q+1.
    static const unsigned short* quadIndices();
    static constexpr int kMaxQuads = 9;

    PolygonInfo();
    // A copy always owns arrays of its own, even when the source borrows them.
    PolygonInfo(const PolygonInfo& other);
    PolygonInfo& operator=(const PolygonInfo& other);
    ~PolygonInfo();

    // Borrows the quad's four vertices (top left, bottom left, top right, bottom right).
    void setQuad(V3F_C4B_T2F_Quad* quad);
    // Borrows n consecutive quads; n is at most nine.
    void setQuads(V3F_C4B_T2F_Quad* quads, int n);
    // Borrows the given arrays.
    void setTriangles(const TrianglesCommand::Triangles& other);

    unsigned int getVertCount() const { return triangles.vertCount; }
    unsigned int getTrianglesCount() const { return triangles.indexCount / 3; }
    // Signed: counter-clockwise triangles add, clockwise ones subtract.
    float getArea() const;

    const Rect& getRect() const { return rect; }
    void setRect(const Rect& r) { rect = r; }
    const std::string& getFilename() const { return filename; }
    void setFilename(const std::string& name) { filename = name; }
    const TrianglesCommand::Triangles& getTriangles() const { return triangles; }
    bool ownsArrays() const { return isVertsOwner; }

    // Frees the arrays this record owns; the counts stay.
    void releaseVertsAndIndices();

    TrianglesCommand::Triangles triangles;
    bool isVertsOwner = true;
    Rect rect;
    std::string filename;

private:
    void copyFrom(const PolygonInfo& other);
};

} // namespace engine
