// A backend that records what the renderer asks of the GPU: a device that makes recording command buffers, buffers
// that keep their bytes, textures, programs with a reflection the test declares, and states. Installed as the
// process-wide device while alive.
#pragma once

#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/DeviceInfo.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/RenderPipeline.h"
#include "engine/renderer/backend/ShaderModule.h"
#include "engine/renderer/backend/Texture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace testsupport {

namespace rb = engine::backend;

// A buffer whose writes land in a byte copy of its declared size, so tests can inspect what the
// renderer uploaded.
class RecordingBuffer : public rb::Buffer
{
public:
    // Contents start zero-filled at the size requested from the device; the label is the one
    // RecordingDevice::newBuffer gives, such as "V0".
    RecordingBuffer(uint32_t size, rb::BufferType type, rb::BufferUsage usage, std::string label)
        : Buffer(size, type, usage), contents(size, 0), label(std::move(label))
    {
    }

    // Forwarded to updateSubData at offset 0, so whole-buffer writes are logged and bounds-checked
    // in the same way.
    void updateData(const void* data, uint32_t size) override { updateSubData(data, 0, size); }
    void updateSubData(const void* data, uint32_t offset, uint32_t size) override
    {
        // Logged before the bounds check, so writes that overrun the buffer still appear in
        // updates.
        updates.emplace_back(offset, size);
        // The sum is done in 64 bits so it cannot wrap. Writing 8 bytes at offset 60 into a
        // 64-byte buffer sets overrun and leaves contents untouched.
        if (static_cast<uint64_t>(offset) + size > contents.size()) {
            overrun = true;
            return;
        }
        std::memcpy(contents.data() + offset, data, size);
    }
    void usingDefaultStoredData(bool) override {}

    std::vector<uint8_t> contents;
    std::string label;
    // (offset, size) of every write, in order.
    std::vector<std::pair<uint32_t, uint32_t>> updates;
    // Once set it stays set; no path clears it.
    bool overrun = false;
};

// One upload as the texture received it.
struct RecordedUpload
{
    rb::PixelFormat format = rb::PixelFormat::NONE;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t level = 0;
    bool compressed = false;
    // Whole levels: width × height × bits per pixel / 8 bytes of the texture's current format, or the compressed
    // length.
    std::vector<uint8_t> bytes;
};

class RecordingTexture : public rb::Texture2DBackend
{
public:
    explicit RecordingTexture(const rb::TextureDescriptor& descriptor)
        : Texture2DBackend(descriptor), sampler(descriptor.samplerDescriptor)
    {
    }
    void updateSamplerDescriptor(const rb::SamplerDescriptor& descriptor) override
    {
        samplerUpdates.push_back(descriptor);
    }
    // The request and its callback are only stored; nothing here invokes the callback.
    void getBytes(int x, int y, int width, int height, bool flip, ReadPixelsCallback callback) override
    {
        reads.push_back({x, y, width, height, flip, std::move(callback)});
    }
    void generateMipmaps() override {}
    // The base class is updated first so getTextureFormat reflects the new descriptor in uploads
    // that follow.
    void updateTextureDescriptor(const rb::TextureDescriptor& descriptor) override
    {
        Texture2DBackend::updateTextureDescriptor(descriptor);
        sampler = descriptor.samplerDescriptor;
        descriptorUpdates.push_back(descriptor);
    }
    void updateData(const uint8_t* data, uint32_t width, uint32_t height, uint32_t level) override
    {
        // Computed in size_t so large textures do not overflow 32 bits; a 4 × 2 upload at 32 bits
        // per pixel copies 4 × 2 × 32 / 8 = 32 bytes.
        const size_t length = size_t(width) * height * getBitsPerPixel() / 8;
        uploads.push_back({getTextureFormat(), width, height, level, false, std::vector<uint8_t>(data, data + length)});
    }
    void updateCompressedData(const uint8_t* data, uint32_t width, uint32_t height, uint32_t dataLength,
                              uint32_t level) override
    {
        // Compressed data carries its own length, so that length is copied as given.
        uploads.push_back({getTextureFormat(), width, height, level, true,
                           std::vector<uint8_t>(data, data + dataLength)});
    }
    void updateSubData(uint32_t xoffset, uint32_t yoffset, uint32_t width, uint32_t height, uint32_t level,
                       const uint8_t* data) override
    {
        const size_t length = size_t(width) * height * getBitsPerPixel() / 8;
        subUploads.push_back({xoffset, yoffset, width, height, level, std::vector<uint8_t>(data, data + length)});
    }
    // Compressed partial updates are accepted and not recorded.
    void updateCompressedSubData(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*) override
    {
    }

    // The sampler of the last descriptor applied, and every sampler update since.
    rb::SamplerDescriptor sampler;
    std::vector<rb::SamplerDescriptor> samplerUpdates;
    std::vector<rb::TextureDescriptor> descriptorUpdates;
    std::vector<RecordedUpload> uploads;
    // One rectangle of pixels replaced, rows of width pixels in the texture's format.
    struct SubUpload
    {
        uint32_t x = 0;
        uint32_t y = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t level = 0;
        std::vector<uint8_t> bytes;
    };
    std::vector<SubUpload> subUploads;
    // Read-backs asked for and not yet answered; a test answers them with the pixels it wants delivered.
    struct Read
    {
        int x, y, width, height;
        bool flip;
        ReadPixelsCallback callback;
    };
    std::vector<Read> reads;
};

// Keeps only the stage; the source text is discarded.
class RecordingShaderModule : public rb::ShaderModule
{
public:
    explicit RecordingShaderModule(rb::ShaderStage stage) : ShaderModule(stage) {}
};

// What a test declares a program pair reflects: uniforms and textures per stage, and vertex inputs.
struct FakeReflection
{
    // Keyed by uniform or attribute name; getUniformLocation and getActiveAttributes answer
    // straight from these maps.
    std::unordered_map<std::string, rb::UniformInfo> vertexUniforms;
    std::unordered_map<std::string, rb::UniformInfo> fragmentUniforms;
    std::unordered_map<std::string, rb::AttributeBindInfo> attributes;
};

// A uniform of `size` bytes at byte offset `location`; textures have size 0.
inline rb::UniformInfo uniformAt(int location, unsigned size, int count = 1, int type = 0, bool isMatrix = false,
                                 bool needConvert = false)
{
    // isArray is derived from count, so only counts above 1 mark an array.
    rb::UniformInfo info;
    info.count = count;
    info.location = location;
    info.type = type;
    info.isArray = count > 1;
    info.size = size;
    info.isMatrix = isMatrix;
    info.needConvert = needConvert;
    return info;
}

// A program that reports the reflection declared for its source pair, or an empty one when none
// was declared.
class RecordingProgram : public rb::Program
{
public:
    RecordingProgram(const std::string& vertexSource, const std::string& fragmentSource, FakeReflection reflection)
        : Program(vertexSource, fragmentSource), _reflection(std::move(reflection))
    {
    }

    const std::unordered_map<std::string, rb::UniformInfo>& getVertexUniformInfos() const override
    {
        return _reflection.vertexUniforms;
    }
    const std::unordered_map<std::string, rb::UniformInfo>& getFragmentUniformInfos() const override
    {
        return _reflection.fragmentUniforms;
    }
    // A name found in both stages returns the fragment entry's location marked for both stages; a
    // name found in neither returns a default-constructed location.
    rb::UniformLocation getUniformLocation(const std::string& name) const override
    {
        auto inVertex = _reflection.vertexUniforms.find(name);
        auto inFragment = _reflection.fragmentUniforms.find(name);
        if (inVertex != _reflection.vertexUniforms.end() && inFragment != _reflection.fragmentUniforms.end()) {
            return {inFragment->second.location, rb::ShaderStage::VERTEX_AND_FRAGMENT};
        }
        if (inFragment != _reflection.fragmentUniforms.end()) {
            return {inFragment->second.location, rb::ShaderStage::FRAGMENT};
        }
        if (inVertex != _reflection.vertexUniforms.end()) {
            return {inVertex->second.location, rb::ShaderStage::VERTEX};
        }
        return {};
    }
    int getMaxVertexLocation() const override { return maxLocation(_reflection.vertexUniforms); }
    int getMaxFragmentLocation() const override { return maxLocation(_reflection.fragmentUniforms); }
    std::unordered_map<std::string, rb::AttributeBindInfo> getActiveAttributes() const override
    {
        return _reflection.attributes;
    }

private:
    // Only entries with nonzero size count, so textures are ignored. Uniforms at locations 0 and
    // 64 give 65; a map with only textures, or an empty map, gives -1.
    static int maxLocation(const std::unordered_map<std::string, rb::UniformInfo>& uniforms)
    {
        int highest = -1;
        for (const auto& entry : uniforms) {
            if (entry.second.size != 0) {
                highest = std::max(highest, entry.second.location);
            }
        }
        return highest < 0 ? -1 : highest + 1;
    }

    FakeReflection _reflection;
};

// Keeps its descriptor so RecordingRenderPipeline can copy the blending back out.
class RecordingBlendState : public rb::BlendState
{
public:
    explicit RecordingBlendState(const rb::BlendDescriptor& descriptor) : descriptor(descriptor) {}
    rb::BlendDescriptor descriptor;
};

class RecordingRenderPipeline : public rb::RenderPipeline
{
public:
    // The dynamic_cast to a reference throws std::bad_cast if the blend state was not made by this
    // device.
    RecordingRenderPipeline(const rb::RenderPipelineDescriptor& descriptor, int serial)
        : colorFormat(descriptor.colorAttachmentsFormat), depthFormat(descriptor.depthAttachmentFormat),
          stencilFormat(descriptor.stencilAttachmentFormat), serial(serial)
    {
        if (descriptor.blendState != nullptr) {
            blend = dynamic_cast<const RecordingBlendState&>(*descriptor.blendState).descriptor;
        }
    }

    rb::PixelFormat colorFormat;
    rb::PixelFormat depthFormat;
    rb::PixelFormat stencilFormat;
    // The blending the pipeline was made with; the default descriptor when it was made without a blend state.
    rb::BlendDescriptor blend;
    // Order of creation within the device, counted from 0.
    int serial;
};

class RecordingDepthStencilState : public rb::DepthStencilState
{
public:
    explicit RecordingDepthStencilState(const rb::DepthStencilDescriptor& descriptor) : DepthStencilState(descriptor)
    {
    }
};

// One draw with the state it was made with.
struct RecordedDraw
{
    bool indexed = false;
    rb::PrimitiveType primitive = rb::PrimitiveType::TRIANGLE;
    unsigned count = 0;
    // Byte offset of an indexed draw, first vertex of an array draw.
    unsigned offset = 0;
    // These pointers are not owned; they refer to what was bound when the draw was made.
    rb::ProgramState* programState = nullptr;
    RecordingBuffer* vertexBuffer = nullptr;
    RecordingBuffer* indexBuffer = nullptr;
    RecordingRenderPipeline* pipeline = nullptr;
    bool depthTest = false;
    bool depthWrite = false;
    bool stencilTest = false;
    rb::CullMode cullMode = rb::CullMode::NONE;
    uint32_t stencilReference = 0;
    // The depth-stencil state the draw was made with (default when none was set).
    rb::DepthStencilDescriptor depthStencil;
    rb::RenderPassDescriptor pass;
};

// Writes every call into the journal as a short text, and every draw as a record.
class RecordingCommandBuffer : public rb::CommandBuffer
{
public:
    // The journal is not owned and may be null, in which case note records nothing.
    explicit RecordingCommandBuffer(std::vector<std::string>* journal) : _journal(journal) {}
    // Releases the pipeline this buffer retained in setRenderPipeline.
    ~RecordingCommandBuffer() override
    {
        note("commandBuffer.deleted");
        if (_pipeline != nullptr) {
            _pipeline->release();
        }
    }

    void beginFrame() override { note("beginFrame"); }
    // The descriptor is kept for later draws and logged as clear flags, with "-" for each one off;
    // for example "beginRenderPass(C-S depth)".
    void beginRenderPass(const rb::RenderPassDescriptor& descriptor) override
    {
        _pass = descriptor;
        std::string text = "beginRenderPass(";
        text += descriptor.needClearColor ? "C" : "-";
        text += descriptor.needClearDepth ? "D" : "-";
        text += descriptor.needClearStencil ? "S" : "-";
        text += descriptor.depthTestEnabled ? " depth" : "";
        text += descriptor.stencilTestEnabled ? " stencil" : "";
        note(text + ")");
        passes.push_back(descriptor);
    }
    // The new pipeline is retained before the old one is released, so setting the same pipeline
    // twice cannot free it in between. The cast assumes the pipeline came from RecordingDevice.
    void setRenderPipeline(rb::RenderPipeline* pipeline) override
    {
        if (pipeline != nullptr) {
            pipeline->retain();
        }
        if (_pipeline != nullptr) {
            _pipeline->release();
        }
        _pipeline = static_cast<RecordingRenderPipeline*>(pipeline);
        note("setRenderPipeline");
    }
    void setViewport(int x, int y, unsigned w, unsigned h) override
    {
        note("setViewport(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
             std::to_string(h) + ")");
    }
    void setCullMode(rb::CullMode mode) override
    {
        _cullMode = mode;
        note("setCullMode(" + std::to_string(static_cast<int>(mode)) + ")");
    }
    void setWinding(rb::Winding winding) override { note("setWinding(" + std::to_string(static_cast<int>(winding)) + ")"); }
    // The slot index is ignored. The vertex buffer stays bound across passes, because
    // endRenderPass does not clear it.
    void setVertexBuffer(unsigned, rb::Buffer* buffer) override
    {
        _vertexBuffer = static_cast<RecordingBuffer*>(buffer);
        note("setVertexBuffer(" + (buffer != nullptr ? _vertexBuffer->label : std::string("null")) + ")");
    }
    void setProgramState(rb::ProgramState* programState) override
    {
        _programState = programState;
        note("setProgramState");
    }
    void setIndexBuffer(rb::Buffer* buffer) override
    {
        _indexBuffer = static_cast<RecordingBuffer*>(buffer);
        note("setIndexBuffer(" + (buffer != nullptr ? _indexBuffer->label : std::string("null")) + ")");
    }
    void drawArrays(rb::PrimitiveType primitive, unsigned start, unsigned count) override
    {
        record(false, primitive, count, start);
        note("drawArrays(" + std::to_string(static_cast<int>(primitive)) + "," + std::to_string(start) + "," +
             std::to_string(count) + ")");
    }
    void drawElements(rb::PrimitiveType primitive, rb::IndexFormat format, unsigned count, unsigned offset) override
    {
        record(true, primitive, count, offset);
        note("drawElements(" + std::to_string(static_cast<int>(primitive)) + "," +
             std::to_string(static_cast<int>(format)) + "," + std::to_string(count) + "," + std::to_string(offset) +
             ")");
    }
    // Clears only the index buffer and program state; the vertex buffer, pipeline, cull mode,
    // depth-stencil state and pass carry over to the next pass.
    void endRenderPass() override
    {
        _indexBuffer = nullptr;
        _programState = nullptr;
        note("endRenderPass");
    }
    void endFrame() override { note("endFrame"); }
    // The width is truncated to an integer in the journal, so 1.5 is logged as 1.
    void setLineWidth(float width) override { note("setLineWidth(" + std::to_string(static_cast<int>(width)) + ")"); }
    void setScissorRect(bool enabled, float x, float y, float w, float h) override
    {
        if (!enabled) {
            note("setScissorRect(off)");
            return;
        }
        note("setScissorRect(" + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) +
             "," + std::to_string(static_cast<int>(w)) + "," + std::to_string(static_cast<int>(h)) + ")");
    }
    // Null resets to the default descriptor and clears the flag, so later draws report depth,
    // depth write and stencil as off.
    void setDepthStencilState(rb::DepthStencilState* state) override
    {
        _depthStencil = state != nullptr ? state->getDepthStencilInfo() : rb::DepthStencilDescriptor{};
        _hasDepthStencil = state != nullptr;
        note(state != nullptr ? "setDepthStencilState" : "setDepthStencilState(none)");
    }
    // Callbacks are stored for the test to answer; none is invoked here.
    void captureScreen(CaptureCallback callback) override
    {
        captures.push_back(std::move(callback));
        note("captureScreen");
    }
    // The outputs are left untouched when false is returned.
    bool getDrawableTarget(uint32_t* width, uint32_t* height, rb::PixelFormat* format) override
    {
        if (drawableWidth == 0 || drawableHeight == 0) {
            return false;
        }
        *width = drawableWidth;
        *height = drawableHeight;
        *format = drawableFormat;
        return true;
    }

    std::vector<RecordedDraw> draws;
    // The window drawable a test declares; none (unknown to the renderer) while either size is 0.
    uint32_t drawableWidth = 0;
    uint32_t drawableHeight = 0;
    rb::PixelFormat drawableFormat = rb::PixelFormat::BGRA8888;
    std::vector<rb::RenderPassDescriptor> passes;
    std::vector<CaptureCallback> captures;

private:
    void note(const std::string& text)
    {
        if (_journal != nullptr) {
            _journal->push_back(text);
        }
    }
    // Takes a snapshot of the state bound now into a RecordedDraw; array draws always get a null
    // index buffer even when one is bound.
    void record(bool indexed, rb::PrimitiveType primitive, unsigned count, unsigned offset)
    {
        RecordedDraw draw;
        draw.indexed = indexed;
        draw.primitive = primitive;
        draw.count = count;
        draw.offset = offset;
        draw.programState = _programState;
        draw.vertexBuffer = _vertexBuffer;
        draw.indexBuffer = indexed ? _indexBuffer : nullptr;
        draw.pipeline = _pipeline;
        draw.depthTest = _hasDepthStencil && _depthStencil.depthTestEnabled;
        draw.depthWrite = _hasDepthStencil && _depthStencil.depthWriteEnabled;
        draw.stencilTest = _hasDepthStencil && _depthStencil.stencilTestEnabled;
        draw.cullMode = _cullMode;
        // Read from the base class, which keeps the front stencil reference value.
        draw.stencilReference = getStencilReferenceValueFront();
        draw.depthStencil = _hasDepthStencil ? _depthStencil : rb::DepthStencilDescriptor{};
        draw.pass = _pass;
        draws.push_back(draw);
    }

    std::vector<std::string>* _journal;
    rb::ProgramState* _programState = nullptr;
    RecordingBuffer* _vertexBuffer = nullptr;
    RecordingBuffer* _indexBuffer = nullptr;
    RecordingRenderPipeline* _pipeline = nullptr;
    rb::CullMode _cullMode = rb::CullMode::NONE;
    rb::DepthStencilDescriptor _depthStencil;
    bool _hasDepthStencil = false;
    rb::RenderPassDescriptor _pass;
};

class RecordingDeviceInfo : public rb::DeviceInfo
{
public:
    bool init() override { return true; }
    std::string getVendor() const override { return "Recording"; }
    std::string getRenderer() const override { return "Recording GPU"; }
    std::string getVersion() const override { return "1"; }
    std::string getExtension() const override { return {}; }
    // Every feature query answers false.
    bool checkForFeatureSupported(rb::FeatureType) const override { return false; }
};

class RecordingDevice : public rb::Device
{
public:
    // Journal may be null when only the records are wanted.
    explicit RecordingDevice(std::vector<std::string>* journal = nullptr) : _journal(journal)
    {
        // The base device's info pointer is aimed at the member, and the device installed before
        // this one is kept for the destructor.
        _deviceInfo = &_info;
        _previous = rb::Device::setInstance(this);
    }
    // The cache is destroyed before the earlier device is restored, so no cached program made here
    // stays reachable.
    ~RecordingDevice() override
    {
        // Programs made here must not outlive the device in the process-wide cache.
        rb::ProgramCache::destroyInstance();
        rb::Device::setInstance(_previous);
        _deviceInfo = nullptr;
    }

    // Each call replaces commandBuffer; earlier command buffers are not kept or freed here.
    rb::CommandBuffer* newCommandBuffer() override
    {
        commandBuffer = new RecordingCommandBuffer(_journal);
        ++commandBuffersMade;
        return commandBuffer;
    }
    rb::Buffer* newBuffer(uint32_t size, rb::BufferType type, rb::BufferUsage usage) override
    {
        // A limit of 0 refuses, a positive limit counts down, and a negative one never does; with
        // 2, two buffers are made and the third call returns null.
        if (buffersLeft == 0) {
            return nullptr;
        }
        if (buffersLeft > 0) {
            --buffersLeft;
        }
        const bool vertex = type == rb::BufferType::VERTEX;
        // Vertex and index buffers are numbered separately, for example V0, V1, I0; every type
        // other than VERTEX is labelled I.
        const std::string label = (vertex ? "V" : "I") + std::to_string(vertex ? vertexBuffers++ : indexBuffers++);
        auto* buffer = new RecordingBuffer(size, type, usage, label);
        buffers.push_back(buffer);
        return buffer;
    }
    rb::TextureBackend* newTexture(const rb::TextureDescriptor& descriptor) override
    {
        // Only 2D textures are made; any other type gets null.
        if (descriptor.textureType != rb::TextureType::TEXTURE_2D) {
            return nullptr;
        }
        // Only render-target usage counts against renderTargetsLeft, with the same 0, positive and
        // negative rules as buffersLeft.
        if (descriptor.textureUsage == rb::TextureUsage::RENDER_TARGET) {
            if (renderTargetsLeft == 0) {
                return nullptr;
            }
            if (renderTargetsLeft > 0) {
                --renderTargetsLeft;
            }
        }
        return new RecordingTexture(descriptor);
    }
    rb::DepthStencilState* createDepthStencilState(const rb::DepthStencilDescriptor& descriptor) override
    {
        // Returned autoreleased, so the caller must retain it to keep it.
        auto* state = new RecordingDepthStencilState(descriptor);
        state->autorelease();
        return state;
    }
    rb::BlendState* createBlendState(const rb::BlendDescriptor& descriptor) override
    {
        auto* state = new RecordingBlendState(descriptor);
        state->autorelease();
        return state;
    }
    rb::RenderPipeline* newRenderPipeline(const rb::RenderPipelineDescriptor& descriptor) override
    {
        pipelineDescriptors.push_back(descriptor);
        // The serial is the count before the increment, so the first pipeline has serial 0.
        return new RecordingRenderPipeline(descriptor, pipelinesMade++);
    }
    void setFrameBufferOnly(bool frameBufferOnly) override { frameBufferOnlyCalls.push_back(frameBufferOnly); }
    rb::ShaderModule* newShaderModule(rb::ShaderStage stage, const std::string&) override
    {
        ++shaderModulesMade;
        return new RecordingShaderModule(stage);
    }
    rb::Program* newProgram(const std::string& vertexShader, const std::string& fragmentShader) override
    {
        ++programsMade;
        // Looked up by the two sources joined with "\n--\n", the same key that reflect stores
        // under; an unmatched pair gets an empty reflection.
        auto found = reflections.find(vertexShader + "\n--\n" + fragmentShader);
        return new RecordingProgram(vertexShader, fragmentShader,
                                    found != reflections.end() ? found->second : FakeReflection{});
    }

    // Declares what the program of the two texts reflects; programs made before keep theirs.
    void reflect(const std::string& vertexShader, const std::string& fragmentShader, FakeReflection reflection)
    {
        reflections[vertexShader + "\n--\n" + fragmentShader] = std::move(reflection);
    }

    // The built-in textured, textured-coloured and coloured programs reflect the uniforms and attributes the sprite,
    // grid and colour-layer drawing binds, so that their draws reach the recorded command buffer. Drops the program
    // cache, whose programs were made before.
    void reflectDrawingPrograms()
    {
        FakeReflection textured;
        textured.vertexUniforms["u_MVPMatrix"] = uniformAt(0, 64, 1, 0, true);
        textured.fragmentUniforms["u_texture"] = uniformAt(0, 0);
        textured.attributes["a_position"] = {"a_position", 0, 4, 0};
        textured.attributes["a_texCoord"] = {"a_texCoord", 1, 2, 0};
        // The coloured reflection is the textured one plus a_color at location 2; the
        // position-colour program receives it as well, including a_texCoord.
        FakeReflection coloured = textured;
        coloured.attributes["a_color"] = {"a_color", 2, 4, 0};
        reflect(engine::shaders::positionTexture_vert, engine::shaders::positionTexture_frag, textured);
        reflect(engine::shaders::positionTextureColor_vert, engine::shaders::positionTextureColor_frag, coloured);
        reflect(engine::shaders::positionColor_vert, engine::shaders::positionColor_frag, coloured);
        // Programs cached before this call keep their old reflections, so the cache is dropped and
        // rebuilt with these.
        rb::ProgramCache::destroyInstance();
    }

    RecordingCommandBuffer* commandBuffer = nullptr;
    int commandBuffersMade = 0;
    // Not owned: the renderer and commands own them.
    std::vector<RecordingBuffer*> buffers;
    // Buffers the device will still make; -1 for no limit.
    int buffersLeft = -1;
    // Render-target textures (colour and depth-stencil alike) the device will still make; -1 for no limit.
    int renderTargetsLeft = -1;
    int pipelinesMade = 0;
    std::vector<rb::RenderPipelineDescriptor> pipelineDescriptors;
    std::vector<bool> frameBufferOnlyCalls;
    int programsMade = 0;
    int shaderModulesMade = 0;

private:
    std::vector<std::string>* _journal;
    RecordingDeviceInfo _info;
    // Keyed by vertex source, "\n--\n", then fragment source.
    std::map<std::string, FakeReflection> reflections;
    rb::Device* _previous = nullptr;
    // Per-type counters behind the buffer labels; they never reset while the device lives.
    int vertexBuffers = 0;
    int indexBuffers = 0;
};

} // namespace testsupport
