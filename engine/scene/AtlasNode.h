// Draws a run of quads cut from a texture laid out as a grid of equal tiles; a subclass fills the quads. The
// character-map label and the director's statistics build on it. Main thread only.
#pragma once

#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/Types.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"
#include "engine/util/Color.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Texture2D;
class TextureAtlas;

namespace backend {
class ProgramState;
}

class AtlasNode : public Node, public TextureProtocol
{
public:
    // Null when the texture cannot be had.
    static AtlasNode* create(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender);

    ~AtlasNode() override;

    bool initWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender);
    bool initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender);

    // Fills the quads; nothing here.
    virtual void updateAtlasValues();
    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    void setTextureAtlas(TextureAtlas* textureAtlas);
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    size_t getQuadsToDraw() const { return _quadsToDraw; }
    void setQuadsToDraw(size_t quadsToDraw) { _quadsToDraw = quadsToDraw; }
    // When set, the tile grid is measured in texture pixels rather than points.
    void setIgnoreContentScaleFactor(bool ignoreContentScaleFactor) { _ignoreContentScaleFactor = ignoreContentScaleFactor; }
    int getItemsPerRow() const { return _itemsPerRow; }
    int getItemsPerColumn() const { return _itemsPerColumn; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void setOpacity(uint8_t opacity) override;
    const Color3B& getColor() const override;
    void setColor(const Color3B& color) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }

protected:
    AtlasNode();

    void calculateMaxItems();
    void updateBlendFunc();
    void updateOpacityModifyRGB();
    void setVertexLayout(QuadCommand& command);

    int _itemsPerRow = 0;
    int _itemsPerColumn = 0;
    int _itemWidth = 0;
    int _itemHeight = 0;
    Color3B _colorUnmodified{0, 0, 0};
    TextureAtlas* _textureAtlas = nullptr;
    bool _isOpacityModifyRGB = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    size_t _quadsToDraw = 0;
    bool _ignoreContentScaleFactor = false;
    QuadCommand _quadCommand;
    backend::UniformLocation _textureLocation;
    backend::UniformLocation _mvpMatrixLocation;
    backend::ProgramState* _atlasProgramState = nullptr;
    // Further commands for more quads than one quad command can index.
    std::vector<std::unique_ptr<QuadCommand>> _extraCommands;
};

} // namespace engine
