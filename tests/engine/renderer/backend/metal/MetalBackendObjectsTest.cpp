// The Metal backend's objects: shader reflection, programs, device answers, states, samplers and read-backs.
#include "MetalBackendStage.h"

#include "engine/renderer/backend/metal/BlendStateMTL.h"
#include "engine/renderer/backend/metal/DepthStencilStateMTL.h"
#include "engine/renderer/backend/metal/DeviceInfoMTL.h"
#include "engine/renderer/backend/metal/ProgramMTL.h"
#include "engine/renderer/backend/metal/ShaderModuleMTL.h"
#include "engine/renderer/backend/metal/TextureMTL.h"

#include "compat/metal/GlApi.h"

namespace qelt::test {
namespace {

using backend::PixelFormat;
namespace mtl = compat::mtl;

class MetalBackendObjects : public MetalBackendStage
{
};

const char* const kVertexWithTint = R"(
attribute vec4 a_position;
uniform mat4 u_MVPMatrix;
uniform vec4 u_tint;
varying vec4 v_tint;
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_tint = u_tint;
}
)";

const char* const kFragmentWithTint = R"(
varying vec4 v_tint;
uniform vec4 u_tint;
uniform float u_level;
void main()
{
    gl_FragColor = v_tint * u_level + u_tint;
}
)";

TEST_F(MetalBackendObjects, ShaderModuleReflectsUniformSizesAndLocations)
{
    auto* fragment = static_cast<backend::ShaderModuleMTL*>(
        device->newShaderModule(backend::ShaderStage::FRAGMENT, kFragmentWithTint));
    ASSERT_NE(fragment->getMTLFunction(), nullptr);
    const auto& infos = fragment->getUniformInfos();
    ASSERT_EQ(infos.count("u_tint"), 1u);
    ASSERT_EQ(infos.count("u_level"), 1u);
    // vec4 at 0 and float at 16 in a block of 32: each runs to the next offset.
    EXPECT_EQ(infos.at("u_tint").location, 0);
    EXPECT_EQ(infos.at("u_tint").size, 16u);
    EXPECT_EQ(infos.at("u_level").location, 16);
    EXPECT_EQ(infos.at("u_level").size, 16u);
    EXPECT_EQ(fragment->getMaxLocation(), 17);
    ASSERT_NE(fragment->getUniformBlock(), nullptr);
    EXPECT_EQ(fragment->getUniformBlock()->size(), 32u);
    fragment->release();

    auto* plain = static_cast<backend::ShaderModuleMTL*>(
        device->newShaderModule(backend::ShaderStage::FRAGMENT, engine::shaders::positionColor_frag));
    EXPECT_EQ(plain->getUniformBlock(), nullptr);
    EXPECT_EQ(plain->getMaxLocation(), -1);
    plain->release();
}

TEST_F(MetalBackendObjects, ProgramAnswersLocationsByStage)
{
    auto* program = static_cast<backend::ProgramMTL*>(device->newProgram(kVertexWithTint, kFragmentWithTint));
    struct Case
    {
        const char* name;
        int location;
        backend::ShaderStage stage;
    };
    const Case cases[] = {
        {"u_tint", 0, backend::ShaderStage::VERTEX_AND_FRAGMENT}, // the fragment offset
        {"u_MVPMatrix", 0, backend::ShaderStage::VERTEX},
        {"u_level", 16, backend::ShaderStage::FRAGMENT},
        {"u_missing", -1, backend::ShaderStage::VERTEX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto location = program->getUniformLocation(c.name);
        EXPECT_EQ(location.location, c.location);
        EXPECT_EQ(location.shaderStage, c.stage);
    }
    EXPECT_EQ(program->getVertexUniformInfos().at("u_tint").location, 64);
    EXPECT_EQ(program->getActiveAttributes().count("a_position"), 1u);
    program->release();
}

TEST_F(MetalBackendObjects, ShaderThatDoesNotTranslateLogsItsSourceAndStaysEmpty)
{
    const std::string broken = "void main() { gl_FragColor = vec4(1.0) + ; }";
    testing::internal::CaptureStderr();
    auto* module =
        static_cast<backend::ShaderModuleMTL*>(device->newShaderModule(backend::ShaderStage::FRAGMENT, broken));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(module->getMTLFunction(), nullptr);
    EXPECT_TRUE(module->getUniformInfos().empty());
    for (const char* text : {"Raw output ", "log ", "Can not get metal shader:"}) {
        EXPECT_NE(log.find(text), std::string::npos) << text << " missing from: " << log;
    }
    EXPECT_LT(log.find("Can not get metal shader:"), log.rfind(broken));
    module->release();
}

TEST_F(MetalBackendObjects, DeviceReportsTheGpuFamilyWithTheDriversLimits)
{
    const backend::DeviceInfo* info = device->getDeviceInfo();
    ASSERT_NE(info, nullptr);
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    EXPECT_EQ(info->getMaxAttributes(), std::min(attributes, 31));
    EXPECT_LE(info->getMaxTextureSize(), 16384);
    EXPECT_GT(info->getMaxTextureSize(), 0);
    EXPECT_GT(info->getMaxTextureUnits(), 0);
    EXPECT_LE(info->getMaxTextureUnits(), 16);
    EXPECT_EQ(info->getVersion(), "macOS_GPUFamily2_v1");
    EXPECT_FALSE(info->getRenderer().empty());
    EXPECT_TRUE(info->getVendor().empty());
    EXPECT_TRUE(info->checkForFeatureSupported(backend::FeatureType::BGRA8888));
    EXPECT_TRUE(info->checkForFeatureSupported(backend::FeatureType::OES_PACKED_DEPTH_STENCIL));
    EXPECT_FALSE(info->checkForFeatureSupported(backend::FeatureType::ETC1));
    EXPECT_FALSE(info->checkForFeatureSupported(backend::FeatureType::PVRTC));
    EXPECT_FALSE(info->checkForFeatureSupported(backend::FeatureType::VERTEX_ARRAY_OBJECT));
}

TEST_F(MetalBackendObjects, TextureOfAnUnknownTypeIsNotMade)
{
    for (int type : {2, -1}) {
        backend::TextureDescriptor descriptor;
        descriptor.textureType = static_cast<backend::TextureType>(type);
        descriptor.width = 4;
        descriptor.height = 4;
        EXPECT_EQ(device->newTexture(descriptor), nullptr) << type;
    }
}

TEST_F(MetalBackendObjects, FormatWithoutAMetalFormatHasNoGpuTextureAndIgnoresUploads)
{
    backend::TextureDescriptor descriptor;
    descriptor.textureFormat = PixelFormat::RGB565;
    descriptor.width = 4;
    descriptor.height = 4;
    auto* texture = static_cast<backend::TextureMTL*>(device->newTexture(descriptor));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getMTLTexture(), nullptr);
    const std::vector<uint8_t> bytes(32, 0xAB);
    texture->updateData(bytes.data(), 4, 4, 0);
    texture->generateMipmaps();
    bool called = false;
    texture->getBytes(0, 0, 4, 4, true, [&](const unsigned char*, std::size_t, std::size_t) { called = true; });
    EXPECT_FALSE(called);
    texture->release();
}

TEST_F(MetalBackendObjects, UnchangedSamplerMembersKeepTheirSetting)
{
    backend::TextureDescriptor descriptor;
    descriptor.width = 2;
    descriptor.height = 2;
    descriptor.samplerDescriptor = {backend::SamplerFilter::NEAREST, backend::SamplerFilter::NEAREST,
                                    backend::SamplerAddressMode::CLAMP_TO_EDGE,
                                    backend::SamplerAddressMode::CLAMP_TO_EDGE};
    auto* texture = static_cast<backend::TextureMTL*>(device->newTexture(descriptor));
    texture->updateSamplerDescriptor({backend::SamplerFilter::UNCHANGED, backend::SamplerFilter::LINEAR,
                                      backend::SamplerAddressMode::UNCHANGED, backend::SamplerAddressMode::REPEAT});
    const auto& settings = texture->getSamplerSettings();
    EXPECT_EQ(settings.magFilter, mtl::SamplerMinMagFilter::Nearest);
    EXPECT_EQ(settings.minFilter, mtl::SamplerMinMagFilter::Linear);
    EXPECT_EQ(settings.sAddressMode, mtl::SamplerAddressMode::ClampToEdge);
    EXPECT_EQ(settings.tAddressMode, mtl::SamplerAddressMode::Repeat);
    EXPECT_NE(texture->getMTLSamplerState(), nullptr);
    texture->release();
}

TEST_F(MetalBackendObjects, BlendAndDepthStencilStatesInMetalTerms)
{
    EXPECT_EQ(backend::BlendStateMTL::toMTLColorWriteMask(static_cast<backend::ColorWriteMask>(3)),
              mtl::ColorWriteMask::None);
    EXPECT_EQ(backend::BlendStateMTL::toMTLColorWriteMask(backend::ColorWriteMask::RED), mtl::ColorWriteMask::Red);
    EXPECT_EQ(backend::BlendStateMTL::toMTLBlendFactor(backend::BlendFactor::CONSTANT_ALPHA), mtl::BlendFactor::Zero);
    EXPECT_EQ(backend::BlendStateMTL::toMTLBlendFactor(backend::BlendFactor::SRC_ALPHA_SATURATE),
              mtl::BlendFactor::SourceAlphaSaturated);
    EXPECT_EQ(backend::BlendStateMTL::toMTLBlendFactor(backend::BlendFactor::BLEND_COLOR),
              mtl::BlendFactor::BlendColor);
    EXPECT_EQ(backend::BlendStateMTL::toMTLBlendOperation(static_cast<backend::BlendOperation>(9)),
              mtl::BlendOperation::Add);

    auto* none =
        static_cast<backend::DepthStencilStateMTL*>(device->createDepthStencilState(backend::DepthStencilDescriptor{}));
    EXPECT_EQ(none->getMTLDepthStencilState(), nullptr);
    backend::DepthStencilDescriptor writesOnly;
    writesOnly.depthWriteEnabled = true;
    auto* writes = static_cast<backend::DepthStencilStateMTL*>(device->createDepthStencilState(writesOnly));
    EXPECT_NE(writes->getMTLDepthStencilState(), nullptr);
}

TEST_F(MetalBackendObjects, ReadBackDeliversRgbaTopRowFirstOrBottomFirstUnflipped)
{
    backend::TextureDescriptor descriptor;
    descriptor.textureFormat = PixelFormat::BGRA8888;
    descriptor.width = 1;
    descriptor.height = 2;
    auto* texture = static_cast<backend::TextureMTL*>(device->newTexture(descriptor));
    // In memory, BGRA: the top pixel is blue, the bottom one red.
    const std::vector<uint8_t> bytes = {255, 0, 0, 255, 0, 0, 255, 255};
    texture->updateData(bytes.data(), 1, 2, 0);
    struct Case
    {
        bool flip;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {true, {0, 0, 255, 255, 255, 0, 0, 255}},
        {false, {255, 0, 0, 255, 0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flip);
        auto promise = std::make_shared<std::promise<std::vector<uint8_t>>>();
        auto future = promise->get_future();
        texture->getBytes(0, 0, 1, 2, c.flip, [promise](const unsigned char* pixels, std::size_t w, std::size_t h) {
            promise->set_value(std::vector<uint8_t>(pixels, pixels + w * h * 4));
        });
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(future.get(), c.expected);
    }
    texture->release();
}

} // namespace
} // namespace qelt::test
