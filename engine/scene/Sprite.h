// The node that shows an image: a rectangle of a texture, optionally trimmed, rotated in the texture, flipped,
// stretched, cut into nine slices or replaced by a triangle mesh; inside a sprite batch node its quad lives in the
// batch's atlas. Main thread only.
#pragma once

#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/VertexTypes.h"
#include "engine/renderer/backend/Types.h"
#include "engine/scene/Node.h"
#include "engine/scene/PolygonInfo.h"
#include "engine/scene/TextureProtocol.h"
#include "engine/util/Mat4.h"
#include "engine/util/Rect.h"

#include <cstdint>
#include <string>

namespace engine {

class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
class TextureAtlas;

class Sprite : public Node, public TextureProtocol
{
public:
    static constexpr int INDEX_NOT_INITIALIZED = -1;

    enum class RenderMode : int32_t {
        QUAD = 0,
        POLYGON = 1,
        NINE_SLICE = 2,
        BATCHED_QUAD = 3,
    };

    static Sprite* create();
    static Sprite* create(const std::string& filename);
    static Sprite* create(const std::string& filename, const Rect& rect);
    static Sprite* create(const PolygonInfo& info);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    // Null for a null frame.
    static Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
    // The sprite-frame cache's frame of that name; null for an unknown name.
    static Sprite* createWithSpriteFrameName(const std::string& spriteFrameName);

    ~Sprite() override;

    virtual SpriteBatchNode* getBatchNode() const { return _batchNode; }
    virtual void setBatchNode(SpriteBatchNode* spriteBatchNode);
    // The cache's texture for the file; the texture rect becomes the whole texture.
    virtual void setTexture(const std::string& filename);
    // A null texture means the shared 2 × 2 white texture.
    void setTexture(Texture2D* texture) override;
    Texture2D* getTexture() const override { return _texture; }
    virtual void setTextureRect(const Rect& rect);
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    virtual void setVertexRect(const Rect& rect);
    // The nine-slice centre as fractions of the texture rect, y measured from the top; (0, 0, 1, 1) means none.
    virtual void setCenterRectNormalized(const Rect& rect);
    virtual Rect getCenterRectNormalized() const;
    // The same in points of the texture rect.
    virtual void setCenterRect(const Rect& rectInPoints);
    virtual Rect getCenterRect() const;
    // An empty or unknown name changes nothing.
    virtual void setSpriteFrame(const std::string& spriteFrameName);
    virtual void setSpriteFrame(SpriteFrame* newFrame);
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;
    // The frame last shown, or a new frame describing what the sprite shows now.
    virtual SpriteFrame* getSpriteFrame() const;
    // Shows frame index of the named animation of the animation cache; an unknown name or index changes nothing.
    virtual void setDisplayFrameWithAnimationName(const std::string& animationName, size_t frameIndex);
    virtual bool isDirty() const { return _dirty; }
    virtual void setDirty(bool dirty) { _dirty = dirty; }
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // Stretching off keeps the image at its own size, centred in the content size.
    void setStretchEnabled(bool enabled);
    bool isStretchEnabled() const { return _stretchEnabled; }
    void setFlippedX(bool flippedX);
    bool isFlippedX() const { return _flippedX; }
    // A render-target texture is stored upside down, so its sprites read the flag the other way round.
    void setFlippedY(bool flippedY);
    bool isFlippedY() const { return _flippedY; }
    void setPolygonInfo(const PolygonInfo& info);
    const PolygonInfo& getPolygonInfo() const { return _polyInfo; }
    RenderMode getRenderMode() const { return _renderMode; }
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }
    const Vec2& getOffsetPosition() const { return _offsetPosition; }
    const Vec2& getStretchFactor() const { return _stretchFactor; }
    const V3F_C4B_T2F_Quad& getQuad() const { return _quad; }
    int getAtlasIndex() const { return _atlasIndex; }
    void setAtlasIndex(int atlasIndex) { _atlasIndex = atlasIndex; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* textureAtlas) { _textureAtlas = textureAtlas; }
    const std::string& getResourceName() const { return _fileName; }
    int getResourceType() const { return _fileType; }
    const TrianglesCommand& getTrianglesCommand() const { return _trianglesCommand; }
    // The first or last result of the culling test.
    bool isInsideBounds() const { return _insideBounds; }

    std::string getDescription() const override;

    // Transform setters also mark the batched quads of the sprite and its children for recomputation.
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scale) override;
    void setScale(float scaleX, float scaleY) override;
    void setPosition(const Vec2& position) override;
    void setPosition(float x, float y) override;
    void setPositionZ(float positionZ) override;
    void setSkewX(float skewX) override;
    void setSkewY(float skewY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setVisible(bool visible) override;
    void setRotation(float rotation) override;
    void setRotationSkewX(float rotationX) override;
    void setRotationSkewY(float rotationY) override;
    void setContentSize(const Size& size) override;

    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int localZOrder) override;
    void sortAllChildren() override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // Batched mode: recomputes the atlas quad when dirty, then the children's.
    void updateTransform() override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }
    void setProgramState(backend::ProgramState* programState) override;
    backend::ProgramState* getProgramState() const override { return Node::getProgramState(); }

    bool init() override;
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithPolygon(const PolygonInfo& info);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame);
    virtual bool initWithSpriteFrameName(const std::string& spriteFrameName);
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithFile(const std::string& filename, const Rect& rect);

    virtual void setDirtyRecursively(bool value);
    virtual void setReorderChildDirtyRecursively();

    // Texture coordinates of a rectangle (points) into a quad.
    virtual void setTextureCoords(const Rect& rect);
    virtual void setTextureCoords(const Rect& rect, V3F_C4B_T2F_Quad* outQuad);
    // Positions of a rectangle into a quad.
    virtual void setVertexCoords(const Rect& rect, V3F_C4B_T2F_Quad* outQuad);

protected:
    Sprite();

    virtual void setVertexLayout();
    virtual void updateShaders(const char* vertexShader, const char* fragmentShader);
    virtual void updateBlendFunc();
    virtual void flipX();
    virtual void flipY();
    virtual void updateProgramStateTexture();
    void updateColor() override;
    void updateStretchFactor();
    void updatePoly();

    // Hands the dirty state down once per change of the transform.
    void markTransformChanged();
    void freeNineSliceArrays();

    TextureAtlas* _textureAtlas = nullptr;
    int _atlasIndex = 0;
    SpriteBatchNode* _batchNode = nullptr;
    bool _dirty = false;
    bool _recursiveDirty = false;
    bool _shouldBeHidden = false;
    Mat4 _transformToBatch;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Texture2D* _texture = nullptr;
    SpriteFrame* _spriteFrame = nullptr;
    TrianglesCommand _trianglesCommand;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _textureLocation;
    backend::UniformLocation _alphaTextureLocation;
    Rect _rect;
    bool _rectRotated = false;
    Rect _centerRectNormalized{0.0f, 0.0f, 1.0f, 1.0f};
    RenderMode _renderMode = RenderMode::QUAD;
    Vec2 _stretchFactor{1.0f, 1.0f};
    Size _originalContentSize;
    Vec2 _offsetPosition;
    Vec2 _unflippedOffsetPositionFromCenter;
    V3F_C4B_T2F_Quad _quad{};
    V3F_C4B_T2F* _trianglesVertex = nullptr;
    unsigned short* _trianglesIndex = nullptr;
    PolygonInfo _polyInfo;
    bool _opacityModifyRGB = false;
    bool _flippedX = false;
    bool _flippedY = false;
    bool _insideBounds = true;
    std::string _fileName;
    int _fileType = 0;
    bool _stretchEnabled = true;
};

} // namespace engine
