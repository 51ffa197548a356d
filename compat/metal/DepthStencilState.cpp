/*
 * Turns a depth-stencil descriptor into the GL state an encoder applies, mapping each compare
 * function and stencil operation to its GL enum. create builds the state once and it never changes
 * afterwards; stencil reference values are left for the encoder to add.
 */
#include "compat/metal/DepthStencilState.h"

namespace compat::mtl {

namespace {

// Keep, and any value not listed, falls through to GL_KEEP. The clamping operations map to GL_INCR
// and GL_DECR, and the wrapping ones to the _WRAP enums.
GLenum glStencilOperation(StencilOperation operation)
{
    switch (operation) {
    case StencilOperation::Zero:
        return GL_ZERO;
    case StencilOperation::Replace:
        return GL_REPLACE;
    case StencilOperation::IncrementClamp:
        return GL_INCR;
    case StencilOperation::DecrementClamp:
        return GL_DECR;
    case StencilOperation::Invert:
        return GL_INVERT;
    case StencilOperation::IncrementWrap:
        return GL_INCR_WRAP;
    case StencilOperation::DecrementWrap:
        return GL_DECR_WRAP;
    case StencilOperation::Keep:
        break;
    }
    return GL_KEEP;
}

// Copies the masks unchanged, so the full-bit defaults test and write every stencil bit.
GlStencilFace glFace(const StencilDescriptor& d)
{
    GlStencilFace face;
    face.func = glCompareFunction(d.stencilCompareFunction);
    face.readMask = d.readMask;
    face.writeMask = d.writeMask;
    face.fail = glStencilOperation(d.stencilFailureOperation);
    face.depthFail = glStencilOperation(d.depthFailureOperation);
    face.pass = glStencilOperation(d.depthStencilPassOperation);
    return face;
}

} // namespace

// Always, and any value not listed, falls through to GL_ALWAYS.
GLenum glCompareFunction(CompareFunction function)
{
    switch (function) {
    case CompareFunction::Never:
        return GL_NEVER;
    case CompareFunction::Less:
        return GL_LESS;
    case CompareFunction::Equal:
        return GL_EQUAL;
    case CompareFunction::LessEqual:
        return GL_LEQUAL;
    case CompareFunction::Greater:
        return GL_GREATER;
    case CompareFunction::NotEqual:
        return GL_NOTEQUAL;
    case CompareFunction::GreaterEqual:
        return GL_GEQUAL;
    case CompareFunction::Always:
        break;
    }
    return GL_ALWAYS;
}

std::shared_ptr<DepthStencilState> DepthStencilState::create(const DepthStencilDescriptor& descriptor)
{
    GlDepthStencilState state;
    // GL writes no depth while its depth test is off, so "always, with writes" needs the test on.
    state.depthTest = descriptor.depthCompareFunction != CompareFunction::Always || descriptor.depthWriteEnabled;
    state.depthFunc = glCompareFunction(descriptor.depthCompareFunction);
    state.depthWrite = descriptor.depthWriteEnabled;
    // The test is on if either face has a descriptor. A face without one keeps GlStencilFace's
    // default fields, and those are still applied to that face.
    state.stencilTest = descriptor.frontFaceStencil.has_value() || descriptor.backFaceStencil.has_value();
    if (descriptor.frontFaceStencil) {
        state.front = glFace(*descriptor.frontFaceStencil);
    }
    if (descriptor.backFaceStencil) {
        state.back = glFace(*descriptor.backFaceStencil);
    }
    // The constructor is private, so make_shared cannot reach it and the object is built with new.
    return std::shared_ptr<DepthStencilState>(new DepthStencilState(state));
}

} // namespace compat::mtl
