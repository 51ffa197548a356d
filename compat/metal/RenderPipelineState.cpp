/*
 * Builds a render pipeline on the GL side: it checks the vertex and fragment functions and the
 * colour format, confirms that the vertex descriptor feeds every shader input, gets a linked
 * program from the context, and records one vertex array whose attribute formats, buffer bindings
 * and instance divisors come from the descriptor. Helpers in the anonymous namespace map blend
 * factors, blend operations and vertex formats to their GL values. The blend equations, factors
 * and write mask of colour attachment 0 are stored for draws to apply. The destructor hands the
 * vertex array back to the context.
 */
#include "compat/metal/RenderPipelineState.h"

#include "compat/metal/GlFormat.h"
#include "compat/metal/GlProgram.h"
#include "compat/metal/Library.h"

#include <algorithm>

namespace compat::mtl {

namespace {

// Maps each blend factor to the GL factor of the same meaning, with the blend colour and alpha
// factors going to GL's constant colour and alpha; a value outside the enum falls through to
// GL_ZERO.
GLenum glBlendFactor(BlendFactor factor)
{
    switch (factor) {
    case BlendFactor::Zero:
        return GL_ZERO;
    case BlendFactor::One:
        return GL_ONE;
    case BlendFactor::SourceColor:
        return GL_SRC_COLOR;
    case BlendFactor::OneMinusSourceColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SourceAlpha:
        return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSourceAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DestinationColor:
        return GL_DST_COLOR;
    case BlendFactor::OneMinusDestinationColor:
        return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::DestinationAlpha:
        return GL_DST_ALPHA;
    case BlendFactor::OneMinusDestinationAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::SourceAlphaSaturated:
        return GL_SRC_ALPHA_SATURATE;
    case BlendFactor::BlendColor:
        return GL_CONSTANT_COLOR;
    case BlendFactor::OneMinusBlendColor:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    case BlendFactor::BlendAlpha:
        return GL_CONSTANT_ALPHA;
    case BlendFactor::OneMinusBlendAlpha:
        return GL_ONE_MINUS_CONSTANT_ALPHA;
    }
    return GL_ZERO;
}

// Add, and any value outside the enum, gives GL_FUNC_ADD.
GLenum glBlendOperation(BlendOperation operation)
{
    switch (operation) {
    case BlendOperation::Subtract:
        return GL_FUNC_SUBTRACT;
    case BlendOperation::ReverseSubtract:
        return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOperation::Min:
        return GL_MIN;
    case BlendOperation::Max:
        return GL_MAX;
    case BlendOperation::Add:
        break;
    }
    return GL_FUNC_ADD;
}

// Component count, component type, and whether integers are scaled to 0..1 when read as floats.
struct GlVertexFormat
{
    GLint size;
    GLenum type;
    bool normalized;
};

// Writes the GL layout of a vertex format into *out and returns true; Invalid, or a value outside
// the enum, returns false and leaves *out untouched.
bool glVertexFormat(VertexFormat format, GlVertexFormat* out)
{
    switch (format) {
    case VertexFormat::UChar4:
        *out = {4, GL_UNSIGNED_BYTE, false};
        return true;
    case VertexFormat::UChar4Normalized:
        *out = {4, GL_UNSIGNED_BYTE, true};
        return true;
    case VertexFormat::UShort2:
        *out = {2, GL_UNSIGNED_SHORT, false};
        return true;
    case VertexFormat::UShort4:
        *out = {4, GL_UNSIGNED_SHORT, false};
        return true;
    case VertexFormat::Float:
    case VertexFormat::Float2:
    case VertexFormat::Float3:
    case VertexFormat::Float4:
        *out = {static_cast<GLint>(format) - static_cast<GLint>(VertexFormat::Float) + 1, GL_FLOAT, false};
        return true;
    case VertexFormat::Int:
    case VertexFormat::Int2:
    case VertexFormat::Int3:
    case VertexFormat::Int4:
        *out = {static_cast<GLint>(format) - static_cast<GLint>(VertexFormat::Int) + 1, GL_INT, false};
        return true;
    case VertexFormat::Invalid:
        break;
    }
    return false;
}

// Only the signed integer types count, and the answer chooses between integer and float attribute
// formatting below.
bool isIntegerInput(DataType type)
{
    return type == DataType::Int || type == DataType::Int2 || type == DataType::Int3 || type == DataType::Int4;
}

} // namespace

// Every check runs before any GL object is created, so an early failure leaves no vertex array
// behind.
std::shared_ptr<RenderPipelineState> RenderPipelineState::create(const std::shared_ptr<GlContext>& context,
                                                                 const RenderPipelineDescriptor& descriptor,
                                                                 std::string* error)
{
    // Copies the reason into *error when the caller gave one and returns null, so each failure is
    // a single return.
    auto fail = [error](const std::string& why) -> std::shared_ptr<RenderPipelineState> {
        if (error != nullptr) {
            *error = why;
        }
        return nullptr;
    };
    if (descriptor.vertexFunction == nullptr || descriptor.vertexFunction->functionType() != FunctionType::Vertex) {
        return fail("no vertex function");
    }
    // The fragment function may be absent; only one of the wrong stage type is rejected.
    if (descriptor.fragmentFunction != nullptr &&
        descriptor.fragmentFunction->functionType() != FunctionType::Fragment) {
        return fail("the fragment function is not a fragment stage");
    }
    // Invalid is accepted along with the two 8-bit RGBA orders; any other format fails.
    const PixelFormat colorFormat = descriptor.colorAttachments[0].pixelFormat;
    if (colorFormat != PixelFormat::Invalid && colorFormat != PixelFormat::RGBA8Unorm &&
        colorFormat != PixelFormat::BGRA8Unorm) {
        return fail("colour attachment 0 has a pixel format that cannot be rendered to");
    }

    const VertexDescriptor& vd = descriptor.vertexDescriptor;
    for (const FunctionInput& input : descriptor.vertexFunction->stageInterface().inputs) {
        const auto location = static_cast<size_t>(input.location);
        GlVertexFormat format{};
        // The bounds check comes first, so no location indexes past the array; a negative location
        // becomes a huge size_t and is rejected here too.
        if (location >= kMaxVertexAttributes || !glVertexFormat(vd.attributes[location].format, &format)) {
            return fail("vertex attribute " + input.name + "(" + std::to_string(input.location) +
                        ") is missing from the vertex descriptor");
        }
        const uint32_t buffer = vd.attributes[location].bufferIndex;
        if (buffer >= kMaxVertexBuffers || vd.layouts[buffer].stride == 0) {
            return fail("vertex attribute " + input.name + " reads buffer " + std::to_string(buffer) +
                        ", which has no layout stride");
        }
    }

    std::string linkError;
    // A null program fails with the link message the context wrote.
    auto program = context->programFor(descriptor.vertexFunction, descriptor.fragmentFunction, &linkError);
    if (program == nullptr) {
        return fail(linkError);
    }

    // Built with new because the constructor is private and make_shared cannot reach it.
    std::shared_ptr<RenderPipelineState> state(new RenderPipelineState());
    state->context_ = context;
    state->program_ = std::move(program);
    state->colorPixelFormat_ = colorFormat;
    // Direct-state-access calls configure this vertex array without binding it, so the current GL
    // binding is left as it was.
    glCreateVertexArrays(1, &state->vertexArray_);
    const GLuint vao = state->vertexArray_;
    // Walks every attribute slot but enables only those with a usable format and layout that the
    // shader also reads; descriptor entries the shader ignores are skipped, not rejected.
    for (size_t location = 0; location < kMaxVertexAttributes; ++location) {
        const VertexAttributeDescriptor& attribute = vd.attributes[location];
        GlVertexFormat format{};
        if (!glVertexFormat(attribute.format, &format) || attribute.bufferIndex >= kMaxVertexBuffers ||
            vd.layouts[attribute.bufferIndex].stride == 0) {
            continue;
        }
        const auto& inputs = descriptor.vertexFunction->stageInterface().inputs;
        const auto input = std::find_if(inputs.begin(), inputs.end(), [&](const FunctionInput& i) {
            return i.location == static_cast<int32_t>(location);
        });
        if (input == inputs.end()) {
            continue; // the shader does not read it
        }
        const auto index = static_cast<GLuint>(location);
        glEnableVertexArrayAttrib(vao, index);
        if (isIntegerInput(input->type) && format.type != GL_FLOAT) {
            glVertexArrayAttribIFormat(vao, index, format.size, format.type, attribute.offset);
        } else {
            glVertexArrayAttribFormat(vao, index, format.size, format.type, format.normalized ? GL_TRUE : GL_FALSE,
                                      attribute.offset);
        }
        glVertexArrayAttribBinding(vao, index, attribute.bufferIndex);
        // Several attributes can share one buffer, so its stride and divisor are recorded only for
        // the first attribute seen on it and bufferBindings_ lists each buffer index once.
        const bool known = std::any_of(state->bufferBindings_.begin(), state->bufferBindings_.end(),
                                       [&](const BufferBinding& b) { return b.bufferIndex == attribute.bufferIndex; });
        if (!known) {
            const VertexBufferLayoutDescriptor& layout = vd.layouts[attribute.bufferIndex];
            state->bufferBindings_.push_back(BufferBinding{attribute.bufferIndex, layout.stride});
            // A per-instance layout advances every stepRate instances; per-vertex uses 0, and a
            // per-instance stepRate of 0 also yields 0, stepping per vertex.
            const GLuint divisor = layout.stepFunction == VertexStepFunction::PerInstance ? layout.stepRate : 0;
            glVertexArrayBindingDivisor(vao, attribute.bufferIndex, divisor);
        }
    }

    const RenderPipelineColorAttachmentDescriptor& color = descriptor.colorAttachments[0];
    GlBlendState& blend = state->blend_;
    blend.enabled = color.blendingEnabled;
    blend.rgbEquation = glBlendOperation(color.rgbBlendOperation);
    blend.alphaEquation = glBlendOperation(color.alphaBlendOperation);
    blend.srcRgb = glBlendFactor(color.sourceRGBBlendFactor);
    blend.dstRgb = glBlendFactor(color.destinationRGBBlendFactor);
    blend.srcAlpha = glBlendFactor(color.sourceAlphaBlendFactor);
    blend.dstAlpha = glBlendFactor(color.destinationAlphaBlendFactor);
    const ColorWriteMask mask = color.writeMask;
    // One boolean per channel, in red, green, blue, alpha order, matching the GL colour-mask
    // slots.
    blend.colorMask = {hasChannel(mask, ColorWriteMask::Red), hasChannel(mask, ColorWriteMask::Green),
                       hasChannel(mask, ColorWriteMask::Blue), hasChannel(mask, ColorWriteMask::Alpha)};
    return state;
}

RenderPipelineState::~RenderPipelineState()
{
    // Passes the vertex array to the context with its object kind instead of deleting it here.
    context_->release(GlObject::VertexArray, vertexArray_);
}

} // namespace compat::mtl
