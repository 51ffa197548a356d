// Draws every sprite below it, whatever their depth, from one texture atlas with as few quad commands as the
// shared index array allows; the atlas order follows the drawing order of the children. Main thread only.
#pragma once

#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/Types.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Sprite;
class Texture2D;
class TextureAtlas;

namespace backend {
class ProgramState;
}

class SpriteBatchNode : public Node, public TextureProtocol
{
public:
    static constexpr int DEFAULT_CAPACITY = 29;

    static SpriteBatchNode* createWithTexture(Texture2D* texture, int capacity = DEFAULT_CAPACITY);
    static SpriteBatchNode* create(const std::string& fileImage, int capacity = DEFAULT_CAPACITY);

    ~SpriteBatchNode() override;

    bool init() override;
    // A capacity below 1 means the default.
    bool initWithTexture(Texture2D* texture, int capacity = DEFAULT_CAPACITY);
    bool initWithFile(const std::string& fileImage, int capacity = DEFAULT_CAPACITY);

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    virtual void updateShaders(const char* vertexShader, const char* fragmentShader);

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    const std::vector<Sprite*>& getDescendants() const { return _descendants; }

    void reserveCapacity(int newCapacity);
    void increaseAtlasCapacity();

    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    // Puts the sprite and its whole subtree at the end of the atlas.
    void appendChild(Sprite* sprite);
    // Quad helpers: the caller keeps the descendants and the children in step.
    void insertQuadFromSprite(Sprite* sprite, int index);
    void updateQuadFromSprite(Sprite* sprite, int index);
    SpriteBatchNode* addSpriteWithoutQuad(Sprite* child, int z, int aTag);

    void removeChild(Node* child, bool cleanup = true) override;
    void removeChildAtIndex(int index, bool doCleanup);
    void removeSpriteFromAtlas(Sprite* sprite);
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void reorderChild(Node* child, int localZOrder) override;
    void reorderBatch(bool reorder) { _reorderChildDirty = reorder; }
    void sortAllChildren() override;
    // Numbers the subtree of parent (this node or one of its sprites) in drawing order from index on; the next index.
    int rebuildIndexInOrder(Node* parent, int index);
    int highestAtlasIndexInChild(Sprite* sprite);
    int lowestAtlasIndexInChild(Sprite* sprite);
    int atlasIndexForChild(Sprite* sprite, int z);

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    std::string getDescription() const override;

protected:
    SpriteBatchNode();

    void updateBlendFunc();
    void updateAtlasIndex(Sprite* sprite, int* currentIndex);
    void swap(int oldIndex, int newIndex);
    // Grows the atlas by a third plus one quad; false when memory runs out.
    bool growAtlas();
    void setVertexLayout(QuadCommand& command);

    TextureAtlas* _textureAtlas = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    QuadCommand _quadCommand;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _textureLocation;
    backend::ProgramState* _batchProgramState = nullptr;
    std::vector<Sprite*> _descendants;
    // Further commands for atlases above what one quad command can index.
    std::vector<std::unique_ptr<QuadCommand>> _extraCommands;
};

} // namespace engine
