/*
 * Keeps one TextureAtlas quad for each sprite beneath this node and draws them all with one shared
 * program state, using one quad command per kMaxQuads quads. _descendants lists those sprites in
 * atlas order, and a sprite's atlas index is its slot there. appendChild, removeSpriteFromAtlas
 * and swap therefore edit the atlas and the list together. Appending puts quads at the end and
 * marks the batch dirty. On the next visit, sortAllChildren orders children by z and arrival, then
 * renumbers and swaps quads so that atlas order becomes drawing order. draw then updates the
 * children and submits the atlas in chunks.
 */
#include "engine/scene/SpriteBatchNode.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/QuadVertexLayout.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/scene/Sprite.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace engine {

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, int capacity)
{
    // On success the batch is autoreleased, so a caller that keeps it must retain it; on failure
    // the half-built node is deleted and null is returned.
    auto* batch = new (std::nothrow) SpriteBatchNode();
    if (batch != nullptr && batch->initWithTexture(texture, capacity)) {
        batch->autorelease();
        return batch;
    }
    delete batch;
    return nullptr;
}

// Same as createWithTexture, except that the texture comes from the texture cache by file name.
SpriteBatchNode* SpriteBatchNode::create(const std::string& fileImage, int capacity)
{
    auto* batch = new (std::nothrow) SpriteBatchNode();
    if (batch != nullptr && batch->initWithFile(fileImage, capacity)) {
        batch->autorelease();
        return batch;
    }
    delete batch;
    return nullptr;
}

SpriteBatchNode::SpriteBatchNode() = default;

SpriteBatchNode::~SpriteBatchNode()
{
    // Sprites kept alive elsewhere must not go on writing into the atlas freed here.
    for (Sprite* sprite : _descendants) {
        if (sprite->getBatchNode() == this) {
            sprite->setBatchNode(nullptr);
        }
    }
    // The atlas was created with new in initWithTexture and never autoreleased, so this release
    // drops the node's own reference; the program state from updateShaders is owned the same way.
    if (_textureAtlas != nullptr) {
        _textureAtlas->release();
    }
    if (_batchProgramState != nullptr) {
        _batchProgramState->release();
    }
}

bool SpriteBatchNode::init()
{
    // Builds the batch on an empty Texture2D; a capacity of 0 makes initWithTexture use
    // DEFAULT_CAPACITY.
    auto* texture = new (std::nothrow) Texture2D();
    if (texture == nullptr) {
        return false;
    }
    texture->autorelease();
    return initWithTexture(texture, 0);
}

bool SpriteBatchNode::initWithFile(const std::string& fileImage, int capacity)
{
    // If the cache returns null, initWithTexture returns false.
    return initWithTexture(Director::getInstance()->getTextureCache()->addImage(fileImage), capacity);
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, int capacity)
{
    if (texture == nullptr) {
        return false;
    }
    // Chosen from the texture here, then chosen again by updateBlendFunc, together with the
    // opacity flag, once the atlas holds the texture.
    _blendFunc = texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // Example: a capacity of 0 or -5 becomes DEFAULT_CAPACITY, 29 quads.
    if (capacity < 1) {
        capacity = DEFAULT_CAPACITY;
    }
    auto* atlas = new (std::nothrow) TextureAtlas();
    if (atlas == nullptr || !atlas->initWithTexture(texture, static_cast<size_t>(capacity))) {
        log("SpriteBatchNode::initWithTexture: no atlas for %d quads", capacity);
        if (atlas != nullptr) {
            atlas->release();
        }
        return false;
    }
    // The old atlas is released only after the new one is ready, so a failed re-init leaves the
    // batch with its previous atlas.
    if (_textureAtlas != nullptr) {
        _textureAtlas->release();
    }
    _textureAtlas = atlas;
    updateBlendFunc();
    // Both lists are reserved for one entry per quad the atlas can hold without growing.
    _children.reserve(static_cast<size_t>(capacity));
    _descendants.reserve(static_cast<size_t>(capacity));
    // Every successful init resets to the default position-texture-color shaders, replacing any
    // set before.
    updateShaders(shaders::positionTextureColor_vert, shaders::positionTextureColor_frag);
    return true;
}

void SpriteBatchNode::updateShaders(const char* vertexShader, const char* fragmentShader)
{
    // The old state is released first; the new one is created with new and owned by this node
    // until the destructor or the next call.
    if (_batchProgramState != nullptr) {
        _batchProgramState->release();
    }
    _batchProgramState = new (std::nothrow) backend::ProgramState(vertexShader, fragmentShader);
    // The main command and, below, every extra chunk command point at this same program state, so
    // all chunks of one batch draw with the same shaders and uniforms.
    _quadCommand.getPipelineDescriptor().programState = _batchProgramState;
    if (_batchProgramState != nullptr) {
        _mvpMatrixLocation = _batchProgramState->getUniformLocation("u_MVPMatrix");
        _textureLocation = _batchProgramState->getUniformLocation("u_texture");
    } else {
        log("SpriteBatchNode::updateShaders: no memory for a program state");
        // Without a program state the locations go back to their default values, and draw then
        // skips setting uniforms.
        _mvpMatrixLocation = {};
        _textureLocation = {};
    }
    // The vertex layout is built against the program state, so it is rebuilt for each command
    // after the state changes.
    setVertexLayout(_quadCommand);
    for (auto& command : _extraCommands) {
        command->getPipelineDescriptor().programState = _batchProgramState;
        setVertexLayout(*command);
    }
}

void SpriteBatchNode::setVertexLayout(QuadCommand& command)
{
    setQuadVertexLayout(command.getPipelineDescriptor().vertexLayout, _batchProgramState);
}

void SpriteBatchNode::updateBlendFunc()
{
    Texture2D* texture = getTexture();
    // The opacity-modify-RGB flag follows the blend choice: on for premultiplied textures, off
    // otherwise or when there is no texture.
    if (texture != nullptr && texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

Texture2D* SpriteBatchNode::getTexture() const
{
    return _textureAtlas != nullptr ? _textureAtlas->getTexture() : nullptr;
}

void SpriteBatchNode::setTexture(Texture2D* texture)
{
    // Without an atlas, as before a successful init, there is nowhere to keep the texture, so the
    // call does nothing.
    if (_textureAtlas == nullptr) {
        return;
    }
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
}

// ----- capacity -----

void SpriteBatchNode::reserveCapacity(int newCapacity)
{
    // Only grows: a capacity that is not positive, or is at or below the current one, is ignored.
    if (_textureAtlas != nullptr && newCapacity > 0 && _textureAtlas->getCapacity() < static_cast<size_t>(newCapacity)) {
        _textureAtlas->resizeCapacity(static_cast<size_t>(newCapacity));
    }
}

bool SpriteBatchNode::growAtlas()
{
    // Example: 29 becomes (116 + 4) / 3 = 40, and 0 becomes 1, so even an empty atlas grows.
    const size_t capacity = (_textureAtlas->getCapacity() * 4 + 4) / 3;
    if (!_textureAtlas->resizeCapacity(capacity)) {
        log("SpriteBatchNode: cannot grow the atlas to %zu quads", capacity);
        return false;
    }
    return true;
}

void SpriteBatchNode::increaseAtlasCapacity()
{
    if (_textureAtlas != nullptr) {
        // Does nothing until an atlas exists; a failed growth is only logged.
        growAtlas();
    }
}

// ----- adding -----

void SpriteBatchNode::addChild(Node* child, int localZOrder, int tag)
{
    // Only Sprites can own a quad, and only those without a parent are taken; anything else is
    // logged and not added.
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (sprite == nullptr || sprite->getParent() != nullptr) {
        log("SpriteBatchNode::addChild: only sprites without a parent can join a batch");
        return;
    }
    // The node tree takes the child first; then the sprite and its subtree get quads at the end of
    // the atlas.
    Node::addChild(child, localZOrder, tag);
    appendChild(sprite);
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, const std::string& name)
{
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (sprite == nullptr || sprite->getParent() != nullptr) {
        log("SpriteBatchNode::addChild: only sprites without a parent can join a batch");
        return;
    }
    Node::addChild(child, localZOrder, name);
    appendChild(sprite);
}

void SpriteBatchNode::appendChild(Sprite* sprite)
{
    if (sprite == nullptr || _textureAtlas == nullptr) {
        return;
    }
    // Appending follows arrival order, not drawing order, so the next sortAllChildren renumbers
    // the quads.
    _reorderChildDirty = true;
    sprite->setBatchNode(this);
    sprite->setDirty(true);
    // When every slot is used the atlas must grow first; if it cannot, the sprite is unlinked
    // again and gets no quad or index.
    if (_textureAtlas->getTotalQuads() == _textureAtlas->getCapacity() && !growAtlas()) {
        sprite->setBatchNode(nullptr);
        return;
    }
    _descendants.push_back(sprite);
    // The new entry is last in _descendants, and its quad goes in at that same index so that list
    // and atlas line up.
    const auto index = static_cast<int>(_descendants.size() - 1);
    sprite->setAtlasIndex(index);
    const V3F_C4B_T2F_Quad quad = sprite->getQuad();
    _textureAtlas->insertQuad(&quad, static_cast<size_t>(index));
    // Children follow their parent depth-first, so at this point a subtree's quads sit next to
    // each other.
    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) {
            appendChild(childSprite);
        }
    }
}

void SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, int index)
{
    if (sprite == nullptr || _textureAtlas == nullptr || index < 0) {
        return;
    }
    // Grows until index fits and a free slot exists; for example, with 29 of 29 quads used and
    // index 5, the atlas goes to 40. A failed growth leaves the sprite untouched.
    while (static_cast<size_t>(index) >= _textureAtlas->getCapacity() ||
           _textureAtlas->getCapacity() == _textureAtlas->getTotalQuads()) {
        if (!growAtlas()) {
            return;
        }
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    const V3F_C4B_T2F_Quad quad = sprite->getQuad();
    // An index past the quads in use would leave a gap: the atlas takes it at its end.
    _textureAtlas->insertQuad(&quad, std::min(static_cast<size_t>(index), _textureAtlas->getTotalQuads()));
    sprite->setDirty(true);
    sprite->updateTransform();
}

// Grows the same way as insertQuadFromSprite, but inserts no quad: the sprite is pointed at an
// existing slot and refreshed through updateTransform.
void SpriteBatchNode::updateQuadFromSprite(Sprite* sprite, int index)
{
    if (sprite == nullptr || _textureAtlas == nullptr || index < 0) {
        return;
    }
    while (static_cast<size_t>(index) >= _textureAtlas->getCapacity() ||
           _textureAtlas->getCapacity() == _textureAtlas->getTotalQuads()) {
        if (!growAtlas()) {
            return;
        }
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    sprite->setDirty(true);
    sprite->updateTransform();
}

SpriteBatchNode* SpriteBatchNode::addSpriteWithoutQuad(Sprite* child, int z, int aTag)
{
    if (child == nullptr) {
        return this;
    }
    // z serves as the atlas index. The sprite goes before the first sprite whose index is at least
    // z; both sides are compared as unsigned, so a negative z compares above every non-negative
    // index.
    child->setAtlasIndex(z);
    auto position = std::find_if(_descendants.begin(), _descendants.end(), [z](const Sprite* sprite) {
        return static_cast<uint32_t>(sprite->getAtlasIndex()) >= static_cast<uint32_t>(z);
    });
    _descendants.insert(position, child);
    Node::addChild(child, z, aTag);
    // The caller sets the order itself, so the batch is not marked for re-sorting.
    _reorderChildDirty = false;
    return this;
}

// ----- removing -----

void SpriteBatchNode::removeChild(Node* child, bool cleanup)
{
    if (child == nullptr) {
        return;
    }
    // Only direct children are removed here; the quads of the sprite and its subtree are dropped
    // first, while this node still holds the sprite.
    if (child->getParent() != this) {
        log("SpriteBatchNode::removeChild: the node is not a child of this batch");
        return;
    }
    if (auto* sprite = dynamic_cast<Sprite*>(child)) {
        removeSpriteFromAtlas(sprite);
    }
    Node::removeChild(child, cleanup);
}

void SpriteBatchNode::removeChildAtIndex(int index, bool doCleanup)
{
    // index counts _children, which after a sort are in z order, not atlas order.
    if (index < 0 || static_cast<size_t>(index) >= _children.size()) {
        return;
    }
    removeChild(_children.at(static_cast<size_t>(index)), doCleanup);
}

void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite)
{
    if (sprite == nullptr) {
        return;
    }
    // An out-of-range index removes no quad, but the sprite is still unlinked and taken out of the
    // list.
    const int index = sprite->getAtlasIndex();
    if (_textureAtlas != nullptr && index >= 0 && static_cast<size_t>(index) < _textureAtlas->getTotalQuads()) {
        _textureAtlas->removeQuadAtIndex(static_cast<size_t>(index));
    }
    sprite->setBatchNode(nullptr);
    auto found = std::find(_descendants.begin(), _descendants.end(), sprite);
    if (found != _descendants.end()) {
        // Each later sprite moves down one slot along with the atlas; for example, removing index
        // 3 of 6 turns indices 4 and 5 into 3 and 4.
        for (auto later = found + 1; later != _descendants.end(); ++later) {
            (*later)->setAtlasIndex((*later)->getAtlasIndex() - 1);
        }
        _descendants.erase(found);
    }
    // Children are removed after their parent, and each removal shifts the later sprites' indices
    // down again.
    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) {
            removeSpriteFromAtlas(childSprite);
        }
    }
}

void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup)
{
    // Sprites are unlinked before the node tree lets go of them; then the list and all quads are
    // cleared at once rather than one by one.
    for (Sprite* sprite : _descendants) {
        sprite->setBatchNode(nullptr);
    }
    Node::removeAllChildrenWithCleanup(cleanup);
    _descendants.clear();
    if (_textureAtlas != nullptr) {
        _textureAtlas->removeAllQuads();
    }
}

// ----- order -----

void SpriteBatchNode::reorderChild(Node* child, int localZOrder)
{
    if (child == nullptr || localZOrder == child->getLocalZOrder()) {
        return;
    }
    Node::reorderChild(child, localZOrder);
}

void SpriteBatchNode::sortAllChildren()
{
    // Sorting and renumbering run only after something has marked the batch dirty.
    if (!_reorderChildDirty) {
        return;
    }
    // Children are ordered by local z, with ties broken by order of arrival, so children with
    // equal z keep their insertion order.
    _children.sort([](const Node* a, const Node* b) {
        return a->getLocalZOrder() != b->getLocalZOrder() ? a->getLocalZOrder() < b->getLocalZOrder()
                                                          : a->getOrderOfArrival() < b->getOrderOfArrival();
    });
    if (!_children.empty()) {
        for (Node* child : _children) {
            // Each child sorts its own children first, because updateAtlasIndex walks them in that
            // sorted order to number the whole tree.
            child->sortAllChildren();
        }
        // index runs across all top-level subtrees, so the numbering covers the whole batch
        // starting from 0.
        int index = 0;
        for (Node* child : _children) {
            if (auto* sprite = dynamic_cast<Sprite*>(child)) {
                updateAtlasIndex(sprite, &index);
            }
        }
    }
    _reorderChildDirty = false;
}

void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, int* currentIndex)
{
    // Gives the sprite the next index and, if its quad sits elsewhere, swaps that quad into place
    // with whatever was there.
    auto place = [this, currentIndex](Sprite* placed) {
        const int oldIndex = placed->getAtlasIndex();
        placed->setAtlasIndex(*currentIndex);
        if (oldIndex != *currentIndex) {
            swap(oldIndex, *currentIndex);
        }
        ++*currentIndex;
    };

    // A sprite is placed before its first child with z >= 0 and after any children with z < 0.
    // Example: a sprite started at 0 with children at z -1 and 2 gives the z -1 child index 0, the
    // sprite 1 and the z 2 child 2.
    const auto& children = sprite->getChildren();
    if (children.empty()) {
        place(sprite);
        return;
    }
    bool placed = false;
    if (children.at(0)->getLocalZOrder() >= 0) {
        place(sprite);
        placed = true;
    }
    for (Node* child : children) {
        auto* childSprite = dynamic_cast<Sprite*>(child);
        if (childSprite == nullptr) {
            continue;
        }
        if (!placed && childSprite->getLocalZOrder() >= 0) {
            place(sprite);
            placed = true;
        }
        updateAtlasIndex(childSprite, currentIndex);
    }
    // All children had negative z, so the sprite comes after all of them.
    if (!placed) {
        place(sprite);
    }
}

void SpriteBatchNode::swap(int oldIndex, int newIndex)
{
    const auto count = static_cast<int>(_descendants.size());
    // Out-of-range indices are logged and change nothing.
    if (oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count ||
        static_cast<size_t>(std::max(oldIndex, newIndex)) >= _textureAtlas->getTotalQuads()) {
        log("SpriteBatchNode::swap: index %d or %d is outside the batch", oldIndex, newIndex);
        return;
    }
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    std::swap(quads[oldIndex], quads[newIndex]);
    // The sprite at newIndex moves to oldIndex, while updateAtlasIndex has already given the
    // sprite at oldIndex its new index; after the list swap, both entries match their quads.
    _descendants[static_cast<size_t>(newIndex)]->setAtlasIndex(oldIndex);
    std::swap(_descendants[static_cast<size_t>(oldIndex)], _descendants[static_cast<size_t>(newIndex)]);
}

int SpriteBatchNode::rebuildIndexInOrder(Node* parent, int index)
{
    if (parent == nullptr) {
        return index;
    }
    // Uses the same order as updateAtlasIndex, but only sets atlas indices and moves no quads.
    // Example: a sprite with one child at z -1, started at 0, gives the child 0, the sprite 1, and
    // returns 2.
    for (Node* child : parent->getChildren()) {
        if (child->getLocalZOrder() < 0) {
            index = rebuildIndexInOrder(child, index);
        }
    }
    // The batch itself owns no quad, so it takes no index.
    if (parent != this) {
        if (auto* sprite = dynamic_cast<Sprite*>(parent)) {
            sprite->setAtlasIndex(index);
            ++index;
        }
    }
    for (Node* child : parent->getChildren()) {
        if (child->getLocalZOrder() >= 0) {
            index = rebuildIndexInOrder(child, index);
        }
    }
    return index;
}

int SpriteBatchNode::highestAtlasIndexInChild(Sprite* sprite)
{
    // Follows the last child down while it is a Sprite; with children sorted by z, that sprite
    // draws last in the subtree and so holds its highest index. A null sprite gives 0.
    while (sprite != nullptr && !sprite->getChildren().empty()) {
        auto* last = dynamic_cast<Sprite*>(sprite->getChildren().back());
        if (last == nullptr) {
            break;
        }
        sprite = last;
    }
    return sprite != nullptr ? sprite->getAtlasIndex() : 0;
}

int SpriteBatchNode::lowestAtlasIndexInChild(Sprite* sprite)
{
    // Mirrors the walk above along first children, giving the lowest index in the subtree.
    while (sprite != nullptr && !sprite->getChildren().empty()) {
        auto* first = dynamic_cast<Sprite*>(sprite->getChildren().at(0));
        if (first == nullptr) {
            break;
        }
        sprite = first;
    }
    return sprite != nullptr ? sprite->getAtlasIndex() : 0;
}

int SpriteBatchNode::atlasIndexForChild(Sprite* sprite, int z)
{
    // The sprite must already be among its parent's children; its index is derived from its
    // previous sibling and from the parent.
    Node* parent = sprite->getParent();
    if (parent == nullptr) {
        return 0;
    }
    const auto& siblings = parent->getChildren();
    const auto found = std::find(siblings.begin(), siblings.end(), sprite);
    const auto position = static_cast<size_t>(found - siblings.begin());
    Sprite* previous = position > 0 ? dynamic_cast<Sprite*>(siblings.at(position - 1)) : nullptr;
    // Under the batch itself, the first child starts at 0, and any other child comes right after
    // its previous sibling's whole subtree.
    if (parent == this) {
        return position == 0 ? 0 : highestAtlasIndexInChild(previous) + 1;
    }
    auto* parentSprite = dynamic_cast<Sprite*>(parent);
    const int parentIndex = parentSprite != nullptr ? parentSprite->getAtlasIndex() : 0;
    // The first child of a sprite goes at its parent's index when z < 0, and just after the parent
    // otherwise.
    if (position == 0) {
        return z < 0 ? parentIndex : parentIndex + 1;
    }
    // A previous sibling on the same side of zero draws just before this one, so the index follows
    // that sibling's subtree; in every other case, including a previous node that is not a Sprite,
    // it goes just after the parent.
    if ((previous != nullptr && previous->getLocalZOrder() < 0 && z < 0) ||
        (previous != nullptr && previous->getLocalZOrder() >= 0 && z >= 0)) {
        return highestAtlasIndexInChild(previous) + 1;
    }
    return parentIndex + 1;
}

// ----- drawing -----

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    // Sorting comes before the transform is processed, so quads are in drawing order by the time
    // draw submits them.
    sortAllChildren();
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (!isVisitableByVisitingCamera()) {
        return;
    }
    // The batch's model-view transform is made current for the draw and restored afterwards.
    _director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    _director->loadMatrix(Director::MatrixStackType::MODELVIEW, _modelViewTransform);
    draw(renderer, _modelViewTransform, flags);
    _director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (_textureAtlas == nullptr || _textureAtlas->getTotalQuads() == 0) {
        return;
    }
    // Top-level children update their transforms before the quads are handed to the renderer.
    for (Node* child : _children) {
        child->updateTransform();
    }
    Texture2D* texture = _textureAtlas->getTexture();
    if (_batchProgramState != nullptr) {
        // Only the projection goes into u_MVPMatrix; the model-view transform is passed to each
        // command instead.
        const Mat4& projection = _director->getMatrix(Director::MatrixStackType::PROJECTION);
        _batchProgramState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));
        if (texture != nullptr && texture->getBackendTexture() != nullptr) {
            _batchProgramState->setTexture(_textureLocation, 0, texture->getBackendTexture());
        }
    }

    // One command indexes at most QuadCommand::kMaxQuads quads; a larger batch is drawn in several.
    const size_t total = _textureAtlas->getTotalQuads();
    // Rounds up: with total = 2 * kMaxQuads + 1 there are 3 chunks, drawn by _quadCommand and two
    // extra commands.
    const size_t chunks = (total + QuadCommand::kMaxQuads - 1) / QuadCommand::kMaxQuads;
    // Extra commands are created only when needed and are kept for later frames; nothing here
    // shrinks the list.
    while (_extraCommands.size() + 1 < chunks) {
        auto command = std::make_unique<QuadCommand>();
        command->getPipelineDescriptor().programState = _batchProgramState;
        setVertexLayout(*command);
        _extraCommands.push_back(std::move(command));
    }
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        // Chunk 0 uses the main command and chunk n uses extra command n - 1; the last chunk gets
        // the remainder, which is 1 quad in the example above.
        QuadCommand& command = chunk == 0 ? _quadCommand : *_extraCommands[chunk - 1];
        const size_t first = chunk * QuadCommand::kMaxQuads;
        const auto count = static_cast<int>(std::min<size_t>(QuadCommand::kMaxQuads, total - first));
        command.init(_globalZOrder, texture, _blendFunc, quads + first, count, transform, flags);
        // All chunks share _globalZOrder, texture, blend and transform, and differ only in their
        // slice of the quads.
        renderer->addCommand(&command);
    }
}

std::string SpriteBatchNode::getDescription() const
{
    char text[64];
    std::snprintf(text, sizeof(text), "<SpriteBatchNode | tag = %d>", _tag);
    return text;
}

} // namespace engine
