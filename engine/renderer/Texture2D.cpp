/*
 * Wraps one reference-counted backend 2D texture and fills it from raw pixel levels, decoded
 * images or text rendered by the platform device. Every image and text path ends in
 * initWithMipmaps, which converts each level to the render format when needed, resizes the GPU
 * texture and uploads level by level. The same object also keeps sampler filtering, an optional
 * alpha texture, nine-patch cap insets per sprite frame, and a self-owned custom command for
 * drawing itself. drawAtPoint and drawInRect build that command's program state on first use and
 * queue it on the director's renderer, so the actual draw happens at the next render.
 */
#include "engine/renderer/Texture2D.h"

#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/platform/Device.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/PixelFormatUtils.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace engine {

namespace {

using backend::PixelFormat;

// The process-wide format that image and text loading ask for when no format is passed. It is
// atomic so a set on one thread and a get on another never see a torn value; AUTO keeps each
// image's own format.
std::atomic<PixelFormat> s_defaultAlphaPixelFormat{PixelFormat::AUTO};

// Indexed by the pixel format's integer value minus 2 in getStringForFormat, so the 22 entries
// cover values 2 through 23 in this order.
const char* const kFormatNames[] = {
    "RGBA8888",
    "RGB888",
    "RGB565",
    "A8",
    "I8",
    "AI88",
    "RGBA4444",
    "RGB5A1",
    "PVRTC4",
    "PVRTC4A",
    "PVRTC2",
    "PVRTC2A",
    "ETC",
    "S3TC_DXT1",
    "S3TC_DXT3",
    "S3TC_DXT5",
    "ATC_RGB",
    "ATC_EXPLICIT_ALPHA",
    "ATC_INTERPOLATED_ALPHA",
    "MTL_RGB565",
    "MTL_BGR5A1",
    "MTL_ABGR4",
};

// True for the four PVRTC variants. initWithImage uses it to keep such images in their own format
// whatever format is requested.
bool isPvrtc(PixelFormat format)
{
    return format == PixelFormat::PVRTC4 || format == PixelFormat::PVRTC4A || format == PixelFormat::PVRTC2 ||
           format == PixelFormat::PVRTC2A;
}

} // namespace

// Built once on first call and shared by every texture: pixel format to bits per pixel, whether it
// is compressed, and a third flag. A format missing here is refused by initWithMipmaps and
// initWithImage, and getBitsPerPixelForFormat answers 0 for it.
const Texture2D::PixelFormatInfoMap& Texture2D::getPixelFormatInfoMap()
{
    static const PixelFormatInfoMap table = {
        {PixelFormat::BGRA8888, {32, false, true}}, {PixelFormat::RGBA8888, {32, false, true}},
        {PixelFormat::RGBA4444, {16, false, true}}, {PixelFormat::RGB5A1, {16, false, true}},
        {PixelFormat::RGB565, {16, false, false}},  {PixelFormat::RGB888, {24, false, false}},
        {PixelFormat::A8, {8, false, false}},       {PixelFormat::I8, {8, false, false}},
        {PixelFormat::AI88, {16, false, true}},     {PixelFormat::S3TC_DXT1, {4, true, false}},
        {PixelFormat::S3TC_DXT3, {8, true, false}}, {PixelFormat::S3TC_DXT5, {8, true, false}},
    };
    return table;
}

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format)
{
    s_defaultAlphaPixelFormat = format;
}

PixelFormat Texture2D::getDefaultAlphaPixelFormat()
{
    return s_defaultAlphaPixelFormat;
}

Texture2D::Texture2D()
{
    backend::TextureDescriptor descriptor;
    descriptor.textureType = backend::TextureType::TEXTURE_2D;
    descriptor.textureFormat = PixelFormat::NONE;
    descriptor.textureUsage = backend::TextureUsage::READ;
    // Without a device the texture stays null, and every later init and update then fails or does
    // nothing.
    if (backend::Device* device = backend::Device::getInstance()) {
        _texture = static_cast<backend::Texture2DBackend*>(device->newTexture(descriptor));
    }
}

// Releases the alpha texture, backend texture and program state that this object retained, and
// deletes its own nine-patch record.
Texture2D::~Texture2D()
{
    if (_alphaTexture != nullptr) {
        _alphaTexture->release();
    }
    delete _ninePatchInfo;
    if (_texture != nullptr) {
        _texture->release();
    }
    if (_programState != nullptr) {
        _programState->release();
    }
}

backend::TextureBackend* Texture2D::getBackendTexture() const
{
    return _texture;
}

bool Texture2D::initWithData(const void* data, int64_t dataLen, PixelFormat pixelFormat, PixelFormat renderFormat,
                             int pixelsWide, int pixelsHigh)
{
    MipmapInfo level;
    level.address = static_cast<unsigned char*>(const_cast<void*>(data));
    // MipmapInfo holds an int length, so a longer buffer is clamped to INT32_MAX rather than
    // wrapping negative.
    level.len = static_cast<int>(std::min<int64_t>(dataLen, INT32_MAX));
    return initWithMipmaps(&level, 1, pixelFormat, renderFormat, pixelsWide, pixelsHigh);
}

bool Texture2D::initWithMipmaps(const MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat,
                                PixelFormat renderFormat, int pixelsWide, int pixelsHigh)
{
    // A bad argument or a missing backend texture fails before any GPU state changes.
    if (mipmaps == nullptr || mipmapsNum < 1 || _texture == nullptr || pixelsWide <= 0 || pixelsHigh <= 0) {
        return false;
    }
    const auto& table = getPixelFormatInfoMap();
    const auto info = table.find(pixelFormat);
    if (info == table.end()) {
        return false;
    }
    const bool compressed = info->second.compressed;
    if (compressed) {
        Configuration* configuration = Configuration::getInstance();
        // Compressed data is refused only when the configuration reports none of the four
        // compressed families as supported.
        if (!configuration->supportsPVRTC() && !configuration->supportsETC() && !configuration->supportsS3TC() &&
            !configuration->supportsATITC()) {
            return false;
        }
    }

    backend::TextureDescriptor descriptor;
    descriptor.textureType = backend::TextureType::TEXTURE_2D;
    descriptor.textureUsage = backend::TextureUsage::READ;
    descriptor.width = static_cast<uint32_t>(pixelsWide);
    descriptor.height = static_cast<uint32_t>(pixelsHigh);
    descriptor.samplerDescriptor.sAddressMode = backend::SamplerAddressMode::CLAMP_TO_EDGE;
    descriptor.samplerDescriptor.tAddressMode = backend::SamplerAddressMode::CLAMP_TO_EDGE;
    descriptor.samplerDescriptor.magFilter =
        _antialiasEnabled ? backend::SamplerFilter::LINEAR : backend::SamplerFilter::NEAREST;
    // With one level the min filter matches the mag filter; several levels pick the mipmap-nearest
    // variant of the same filtering choice.
    if (mipmapsNum == 1) {
        descriptor.samplerDescriptor.minFilter = descriptor.samplerDescriptor.magFilter;
    } else {
        descriptor.samplerDescriptor.minFilter = _antialiasEnabled ? backend::SamplerFilter::LINEAR_MIPMAP_NEAREST
                                                                   : backend::SamplerFilter::NEAREST_MIPMAP_NEAREST;
    }

    // Starts as the source format and changes to renderFormat only when a conversion actually
    // produced it; otherwise the level is uploaded unconverted in its own format.
    PixelFormat uploadFormat = pixelFormat;
    int width = pixelsWide;
    int height = pixelsHigh;
    for (int i = 0; i < mipmapsNum; ++i) {
        unsigned char* data = mipmaps[i].address;
        size_t dataLen = mipmaps[i].len > 0 ? size_t(mipmaps[i].len) : 0;
        unsigned char* converted = data;
        // Compressed data is never converted. For example, AI88 data with an RGBA8888 render
        // format is converted level by level, and later levels reuse the same converted format.
        if (pixelFormat != renderFormat && !compressed) {
            const PixelFormat result =
                backend::convertPixelData(data, dataLen, pixelFormat, renderFormat, &converted, &dataLen);
            if (result == renderFormat) {
                uploadFormat = renderFormat;
            }
        }
        descriptor.textureFormat = uploadFormat;
        // A new size needs a new GPU texture as much as a new format does: uploading a bigger picture into the old
        // one would write past it.
        if (_texture->getTextureFormat() != uploadFormat || _texture->getWidth() != descriptor.width ||
            _texture->getHeight() != descriptor.height) {
            _texture->updateTextureDescriptor(descriptor);
        }
        if (compressed) {
            _texture->updateCompressedData(data, uint32_t(width), uint32_t(height), uint32_t(dataLen), uint32_t(i));
        } else {
            _texture->updateData(converted, uint32_t(width), uint32_t(height), uint32_t(i));
        }
        // A converted buffer belongs to this loop and is released here with std::free once
        // uploaded.
        if (converted != data) {
            std::free(converted);
        }
        // Each level is half the previous one, never below 1. A 256x64 base with three levels
        // uploads 256x64, 128x32 and 64x16; a 1x8 base goes 1x8, 1x4, 1x2.
        width = std::max(width >> 1, 1);
        height = std::max(height >> 1, 1);
    }

    _contentSize = Size(float(pixelsWide), float(pixelsHigh));
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _pixelFormat = uploadFormat;
    // The texture holds exactly the given pixels, so texture coordinates run fully to 1 on both
    // axes.
    _maxS = 1.0f;
    _maxT = 1.0f;
    // Cleared here because raw data says nothing about premultiplication; initWithImage and
    // initWithText set it again after success.
    _hasPremultipliedAlpha = false;
    _hasMipmaps = mipmapsNum > 1;
    return true;
}

bool Texture2D::initWithImage(Image* image)
{
    return initWithImage(image, getDefaultAlphaPixelFormat());
}

bool Texture2D::initWithImage(Image* image, PixelFormat format)
{
    if (image == nullptr) {
        return false;
    }
    // Recorded before any check, so it is set even when loading fails.
    _filePath = image->getFilePath();
    const int maxTextureSize = Configuration::getInstance()->getMaxTextureSize();
    // Images larger than the configured maximum texture size on either side are refused.
    if (image->getWidth() > maxTextureSize || image->getHeight() > maxTextureSize) {
        return false;
    }
    const PixelFormat imageFormat = image->getPixelFormat();
    const auto& table = getPixelFormatInfoMap();
    const auto info = table.find(imageFormat);
    if (info == table.end()) {
        return false;
    }

    // AUTO or NONE keeps the image's format. A8 and PVRTC images keep theirs even when another
    // format is requested.
    PixelFormat requested = format == PixelFormat::AUTO || format == PixelFormat::NONE ? imageFormat : format;
    if (imageFormat == PixelFormat::A8 || isPvrtc(imageFormat)) {
        requested = imageFormat;
    }
    // The GPU samples none of the small formats; they travel as RGBA8888.
    PixelFormat renderFormat = requested;
    // For example, an AI88 image with AUTO requests AI88 and renders as RGBA8888, so it is
    // converted. An RGBA8888 image asked for RGBA4444 also renders as RGBA8888, and because that
    // equals its own format, nothing is converted.
    if (requested == PixelFormat::RGB565 || requested == PixelFormat::I8 || requested == PixelFormat::AI88 ||
        requested == PixelFormat::RGBA4444 || requested == PixelFormat::RGB5A1) {
        renderFormat = PixelFormat::RGBA8888;
    }

    bool ok = false;
    if (image->getNumberOfMipmaps() > 1) {
        ok = initWithMipmaps(image->getMipmaps(), image->getNumberOfMipmaps(), imageFormat, renderFormat,
                             image->getWidth(), image->getHeight());
    } else if (info->second.compressed) {
        // Compressed single-level data passes its own format twice, so initWithMipmaps does no
        // conversion.
        ok = initWithData(image->getData(), image->getDataLen(), imageFormat, imageFormat, image->getWidth(),
                          image->getHeight());
    } else {
        ok = initWithData(image->getData(), image->getDataLen(), imageFormat, renderFormat, image->getWidth(),
                          image->getHeight());
    }
    if (ok) {
        // Copied only on success so a failed load leaves the previous value in place.
        _hasPremultipliedAlpha = image->hasPremultipliedAlpha();
    }
    return ok;
}

bool Texture2D::initWithString(const std::string& text, const std::string& fontName, float fontSize,
                               const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment,
                               bool enableWrap, int overflow)
{
    // The definition starts from defaults; only the listed fields come from the arguments, and the
    // fill is opaque white.
    FontDefinition definition;
    definition.fontName = fontName;
    // Truncated toward zero, so a size of 12.7 becomes 12.
    definition.fontSize = static_cast<int32_t>(fontSize);
    definition.dimensions = dimensions;
    definition.fontFillColor = Color3B::WHITE;
    definition.fontAlpha = 255;
    definition.enableWrap = enableWrap;
    definition.overflow = overflow;
    return initWithText(text, definition, hAlignment, vAlignment);
}

bool Texture2D::initWithString(const std::string& text, const FontDefinition& fontDefinition)
{
    return initWithText(text, fontDefinition, fontDefinition.alignment, fontDefinition.vertAlignment);
}

// Scales point sizes to pixels. For example, at content scale 1.5 a font size of 15 becomes 22
// (22.5 truncated), and a 100x40 box becomes 150x60. Shadows are always turned off in the copy.
FontDefinition Texture2D::pixelFontDefinition(const FontDefinition& fontDefinition, float contentScale)
{
    FontDefinition definition = fontDefinition;
    definition.fontSize = static_cast<int32_t>(float(definition.fontSize) * contentScale);
    definition.dimensions =
        Size(definition.dimensions.width * contentScale, definition.dimensions.height * contentScale);
    definition.stroke.strokeSize *= contentScale;
    definition.shadow.shadowEnabled = false;
    return definition;
}

bool Texture2D::initWithText(const std::string& text, const FontDefinition& fontDefinition, TextHAlignment hAlignment,
                             TextVAlignment vAlignment)
{
    // Empty text and a vertical alignment outside the three handled ones both fail without
    // drawing.
    if (text.empty()) {
        return false;
    }
    int vertical = 0;
    switch (vAlignment) {
    case TextVAlignment::TOP:
        vertical = 1;
        break;
    case TextVAlignment::CENTER:
        vertical = 3;
        break;
    case TextVAlignment::BOTTOM:
        vertical = 2;
        break;
    default:
        return false;
    }
    // Any horizontal alignment other than LEFT or RIGHT gets the value 3.
    int horizontal = 3;
    if (hAlignment == TextHAlignment::LEFT) {
        horizontal = 1;
    } else if (hAlignment == TextHAlignment::RIGHT) {
        horizontal = 2;
    }
    // Vertical times 16 plus horizontal; for example CENTER and LEFT give 3 * 16 + 1 = 49, which
    // is cast directly to the device's alignment type.
    const auto align = static_cast<Device::TextAlign>(vertical * 16 + horizontal);

    const FontDefinition definition =
        pixelFontDefinition(fontDefinition, Director::getInstance()->getContentScaleFactor());

    int width = 0;
    int height = 0;
    bool premultiplied = false;
    Data bitmap = Device::getTextureDataForText(text, definition, align, width, height, premultiplied);
    if (bitmap.isNull() || width <= 0 || height <= 0) {
        return false;
    }
    unsigned char* converted = nullptr;
    size_t convertedLen = 0;
    // The device bitmap is treated as width * height * 4 bytes of RGBA8888 and converted to the
    // default alpha format. The format actually produced is passed as both source and render
    // format, so initWithData converts nothing again.
    const PixelFormat format =
        backend::convertPixelData(bitmap.getBytes(), size_t(width) * size_t(height) * 4, PixelFormat::RGBA8888,
                                  getDefaultAlphaPixelFormat(), &converted, &convertedLen);
    const bool ok = initWithData(converted, int64_t(convertedLen), format, format, width, height);
    // The bitmap's bytes belong to the Data object; only a separate converted buffer is freed
    // here.
    if (converted != bitmap.getBytes()) {
        std::free(converted);
    }
    if (ok) {
        _hasPremultipliedAlpha = premultiplied;
    }
    return ok;
}

bool Texture2D::initWithBackendTexture(backend::TextureBackend* texture)
{
    if (texture != nullptr) {
        // Retaining the new texture before releasing the old one keeps it alive when the same
        // texture is passed in again.
        texture->retain();
    }
    if (_texture != nullptr) {
        _texture->release();
    }
    _texture = static_cast<backend::Texture2DBackend*>(texture);
    // A null texture leaves this object without a backend texture and keeps the old sizes, yet
    // still answers true.
    if (_texture != nullptr) {
        _pixelsWide = int(_texture->getWidth());
        _pixelsHigh = int(_texture->getHeight());
        _contentSize = Size(float(_pixelsWide), float(_pixelsHigh));
    }
    return true;
}

bool Texture2D::updateWithData(const void* data, int offsetX, int offsetY, int width, int height)
{
    if (width <= 0 || height <= 0 || _texture == nullptr) {
        return false;
    }
    // Always writes into level 0, and the data is read as the texture's current format.
    _texture->updateSubData(uint32_t(offsetX), uint32_t(offsetY), uint32_t(width), uint32_t(height), 0,
                            static_cast<const uint8_t*>(data));
    return true;
}

void Texture2D::setAliasTexParameters()
{
    // Does nothing when already aliased. The flag is cleared even without a backend texture, so a
    // later initWithMipmaps picks nearest filtering.
    if (!_antialiasEnabled) {
        return;
    }
    _antialiasEnabled = false;
    if (_texture == nullptr) {
        return;
    }
    backend::SamplerDescriptor descriptor;
    descriptor.magFilter = backend::SamplerFilter::NEAREST;
    descriptor.minFilter =
        _texture->hasMipmaps() ? backend::SamplerFilter::NEAREST_MIPMAP_NEAREST : backend::SamplerFilter::NEAREST;
    // UNCHANGED leaves the wrap modes that initWithMipmaps set to clamp-to-edge.
    descriptor.sAddressMode = backend::SamplerAddressMode::UNCHANGED;
    descriptor.tAddressMode = backend::SamplerAddressMode::UNCHANGED;
    _texture->updateSamplerDescriptor(descriptor);
}

void Texture2D::setAntiAliasTexParameters()
{
    // Mirrors setAliasTexParameters with linear filtering, and likewise sets the flag even without
    // a backend texture.
    if (_antialiasEnabled) {
        return;
    }
    _antialiasEnabled = true;
    if (_texture == nullptr) {
        return;
    }
    backend::SamplerDescriptor descriptor;
    descriptor.magFilter = backend::SamplerFilter::LINEAR;
    descriptor.minFilter =
        _texture->hasMipmaps() ? backend::SamplerFilter::LINEAR_MIPMAP_NEAREST : backend::SamplerFilter::LINEAR;
    descriptor.sAddressMode = backend::SamplerAddressMode::UNCHANGED;
    descriptor.tAddressMode = backend::SamplerAddressMode::UNCHANGED;
    _texture->updateSamplerDescriptor(descriptor);
}

void Texture2D::setTexParameters(const backend::SamplerDescriptor& descriptor)
{
    if (_texture != nullptr) {
        _texture->updateSamplerDescriptor(descriptor);
    }
}

void Texture2D::generateMipmap()
{
    if (_texture != nullptr) {
        _texture->generateMipmaps();
    }
}

bool Texture2D::hasMipmaps() const
{
    return _texture != nullptr && _texture->hasMipmaps();
}

void Texture2D::setAlphaTexture(Texture2D* alphaTexture)
{
    // Null is ignored, so an alpha texture cannot be removed this way. Otherwise the new one is
    // retained before the old is released, and the colour texture is treated as premultiplied from
    // then on.
    if (alphaTexture == nullptr) {
        return;
    }
    alphaTexture->retain();
    if (_alphaTexture != nullptr) {
        _alphaTexture->release();
    }
    _alphaTexture = alphaTexture;
    _hasPremultipliedAlpha = true;
}

bool Texture2D::hasAlphaTexture() const
{
    // A set alpha texture counts only when it has a backend texture of its own.
    return _alphaTexture != nullptr && _alphaTexture->getBackendTexture() != nullptr;
}

void Texture2D::addSpriteFrameCapInset(SpriteFrame* spriteFrame, const Rect& capInsets)
{
    // The record is made on the first inset added, with a map load factor of 1.0.
    if (_ninePatchInfo == nullptr) {
        _ninePatchInfo = new NinePatchInfo();
        _ninePatchInfo->capInsetMap.max_load_factor(1.0f);
    }
    // A null sprite frame sets the default inset answered for frames that have no entry of their
    // own.
    if (spriteFrame == nullptr) {
        _ninePatchInfo->capInsetSize = capInsets;
    } else {
        _ninePatchInfo->capInsetMap[spriteFrame] = capInsets;
    }
}

Rect Texture2D::getSpriteFrameCapInset(SpriteFrame* spriteFrame) const
{
    // Without any insets added, answers an empty Rect. A frame without an entry, or a null frame,
    // answers the default inset.
    if (_ninePatchInfo == nullptr) {
        return Rect();
    }
    if (spriteFrame != nullptr) {
        const auto it = _ninePatchInfo->capInsetMap.find(spriteFrame);
        if (it != _ninePatchInfo->capInsetMap.end()) {
            return it->second;
        }
    }
    return _ninePatchInfo->capInsetSize;
}

void Texture2D::removeSpriteFrameCapInset(SpriteFrame* spriteFrame)
{
    if (_ninePatchInfo != nullptr) {
        _ninePatchInfo->capInsetMap.erase(spriteFrame);
    }
}

Size Texture2D::getContentSize() const
{
    const float scale = Director::getInstance()->getContentScaleFactor();
    // Pixels divided by the content scale. For example, a 200x100 pixel texture at scale 2 answers
    // 100x50 points.
    return Size(_contentSize.width / scale, _contentSize.height / scale);
}

const char* Texture2D::getStringForFormat() const
{
    return getStringForFormat(_pixelFormat);
}

const char* Texture2D::getStringForFormat(PixelFormat format)
{
    const int value = static_cast<int>(format);
    // Values outside 2 through 23 answer null rather than reading past the 22 names.
    if (value < 2 || value > 23) {
        return nullptr;
    }
    return kFormatNames[value - 2];
}

unsigned Texture2D::getBitsPerPixelForFormat() const
{
    return getBitsPerPixelForFormat(_pixelFormat);
}

unsigned Texture2D::getBitsPerPixelForFormat(PixelFormat format)
{
    // NONE, AUTO and any format missing from the info table all answer 0; for example, S3TC_DXT1
    // answers 4.
    if (format == PixelFormat::NONE || format == PixelFormat::AUTO) {
        return 0;
    }
    const auto& table = getPixelFormatInfoMap();
    const auto it = table.find(format);
    return it != table.end() ? unsigned(it->second.bpp) : 0;
}

void Texture2D::initProgram()
{
    // Builds the drawing state once. If allocation fails, the state stays null, and every later
    // draw retries and returns early.
    if (_programState != nullptr) {
        return;
    }
    _programState =
        new (std::nothrow) backend::ProgramState(shaders::positionTexture_vert, shaders::positionTexture_frag);
    if (_programState == nullptr) {
        return;
    }
    _mvpMatrixLocation = _programState->getUniformLocation("u_MVPMatrix");
    _textureLocation = _programState->getUniformLocation("u_texture");

    PipelineDescriptor& pipeline = _customCommand.getPipelineDescriptor();
    pipeline.programState = _programState;
    const auto attributes = _programState->getProgram()->getActiveAttributes();
    // Each attribute is bound only when the built-in program has it. Position takes two floats at
    // offset 0 and the texture coordinate two floats at offset 8, within 16-byte vertices.
    if (const auto it = attributes.find("a_position"); it != attributes.end()) {
        pipeline.vertexLayout.setAttribute("a_position", it->second.location, backend::VertexFormat::FLOAT2, 0, false);
    }
    if (const auto it = attributes.find("a_texCoord"); it != attributes.end()) {
        pipeline.vertexLayout.setAttribute("a_texCoord", it->second.location, backend::VertexFormat::FLOAT2, 8, false);
    }
    pipeline.vertexLayout.setLayout(4 * sizeof(float), backend::VertexStepMode::VERTEX);
    _customCommand.setDrawType(CustomCommand::DrawType::ARRAY);
    _customCommand.setPrimitiveType(backend::PrimitiveType::TRIANGLE_STRIP);
    // Room for four 16-byte vertices, exactly the strip that drawInRect writes.
    _customCommand.createVertexBuffer(4 * sizeof(float), 4, backend::BufferUsage::DYNAMIC);

    backend::BlendDescriptor& blend = pipeline.blendDescriptor;
    blend.blendEnabled = true;
    // Reads the premultiplied flag as it is at this first call: premultiplied colour blends with
    // ONE, otherwise with source alpha.
    blend.sourceRGBBlendFactor = _hasPremultipliedAlpha ? backend::BlendFactor::ONE : backend::BlendFactor::SRC_ALPHA;
    blend.sourceAlphaBlendFactor = blend.sourceRGBBlendFactor;
    blend.destinationRGBBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    blend.destinationAlphaBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    _programState->setTexture(_textureLocation, 0, _texture);
}

void Texture2D::drawAtPoint(const Vec2& point, float globalZOrder)
{
    // The rect is in texture pixels scaled by _maxS and _maxT. For example, a 64x32 texture at
    // (10, 20) fills (10, 20, 64, 32).
    drawInRect(Rect(point.x, point.y, float(_pixelsWide) * _maxS, float(_pixelsHigh) * _maxT), globalZOrder);
}

void Texture2D::drawInRect(const Rect& rect, float globalZOrder)
{
    initProgram();
    if (_programState == nullptr) {
        return;
    }
    // The command is re-initialised on every call with the given global order before its data is
    // refreshed.
    _customCommand.init(globalZOrder);
    Director* director = Director::getInstance();
    // The projection and model-view matrices are read now, at the time of the call, not when the
    // renderer later draws.
    const Mat4 projection = director->getMatrix(Director::MatrixStackType::PROJECTION) *
                            director->getMatrix(Director::MatrixStackType::MODELVIEW);
    _programState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));

    const float x = rect.origin.x;
    const float y = rect.origin.y;
    const float w = rect.size.width;
    const float h = rect.size.height;
    // Strip order is bottom-left, bottom-right, top-left, top-right. The t coordinate runs from
    // _maxT at y down to 0 at y + h, so the picture is flipped vertically.
    const float vertices[16] = {
        x, y, 0.0f, _maxT, x + w, y, _maxS, _maxT, x, y + h, 0.0f, 0.0f, x + w, y + h, _maxS, 0.0f,
    };
    _customCommand.updateVertexBuffer(vertices, sizeof(vertices));
    // Only queues the command; the draw happens in the renderer's next render, using the vertices
    // and matrix set here.
    director->getRenderer()->addCommand(&_customCommand);
}

} // namespace engine
