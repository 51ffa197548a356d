/*
 * Loads sprite-sheet property lists into the shared cache and removes or reloads them again. Each
 * sheet entry goes through makeFrame, which reads one of layouts 0 to 3 and rejects rectangles
 * outside the texture; layout-3 meshes, anchors, aliases and nine-patch cap insets are added on
 * top before insertFrame stores the frame. Three indexes are kept side by side: _spriteFrames maps
 * names to frames, _plistFrames maps a sheet to its frame names, and _framePlist maps a frame name
 * back to its sheet. _plistLoaded marks sheets whose frames are all present, and every erase path
 * updates these indexes through eraseFrame, erasePlistIndex or clearFrameIndex.
 */
#include "engine/scene/SpriteFrameCache.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/PolygonInfo.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/util/GeometryParsers.h"
#include "engine/util/NinePatchImageParser.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

namespace engine {

namespace {

// The one cache of the process; getInstance creates it on first use and destroyInstance releases
// it.
SpriteFrameCache* s_sharedCache = nullptr;

// A sheet's rectangles are whole pixels in practice; this only absorbs rounding in the texts.
constexpr float kRectTolerance = 0.01f;

// A missing key yields Value::Null, so callers can chain asString or asInt and read that type's
// empty value instead of testing for presence.
const Value& field(const ValueMap& map, const char* key)
{
    const auto found = map.find(key);
    return found == map.end() ? Value::Null : found->second;
}

// Null unless the key exists and holds a dictionary, so a list or string under "frames" or
// "metadata" counts as absent.
const ValueMap* mapField(const ValueMap& map, const char* key)
{
    const Value& value = field(map, key);
    return value.getType() == Value::Type::MAP ? &value.asValueMap() : nullptr;
}

// The pixel formats a sheet may ask its texture to be loaded in.
bool pixelFormatNamed(const std::string& name, backend::PixelFormat& format)
{
    struct Entry
    {
        const char* name;
        backend::PixelFormat format;
    };
    // Several spellings share one format, so "RGBA5551" and "RGB5A1" both select RGB5A1, and
    // "ALPHA" selects A8.
    static constexpr Entry table[] = {
        {"RGBA8888", backend::PixelFormat::RGBA8888},
        {"RGBA4444", backend::PixelFormat::RGBA4444},
        {"RGB5A1", backend::PixelFormat::RGB5A1},
        {"RGBA5551", backend::PixelFormat::RGB5A1},
        {"RGB565", backend::PixelFormat::RGB565},
        {"RGB888", backend::PixelFormat::RGB888},
        {"A8", backend::PixelFormat::A8},
        {"ALPHA", backend::PixelFormat::A8},
        {"I8", backend::PixelFormat::I8},
        {"AI88", backend::PixelFormat::AI88},
        {"ALPHA_INTENSITY", backend::PixelFormat::AI88},
    };
    // Exact, case-sensitive match; an empty or unknown name returns false and leaves format
    // untouched.
    for (const Entry& entry : table) {
        if (name == entry.name) {
            format = entry.format;
            return true;
        }
    }
    return false;
}

// The texture beside a sheet that names none: the sheet's name with its extension replaced by ".png".
std::string defaultTextureFile(const std::string& plist)
{
    // For example, "sheets/hero.plist" gives "sheets/hero.png", while "dir.v2/hero" has its only
    // dot before the last slash and gives "dir.v2/hero.png".
    const size_t slash = plist.rfind('/');
    const size_t dot = plist.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return plist + ".png";
    }
    return plist.substr(0, dot) + ".png";
}

// Whether the frame's area (width and height swapped when it is stored rotated) lies inside the texture.
bool fitsTexture(const Rect& rect, bool rotated, const Texture2D* texture)
{
    const float x = rect.origin.x;
    const float y = rect.origin.y;
    const float w = rotated ? rect.size.height : rect.size.width;
    const float h = rotated ? rect.size.width : rect.size.height;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) {
        return false;
    }
    // For example, a rotated rect at (10,20) of 30x40 covers 40x30 in the sheet; on a 64x64
    // texture 10+40=50 and 20+30=50 both fit. The tolerance admits an edge of 64.005 but rejects
    // 64.02.
    return x >= -kRectTolerance && y >= -kRectTolerance && w >= 0.0f && h >= 0.0f &&
           x + w <= float(texture->getPixelsWide()) + kRectTolerance &&
           y + h <= float(texture->getPixelsHigh()) + kRectTolerance;
}

} // namespace

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    // Allocation may fail without throwing, and then null is returned; init runs once right after
    // creation.
    if (s_sharedCache == nullptr) {
        s_sharedCache = new (std::nothrow) SpriteFrameCache();
        if (s_sharedCache != nullptr) {
            s_sharedCache->init();
        }
    }
    return s_sharedCache;
}

void SpriteFrameCache::destroyInstance()
{
    if (s_sharedCache != nullptr) {
        // The global is cleared before release, so the next getInstance builds a fresh cache
        // instead of returning the released one.
        SpriteFrameCache* cache = s_sharedCache;
        s_sharedCache = nullptr;
        cache->release();
    }
}

bool SpriteFrameCache::init()
{
    _spriteFramesAliases.reserve(20);
    return true;
}

SpriteFrameCache::~SpriteFrameCache() = default;

bool SpriteFrameCache::readSheet(const std::string& plist, ValueMap& dictionary, std::string& textureFile) const
{
    FileUtils* files = FileUtils::getInstance();
    // False only when the sheet cannot be found; a found but unreadable file still returns true,
    // and the caller then reports it as having no frames dictionary.
    const std::string fullPath = files->fullPathForFilename(plist);
    if (fullPath.empty()) {
        log("SpriteFrameCache: sprite sheet %s not found", plist.c_str());
        return false;
    }
    dictionary = files->getValueMapFromFile(fullPath);
    textureFile.clear();
    if (const ValueMap* metadata = mapField(dictionary, "metadata")) {
        textureFile = field(*metadata, "textureFileName").asString();
    }
    // A named texture is resolved relative to the sheet's own path, while the default name is left
    // as derived from the sheet name.
    textureFile = textureFile.empty() ? defaultTextureFile(plist) : files->fullPathFromRelativeFile(textureFile, plist);
    return true;
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist)
{
    ValueMap dictionary;
    std::string textureFile;
    if (readSheet(plist, dictionary, textureFile)) {
        addSpriteFramesWithDictionary(dictionary, textureFile, plist);
    }
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName)
{
    FileUtils* files = FileUtils::getInstance();
    // The given texture file name is passed to the texture cache as it stands, with no resolution
    // against the sheet's location.
    const std::string fullPath = files->fullPathForFilename(plist);
    if (fullPath.empty()) {
        log("SpriteFrameCache: sprite sheet %s not found", plist.c_str());
        return;
    }
    ValueMap dictionary = files->getValueMapFromFile(fullPath);
    addSpriteFramesWithDictionary(dictionary, textureFileName, plist);
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(plist);
    if (fullPath.empty()) {
        log("SpriteFrameCache: sprite sheet %s not found", plist.c_str());
        return;
    }
    ValueMap dictionary = files->getValueMapFromFile(fullPath);
    addSpriteFramesWithDictionary(dictionary, texture, plist);
}

void SpriteFrameCache::addSpriteFramesWithFileContent(const std::string& plistContent, Texture2D* texture)
{
    // The parser takes its length as an int, so a longer text is refused before the cast.
    if (plistContent.size() > size_t(INT_MAX)) {
        log("SpriteFrameCache: sprite sheet text too large");
        return;
    }
    ValueMap dictionary =
        FileUtils::getInstance()->getValueMapFromData(plistContent.data(), static_cast<int>(plistContent.size()));
    // Every sheet added from text shares the kAddedFromContent name, so their frames share one
    // entry in the sheet indexes.
    addSpriteFramesWithDictionary(dictionary, texture, kAddedFromContent);
}

void SpriteFrameCache::addSpriteFramesWithDictionary(ValueMap& dictionary, const std::string& textureFileName,
                                                     const std::string& plist)
{
    // Nothing to add: do not load (and keep) a texture for it.
    if (mapField(dictionary, "frames") == nullptr) {
        log("SpriteFrameCache: sprite sheet %s has no frames dictionary", plist.c_str());
        return;
    }
    std::string formatName;
    if (const ValueMap* metadata = mapField(dictionary, "metadata")) {
        formatName = field(*metadata, "pixelFormat").asString();
    }
    TextureCache* textures = Director::getInstance()->getTextureCache();
    Texture2D* texture = nullptr;
    backend::PixelFormat format = backend::PixelFormat::NONE;
    // The default format is swapped in only for this load and then restored; an unknown or missing
    // name loads with whatever default is current.
    if (pixelFormatNamed(formatName, format)) {
        // The sheet's format holds for its own texture only.
        const backend::PixelFormat previous = Texture2D::getDefaultAlphaPixelFormat();
        Texture2D::setDefaultAlphaPixelFormat(format);
        texture = textures->addImage(textureFileName);
        Texture2D::setDefaultAlphaPixelFormat(previous);
    } else {
        texture = textures->addImage(textureFileName);
    }
    // A missing texture leaves the cache unchanged and the sheet is not marked loaded.
    if (texture == nullptr) {
        log("SpriteFrameCache: cannot load the texture %s of sprite sheet %s", textureFileName.c_str(), plist.c_str());
        return;
    }
    addSpriteFramesWithDictionary(dictionary, texture, plist);
}

void SpriteFrameCache::addSpriteFramesWithDictionary(ValueMap& dictionary, Texture2D* texture, const std::string& plist)
{
    // Checked again because this overload is also called directly with a caller's texture.
    const ValueMap* frames = mapField(dictionary, "frames");
    if (frames == nullptr) {
        log("SpriteFrameCache: sprite sheet %s has no frames dictionary", plist.c_str());
        return;
    }
    if (texture == nullptr) {
        log("SpriteFrameCache: sprite sheet %s has no texture", plist.c_str());
        return;
    }
    int format = 0;
    Size textureSize = Size::ZERO;
    if (const ValueMap* metadata = mapField(dictionary, "metadata")) {
        // Without metadata the layout is 0 and the size is taken from the texture.
        format = field(*metadata, "format").asInt();
        const Value& size = field(*metadata, "size");
        if (size.getType() != Value::Type::NONE) {
            textureSize = SizeFromString(size.asString());
        }
    }
    // Mesh texture coordinates need the texture's size; a sheet that omits it means the texture's own.
    if (!(textureSize.width > 0.0f) || !(textureSize.height > 0.0f)) {
        // The negated comparisons also replace a NaN, zero or negative size read from the sheet.
        textureSize = Size(float(texture->getPixelsWide()), float(texture->getPixelsHigh()));
    }
    // The path is used only to read pixel data for nine-patch frames.
    const std::string texturePath = Director::getInstance()->getTextureCache()->getTextureFilePath(texture);

    // The image is read at most once per sheet, on the first nine-patch frame, reused for the rest
    // and released after the loop.
    Image* image = nullptr;
    NinePatchImageParser parser;
    for (const auto& [name, entry] : *frames) {
        // A name already cached is kept, so the first sheet that supplies a name keeps it.
        if (_spriteFrames.at(name) != nullptr) {
            continue;
        }
        std::vector<std::string> aliases;
        SpriteFrame* frame = makeFrame(name, entry, format, texture, &aliases);
        if (frame == nullptr) {
            continue;
        }
        // Only layout 3 can carry a mesh and an anchor; a frame whose mesh fails is still added
        // with its plain rectangle.
        if (format == 3) {
            const ValueMap& frameDictionary = entry.asValueMap();
            if (frameDictionary.count("vertices") != 0) {
                PolygonInfo info;
                if (initializePolygonInfo(
                        textureSize, SizeFromString(field(frameDictionary, "spriteSourceSize").asString()),
                        field(frameDictionary, "vertices").asString(), field(frameDictionary, "verticesUV").asString(),
                        field(frameDictionary, "triangles").asString(), info)) {
                    frame->setPolygonInfo(info);
                } else {
                    log("SpriteFrameCache: frame %s of sprite sheet %s keeps its rectangle instead of its mesh",
                        name.c_str(), plist.c_str());
                }
            }
            if (frameDictionary.count("anchor") != 0) {
                frame->setAnchorPoint(PointFromString(field(frameDictionary, "anchor").asString()));
            }
        }
        // Cap insets are registered on the texture, which is why removeUnusedSpriteFrames takes
        // them off again before dropping a frame.
        if (NinePatchImageParser::isNinePatchImage(name)) {
            if (image == nullptr) {
                image = new (std::nothrow) Image();
                if (image != nullptr && !image->initWithImageFile(texturePath)) {
                    log("SpriteFrameCache: cannot read %s for the nine-patch frame %s", texturePath.c_str(),
                        name.c_str());
                }
            }
            parser.setSpriteFrameInfo(image, frame->getRectInPixels(), frame->isRotated());
            texture->addSpriteFrameCapInset(frame, parser.parseCapInset());
        }
        // Aliases are added only once the frame exists, so an alias never points at an entry that
        // was skipped; a repeated alias name now points at this frame.
        for (const std::string& alias : aliases) {
            _spriteFramesAliases[alias] = Value(name);
        }
        insertFrame(plist, name, frame);
    }
    if (image != nullptr) {
        image->release();
    }
    // Set even when no frame was added; isPlistLoaded also requires the sheet to have at least one
    // frame.
    _plistLoaded[plist] = true;
}

SpriteFrame* SpriteFrameCache::makeFrame(const std::string& name, const Value& entry, int format, Texture2D* texture,
                                         std::vector<std::string>* aliases)
{
    // A non-dictionary entry is skipped, so one bad entry does not stop the rest of the sheet.
    if (entry.getType() != Value::Type::MAP) {
        log("SpriteFrameCache: frame %s is not a dictionary; skipped", name.c_str());
        return nullptr;
    }
    const ValueMap& frame = entry.asValueMap();
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size originalSize;
    switch (format) {
    case 0:
        // Layout 0 reads separate numeric keys; original sizes are widened to int64_t before abs,
        // so even INT_MIN has a defined magnitude.
        rect = Rect(field(frame, "x").asFloat(), field(frame, "y").asFloat(), field(frame, "width").asFloat(),
                    field(frame, "height").asFloat());
        offset = Vec2(field(frame, "offsetX").asFloat(), field(frame, "offsetY").asFloat());
        // Some tools write negative original sizes.
        originalSize = Size(float(std::abs(int64_t(field(frame, "originalWidth").asInt()))),
                            float(std::abs(int64_t(field(frame, "originalHeight").asInt()))));
        break;
    case 1:
    case 2:
        rect = RectFromString(field(frame, "frame").asString());
        // Layout 1 has no rotation key, so only layout 2 reads "rotated".
        rotated = format == 2 && field(frame, "rotated").asBool();
        offset = PointFromString(field(frame, "offset").asString());
        originalSize = SizeFromString(field(frame, "sourceSize").asString());
        break;
    case 3: {
        const Size spriteSize = SizeFromString(field(frame, "spriteSize").asString());
        const Rect textureRect = RectFromString(field(frame, "textureRect").asString());
        // The texture rectangle supplies only the origin; the size is the sprite's own size.
        rect = Rect(textureRect.origin, spriteSize);
        rotated = field(frame, "textureRotated").asBool();
        offset = PointFromString(field(frame, "spriteOffset").asString());
        originalSize = SizeFromString(field(frame, "spriteSourceSize").asString());
        const Value& aliasList = field(frame, "aliases");
        // Non-string entries in the alias list are ignored.
        if (aliases != nullptr && aliasList.getType() == Value::Type::VECTOR) {
            for (const Value& alias : aliasList.asValueVector()) {
                if (alias.getType() == Value::Type::STRING) {
                    aliases->push_back(alias.asString());
                }
            }
        }
        break;
    }
    default:
        log("SpriteFrameCache: frame %s has the unknown sheet format %d; skipped", name.c_str(), format);
        return nullptr;
    }
    // The check uses the pixel rectangle exactly as read, with width and height swapped for
    // rotated frames.
    if (!fitsTexture(rect, rotated, texture)) {
        log("SpriteFrameCache: frame %s ({{%g,%g},{%g,%g}}%s) lies outside its %dx%d texture; skipped", name.c_str(),
            double(rect.origin.x), double(rect.origin.y), double(rect.size.width), double(rect.size.height),
            rotated ? ", rotated" : "", texture->getPixelsWide(), texture->getPixelsHigh());
        return nullptr;
    }
    return SpriteFrame::createWithTexture(texture, rect, rotated, offset, originalSize);
}

std::vector<int> SpriteFrameCache::parseIntegerList(const std::string& text)
{
    // For example, "1 2 3" gives [1,2,3], "1  2" gives three slots [1,2,0], and an empty text
    // gives one slot holding 0.
    std::vector<int> numbers(size_t(std::count(text.begin(), text.end(), ' ')) + 1, 0);
    const char* position = text.c_str();
    for (int& slot : numbers) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(position, &end, 10);
        if (end == position) {
            break;
        }
        // strtol skips leading spaces; out-of-range values are clamped into int instead of
        // wrapping.
        slot = int(std::clamp<long>(value, INT_MIN, INT_MAX));
        position = end;
    }
    return numbers;
}

bool SpriteFrameCache::initializePolygonInfo(const Size& textureSize, const Size& sourceSize,
                                             const std::string& vertices, const std::string& verticesUV,
                                             const std::string& triangles, PolygonInfo& info)
{
    const std::vector<int> points = parseIntegerList(vertices);
    const std::vector<int> uvs = parseIntegerList(verticesUV);
    const std::vector<int> indices = parseIntegerList(triangles);
    // An odd trailing coordinate has no partner and is dropped.
    const size_t count = points.size() / 2;
    // What the renderer can take in one triangles command, and indices that stay inside the vertices.
    if (count > Renderer::VBO_SIZE || indices.size() > Renderer::INDEX_VBO_SIZE) {
        log("SpriteFrameCache: a mesh of %zu vertices and %zu indices is larger than one draw can take", count,
            indices.size());
        return false;
    }
    // Surplus texture coordinates are ignored; too few would read past the list.
    if (uvs.size() < 2 * count) {
        log("SpriteFrameCache: a mesh with %zu vertices but %zu texture coordinates", count, uvs.size() / 2);
        return false;
    }
    // An empty triangles text parses to the single index 0, which is not a multiple of three, so
    // such a mesh is rejected here.
    if (indices.size() % 3 != 0) {
        log("SpriteFrameCache: a mesh whose %zu indices are not whole triangles", indices.size());
        return false;
    }
    // Every index must name one of the count vertices, so the later loops never read beyond verts.
    for (int index : indices) {
        if (index < 0 || size_t(index) >= count) {
            log("SpriteFrameCache: a mesh index %d outside its %zu vertices", index, count);
            return false;
        }
    }
    // A zero, negative or NaN scale factor falls back to 1 so the division below stays finite.
    float scale = Director::getInstance()->getContentScaleFactor();
    if (!(scale > 0.0f)) {
        scale = 1.0f;
    }
    if (!(textureSize.width > 0.0f) || !(textureSize.height > 0.0f)) {
        log("SpriteFrameCache: a mesh without the sheet's texture size");
        return false;
    }

    // Arrays the info already owns are freed before new ones are assigned.
    info.releaseVertsAndIndices();
    auto* verts = new (std::nothrow) V3F_C4B_T2F[count];
    auto* shorts = new (std::nothrow) unsigned short[indices.size()];
    if (verts == nullptr || shorts == nullptr) {
        delete[] verts;
        delete[] shorts;
        log("SpriteFrameCache: out of memory for a mesh of %zu vertices", count);
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        V3F_C4B_T2F& vertex = verts[i];
        // Y is flipped against the source height; with height 100, point (20,30) and scale 2 the
        // vertex is (10,35).
        vertex.vertices =
            Vec3(float(points[2 * i]) / scale, (sourceSize.height - float(points[2 * i + 1])) / scale, 0.0f);
        vertex.colors = Color4B(255, 255, 255, 255);
        // Coordinates are normalised by the sheet's texture size; (64,128) on 256x512 gives
        // (0.25,0.25).
        vertex.texCoords = Tex2F{float(uvs[2 * i]) / textureSize.width, float(uvs[2 * i + 1]) / textureSize.height};
    }
    for (size_t i = 0; i < indices.size(); ++i) {
        shorts[i] = static_cast<unsigned short>(indices[i]);
    }
    info.triangles.verts = verts;
    info.triangles.indices = shorts;
    info.triangles.vertCount = static_cast<unsigned int>(count);
    info.triangles.indexCount = static_cast<unsigned int>(indices.size());
    // The info now owns both arrays and frees them itself.
    info.isVertsOwner = true;
    info.setRect(Rect(0.0f, 0.0f, sourceSize.width, sourceSize.height));
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& frameName)
{
    // A null frame is logged and ignored.
    if (frame == nullptr) {
        log("SpriteFrameCache::addSpriteFrame: no frame for %s", frameName.c_str());
        return;
    }
    insertFrame(kAddedOneByOne, frameName, frame);
}

void SpriteFrameCache::insertFrame(const std::string& plist, const std::string& name, SpriteFrame* frame)
{
    // The frame goes into the name map and is recorded under its sheet in both directions, so
    // removal by sheet or by name can find it.
    _spriteFrames.insert(name, frame);
    _plistFrames[plist].insert(name);
    _framePlist[name] = plist;
}

bool SpriteFrameCache::isPlistLoaded(const std::string& plist) const
{
    const auto frames = _plistFrames.find(plist);
    const auto loaded = _plistLoaded.find(plist);
    // A sheet counts as loaded only while it has frames and no frame of it has been erased since
    // loading.
    return frames != _plistFrames.end() && !frames->second.empty() && loaded != _plistLoaded.end() && loaded->second;
}

void SpriteFrameCache::removeSpriteFrames()
{
    // Aliases are cleared along with the frames, so no alias outlives its target.
    _spriteFramesAliases.clear();
    clearFrameIndex();
}

void SpriteFrameCache::removeUnusedSpriteFrames()
{
    std::vector<std::string> unused;
    // Names are collected first because erasing from _spriteFrames during this loop would
    // invalidate the iteration; insets are removed while the frame is still alive.
    for (const auto& [name, frame] : _spriteFrames) {
        if (frame->getReferenceCount() == 1) {
            unused.push_back(name);
            // A frame without a texture has no insets anywhere.
            if (Texture2D* texture = frame->getTexture()) {
                texture->removeSpriteFrameCapInset(frame);
            }
        }
    }
    if (!unused.empty()) {
        eraseFrames(unused);
    }
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name)
{
    // An empty name does nothing.
    if (name.empty()) {
        return;
    }
    // A name that is an alias only loses the alias and returns, even when a frame of the same name
    // exists.
    if (_spriteFramesAliases.erase(name) != 0) {
        return;
    }
    eraseFrame(name);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(plist);
    // A missing file and an unreadable one both give an empty dictionary and only a log line.
    ValueMap dictionary = fullPath.empty() ? ValueMap() : files->getValueMapFromFile(fullPath);
    if (dictionary.empty()) {
        log("SpriteFrameCache::removeSpriteFramesFromFile: cannot read %s", plist.c_str());
        return;
    }
    removeSpriteFramesFromDictionary(dictionary);
    // After its frames are erased the sheet's own index and loaded flag are dropped too.
    erasePlistIndex(plist);
}

void SpriteFrameCache::removeSpriteFramesFromFileContent(const std::string& plistContent)
{
    // Text longer than int can describe is ignored without a log line.
    if (plistContent.size() > size_t(INT_MAX)) {
        return;
    }
    ValueMap dictionary =
        FileUtils::getInstance()->getValueMapFromData(plistContent.data(), static_cast<int>(plistContent.size()));
    if (!dictionary.empty()) {
        removeSpriteFramesFromDictionary(dictionary);
    }
}

void SpriteFrameCache::removeSpriteFramesFromDictionary(ValueMap& dictionary)
{
    const ValueMap* frames = mapField(dictionary, "frames");
    if (frames == nullptr) {
        return;
    }
    std::vector<std::string> names;
    for (const auto& entry : *frames) {
        // Only names present in the cache are erased; names missing from it are left alone.
        if (_spriteFrames.at(entry.first) != nullptr) {
            names.push_back(entry.first);
        }
    }
    eraseFrames(names);
}

void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture)
{
    std::vector<std::string> names;
    for (const auto& [name, frame] : _spriteFrames) {
        // Compared by pointer, through getTexture, so the result depends on how each frame
        // resolves its texture.
        if (frame->getTexture() == texture) {
            names.push_back(name);
        }
    }
    eraseFrames(names);
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name)
{
    // A real frame name is looked up before any alias of the same spelling.
    if (SpriteFrame* frame = _spriteFrames.at(name)) {
        return frame;
    }
    const auto alias = _spriteFramesAliases.find(name);
    if (alias != _spriteFramesAliases.end()) {
        const std::string target = alias->second.asString();
        if (!target.empty()) {
            // An alias whose target frame has been removed yields null.
            return _spriteFrames.at(target);
        }
    }
    return nullptr;
}

bool SpriteFrameCache::reloadTexture(const std::string& plist)
{
    const auto frames = _plistFrames.find(plist);
    if (frames == _plistFrames.end() || frames->second.empty()) {
        return false;
    }
    // The sheet's index is dropped first, so eraseFrame during the reload finds no sheet for its
    // names.
    erasePlistIndex(plist);
    ValueMap dictionary;
    std::string textureFile;
    if (!readSheet(plist, dictionary, textureFile)) {
        // True is returned even when the sheet can no longer be read, because frames of it were
        // known.
        return true;
    }
    TextureCache* textures = Director::getInstance()->getTextureCache();
    // Frames are rebuilt only when the texture cache reloads the file and still holds a texture
    // for that key.
    if (textures->reloadTexture(textureFile)) {
        if (Texture2D* texture = textures->getTextureForKey(textureFile)) {
            reloadSpriteFramesWithDictionary(dictionary, texture, plist);
        }
    }
    return true;
}

void SpriteFrameCache::reloadSpriteFramesWithDictionary(ValueMap& dictionary, Texture2D* texture,
                                                        const std::string& plist)
{
    const ValueMap* frames = mapField(dictionary, "frames");
    if (frames == nullptr) {
        log("SpriteFrameCache: sprite sheet %s has no frames dictionary", plist.c_str());
        return;
    }
    int format = 0;
    if (const ValueMap* metadata = mapField(dictionary, "metadata")) {
        format = field(*metadata, "format").asInt();
    }
    for (const auto& [name, entry] : *frames) {
        // Each name is erased before it is rebuilt, so this path replaces existing frames where
        // adding would skip them; a frame that no longer fits stays removed.
        eraseFrame(name);
        std::vector<std::string> aliases;
        SpriteFrame* frame = makeFrame(name, entry, format, texture, &aliases);
        if (frame == nullptr) {
            continue;
        }
        for (const std::string& alias : aliases) {
            _spriteFramesAliases[alias] = Value(name);
        }
        insertFrame(plist, name, frame);
    }
}

bool SpriteFrameCache::eraseFrame(const std::string& name)
{
    // The frame leaves the name map even when it has no sheet record; false then tells the caller
    // nothing else was touched.
    _spriteFrames.erase(name);
    const auto found = _framePlist.find(name);
    if (found == _framePlist.end()) {
        return false;
    }
    // Removing any one frame marks its sheet as no longer fully loaded.
    _plistLoaded[found->second] = false;
    const auto frames = _plistFrames.find(found->second);
    if (frames != _plistFrames.end()) {
        frames->second.erase(name);
    }
    _framePlist.erase(found);
    return true;
}

void SpriteFrameCache::eraseFrames(const std::vector<std::string>& names)
{
    // Each name goes through eraseFrame, so every sheet that loses a frame is first marked not
    // loaded.
    for (const std::string& name : names) {
        eraseFrame(name);
    }
    _plistFrames.clear();
    _framePlist.clear();
}

void SpriteFrameCache::erasePlistIndex(const std::string& plist)
{
    // Only the sheet indexes are dropped; the sheet's frames stay in _spriteFrames.
    const auto frames = _plistFrames.find(plist);
    if (frames != _plistFrames.end()) {
        for (const std::string& name : frames->second) {
            _framePlist.erase(name);
        }
        _plistFrames.erase(frames);
    }
    _plistLoaded.erase(plist);
}

void SpriteFrameCache::clearFrameIndex()
{
    // Aliases are left alone here; removeSpriteFrames clears them separately.
    _spriteFrames.clear();
    _plistFrames.clear();
    _framePlist.clear();
    _plistLoaded.clear();
}

} // namespace engine
