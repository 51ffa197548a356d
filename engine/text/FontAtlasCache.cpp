/*
 * Keeps one shared FontAtlas per request key in a process-wide map. Each getter turns its request
 * into a key string and tries lookup; on a miss it builds the font and hands it to store, which
 * files the atlas that the font creates. Reload, unload or purge can take an atlas out of the map
 * while other holders remain; such an atlas moves to the orphan set so that releaseFontAtlas can
 * still take back their references. An atlas leaves that set through forgetAtlas or through its
 * last release.
 */
#include "engine/text/FontAtlasCache.h"

#include "engine/platform/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontCharMap.h"
#include "engine/text/FontFNT.h"
#include "engine/text/FontFreeType.h"
#include "engine/util/StringUtils.h"

#include <unordered_set>
#include <vector>

namespace engine {

namespace {

std::unordered_map<std::string, FontAtlas*>& atlasMap()
{
    // Built inside a function so the map exists on first use, whatever order static objects start
    // up in.
    static std::unordered_map<std::string, FontAtlas*> map = [] {
        std::unordered_map<std::string, FontAtlas*> made;
        made.max_load_factor(1.0f);
        return made;
    }();
    return map;
}

// Atlases that left the map (purge, reload, unload) while labels still held them; those labels give them back
// through releaseFontAtlas all the same.
std::unordered_set<FontAtlas*>& orphans()
{
    static std::unordered_set<FontAtlas*> set;
    return set;
}

// Drops the map's reference to an atlas that has left the map.
void dropFromCache(FontAtlas* atlas)
{
    // More than one reference means holders besides the map remain, so the atlas outlives this
    // release and must stay findable by releaseFontAtlas.
    if (atlas->getReferenceCount() > 1) {
        orphans().insert(atlas);
    }
    atlas->release();
}

FontAtlas* lookup(const std::string& key)
{
    auto& map = atlasMap();
    auto found = map.find(key);
    return found != map.end() ? found->second : nullptr;
}

FontAtlas* store(const std::string& key, Font* font)
{
    if (font == nullptr) {
        return nullptr;
    }
    // When createFontAtlas yields nothing, nothing is filed, so the next request for the same key
    // tries again.
    FontAtlas* atlas = font->createFontAtlas();
    if (atlas != nullptr) {
        // The map keeps the reference the atlas was made with, and lookup hands out the same
        // pointer without adding one.
        atlasMap()[key] = atlas;
    }
    return atlas;
}

std::string resolve(const std::string& path)
{
    return FileUtils::getInstance()->getNewFilename(path);
}

} // namespace

// Keys are formatted in the C locale, so that they do not change with the user's locale.
std::string FontAtlasCache::keyForTTF(const TTFConfig& config, const std::string& resolvedPath)
{
    // Distance fields count only without an outline, so a request with both enabled files under
    // the plain outlined key; e.g. size 24, outline 0 and distance field on give "df 24.00 0 "
    // followed by the path.
    const bool distanceField = config.distanceFieldEnabled && config.outlineSize <= 0;
    return StringUtils::format(distanceField ? "df %.2f %d " : "%.2f %d ", double(config.fontSize),
                               config.outlineSize) +
           resolvedPath;
}

std::string FontAtlasCache::keyForFNT(const std::string& fntPath, const Vec2& imageOffset)
{
    // Example: offset (3, 1.5) and path fonts/a.fnt give "3.00 1.50 fonts/a.fnt".
    return StringUtils::format("%.2f %.2f ", double(imageOffset.x), double(imageOffset.y)) + fntPath;
}

void FontAtlasCache::forgetAtlas(FontAtlas* atlas)
{
    orphans().erase(atlas);
}

const std::unordered_map<std::string, FontAtlas*>& FontAtlasCache::getAtlasMap()
{
    return atlasMap();
}

FontAtlas* FontAtlasCache::getFontAtlasTTF(const TTFConfig* config)
{
    if (config == nullptr) {
        return nullptr;
    }
    const std::string path = resolve(config->fontFilePath);
    const bool distanceField = config->distanceFieldEnabled && config->outlineSize <= 0;
    const std::string key = keyForTTF(*config, path);
    if (FontAtlas* atlas = lookup(key)) {
        return atlas;
    }
    return store(key, FontFreeType::create(path, config->fontSize, config->glyphs, config->customGlyphs, distanceField,
                                           float(config->outlineSize)));
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset)
{
    const std::string path = resolve(fontFileName);
    const std::string key = keyForFNT(path, imageOffset);
    if (FontAtlas* atlas = lookup(key)) {
        return atlas;
    }
    return store(key, FontFNT::create(path, imageOffset));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& plistFile)
{
    if (FontAtlas* atlas = lookup(plistFile)) {
        return atlas;
    }
    return store(plistFile, FontCharMap::create(plistFile));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
{
    if (texture == nullptr) {
        return nullptr;
    }
    // Keyed by the backend texture's address, so two Texture2D objects over one backend texture
    // share an atlas.
    const std::string key = StringUtils::format("name:%p_%d_%d_%d", static_cast<void*>(texture->getBackendTexture()),
                                                itemWidth, itemHeight, startCharMap);
    if (FontAtlas* atlas = lookup(key)) {
        return atlas;
    }
    return store(key, FontCharMap::create(texture, itemWidth, itemHeight, startCharMap));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                               int startCharMap)
{
    const std::string key = StringUtils::format("%d %d %d ", itemWidth, itemHeight, startCharMap) + charMapFile;
    if (FontAtlas* atlas = lookup(key)) {
        return atlas;
    }
    return store(key, FontCharMap::create(charMapFile, itemWidth, itemHeight, startCharMap));
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas* atlas)
{
    if (atlas == nullptr) {
        return false;
    }
    auto& map = atlasMap();
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        if (entry->second == atlas) {
            // The entry is erased only when the reference given back is the last one, so the map
            // never points at a released atlas.
            if (atlas->getReferenceCount() == 1) {
                map.erase(entry);
            }
            atlas->release();
            return true;
        }
    }
    // An atlas outside the map still has its reference taken back here, but false is returned just
    // as for an unknown atlas.
    auto orphan = orphans().find(atlas);
    if (orphan != orphans().end()) {
        if (atlas->getReferenceCount() == 1) {
            orphans().erase(orphan);
        }
        atlas->release();
    }
    return false;
}

void FontAtlasCache::reloadFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset)
{
    // The key is built from fontFileName as given, without the resolution that getFontAtlasFNT
    // applies.
    const std::string key = keyForFNT(fontFileName, imageOffset);
    auto& map = atlasMap();
    auto found = map.find(key);
    if (found != map.end()) {
        FontAtlas* atlas = found->second;
        map.erase(found);
        dropFromCache(atlas);
    }
    // The configuration must be reloaded first: FontFNT::create reads the cached configuration, so
    // otherwise the new atlas would be built from the old file contents.
    FontFNT::reloadBMFontResource(fontFileName);
    store(key, FontFNT::create(fontFileName, imageOffset));
}

void FontAtlasCache::unloadFontAtlasTTF(const std::string& fontFileName)
{
    auto& map = atlasMap();
    for (auto entry = map.begin(); entry != map.end();) {
        // A plain substring test on every key, FNT and character-map keys included.
        if (entry->first.find(fontFileName) != std::string::npos) {
            FontAtlas* atlas = entry->second;
            entry = map.erase(entry);
            dropFromCache(atlas);
        } else {
            ++entry;
        }
    }
}

void FontAtlasCache::purgeCachedData()
{
    auto& map = atlasMap();
    // Iterates a copy because the announcements from purgeTexturesAtlas may add entries to the
    // live map.
    const auto copy = map;
    // Only the entries of the copy go: atlases that labels make again while the purge events run stay cached.
    for (const auto& [key, atlas] : copy) {
        auto found = map.find(key);
        if (found != map.end() && found->second == atlas) {
            map.erase(found);
        }
    }
    for (const auto& [key, atlas] : copy) {
        // Read before dropFromCache: with a count of 1 the atlas is released by that call and must
        // not be touched afterwards.
        const unsigned count = atlas->getReferenceCount();
        dropFromCache(atlas);
        if (count != 1) {
            // Labels still draw with it: they rebuild their letters on its announcements.
            atlas->purgeTexturesAtlas();
        }
    }
}

} // namespace engine
