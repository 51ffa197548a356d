// Reflection and failure reporting of the GLSL translator.
#include "compat/glsl/Translator.h"
#include "compat/metal/FunctionInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelt::test {
namespace {

using compat::glsl::BasicType;
using compat::glsl::Context;
using compat::glsl::ShaderKind;

// Uses a fresh Metal context for every shader, the same as the cache tests do.
std::unique_ptr<compat::glsl::Shader> translate(ShaderKind kind, const std::string& text)
{
    auto context = Context::initialize(compat::glsl::Target::Metal);
    return context->translate(kind, text, 0);
}

// offset holds the reflected location, which for a uniform is its byte offset in the uniform
// block.
struct Placed
{
    std::string name;
    int offset;
};

// Collects the uniforms in reflection order, which the offset cases compare against declaration
// order.
std::vector<Placed> uniformsOf(const compat::glsl::Shader& shader)
{
    std::vector<Placed> placed;
    for (int i = 0; i < shader.uniformCount(); ++i) {
        const auto info = shader.uniformDescription(i);
        placed.push_back(Placed{info.name, info.location});
    }
    return placed;
}

// The block size is the end of the last member rounded up to the largest alignment: 16 + 4 = 20,
// rounded to 16, gives 32.
TEST(GlslTranslator, FragmentWithVec4AndFloatHasOffsetsZeroAndSixteenInABlockOf32)
{
    const auto shader = translate(ShaderKind::Fragment, R"(
#ifdef GL_ES
precision lowp float;
#endif
uniform vec4 u_color;
uniform float u_alpha;
void main()
{
    gl_FragColor = u_color * u_alpha;
}
)");
    ASSERT_TRUE(shader->status()) << shader->log();
    ASSERT_EQ(shader->uniformCount(), 2);
    EXPECT_EQ(shader->uniformDescription(0).name, "u_color");
    EXPECT_EQ(shader->uniformDescription(0).location, 0);
    EXPECT_EQ(shader->uniformDescription(0).vectorSize, 4);
    EXPECT_EQ(shader->uniformDescription(1).name, "u_alpha");
    EXPECT_EQ(shader->uniformDescription(1).location, 16);
    EXPECT_EQ(shader->uniformTotalSize(), 32);
}

TEST(GlslTranslator, UniformOffsetsFollowMetalLayoutRulesInDeclarationOrder)
{
    struct Case
    {
        const char* declarations;
        const char* use; // a vec4 expression reading every uniform
        std::vector<int> offsets;
        int total;
    };
    // Worked cases: a vec3 takes 16 bytes with 16-byte alignment, so b follows a at 16 and the
    // total is 32. A mat3 is three such columns (48), so f sits at 48 and the total rounds to 64.
    // A mat2 ends at 16, and f makes 20, which rounds to the 8-byte alignment as 24.
    const Case cases[] = {
        {"uniform float a; uniform vec2 b;", "vec4(a, b, 0.0)", {0, 8}, 16},
        {"uniform float a; uniform vec3 b;", "vec4(b, a)", {0, 16}, 32},
        {"uniform vec3 a; uniform float b;", "vec4(a, b)", {0, 16}, 32},
        {"uniform mat3 m; uniform float f;", "vec4(m[2], f)", {0, 48}, 64},
        {"uniform mat4 m; uniform vec2 v;", "m[1] + vec4(v, v)", {0, 64}, 80},
        {"uniform mat2 m; uniform float f;", "vec4(m[1], f, f)", {0, 16}, 24},
        {"uniform float a[3]; uniform float b;", "vec4(a[0], a[1], a[2], b)", {0, 12}, 16},
        {"uniform vec3 a[2]; uniform int i;", "vec4(a[0] + a[1], float(i))", {0, 32}, 48},
        {"uniform bool flag; uniform vec4 c;", "flag ? c : vec4(0.0)", {0, 16}, 32},
        // Bools take Metal's byte sizes: bool 1, bvec2 2, bvec3 and bvec4 4.
        {"uniform bool a; uniform bvec3 b; uniform float f;", "vec4(float(a), vec3(b)) * f", {0, 4, 8}, 12},
        {"uniform bvec2 a; uniform bool b;", "vec4(vec2(a), float(b), 1.0)", {0, 2}, 4},
        {"uniform vec2 b; uniform float a;", "vec4(a, b, 0.0)", {0, 8}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declarations);
        // Wraps each case in a fragment main that writes the expression, so every declared uniform
        // is used.
        const std::string text =
            std::string(c.declarations) + "\nvoid main()\n{\n    gl_FragColor = " + c.use + ";\n}\n";
        const auto shader = translate(ShaderKind::Fragment, text);
        ASSERT_TRUE(shader->status()) << shader->log();
        std::vector<int> offsets;
        for (const auto& u : uniformsOf(*shader)) {
            offsets.push_back(u.offset);
        }
        EXPECT_EQ(offsets, c.offsets);
        EXPECT_EQ(shader->uniformTotalSize(), c.total);
    }
}

TEST(GlslTranslator, UnusedUniformsAreNotReported)
{
    // The unused uniform is dropped from the reflection, so u_used takes offset 0 and the block is
    // 16 bytes.
    const auto shader = translate(ShaderKind::Fragment, R"(
uniform vec4 u_unused;
uniform vec4 u_used;
void main()
{
    gl_FragColor = u_used;
}
)");
    ASSERT_TRUE(shader->status()) << shader->log();
    ASSERT_EQ(shader->uniformCount(), 1);
    EXPECT_EQ(shader->uniformDescription(0).name, "u_used");
    EXPECT_EQ(shader->uniformDescription(0).location, 0);
    EXPECT_EQ(shader->uniformTotalSize(), 16);
}

TEST(GlslTranslator, VertexInputsTakeAttributeIndicesInDeclarationOrder)
{
    // Unlike uniforms, unused attributes keep their slot. The mat4 at 1 occupies indices 1 to 4,
    // which puts a_texCoord at 5 and a_unused at 6.
    const auto shader = translate(ShaderKind::Vertex, R"(
attribute vec4 a_position;
attribute mat4 a_instance;
attribute vec2 a_texCoord;
attribute vec4 a_unused;
uniform mat4 u_MVPMatrix;
varying vec2 v_texCoord;
void main()
{
    gl_Position = u_MVPMatrix * a_instance * a_position;
    v_texCoord = a_texCoord;
}
)");
    ASSERT_TRUE(shader->status()) << shader->log();
    struct Expected
    {
        const char* name;
        int location;
        int vectorSize;
        int matrixSize;
    };
    // A matrix takes one index per column; declared but unused inputs are reported too.
    const Expected expected[] = {
        {"a_position", 0, 4, 1}, {"a_instance", 1, 4, 4}, {"a_texCoord", 5, 2, 1}, {"a_unused", 6, 4, 1}};
    ASSERT_EQ(shader->inputCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto info = shader->inputDescription(i);
        EXPECT_EQ(info.name, expected[i].name);
        EXPECT_EQ(info.location, expected[i].location);
        EXPECT_EQ(info.vectorSize, expected[i].vectorSize);
        EXPECT_EQ(info.matrixSize, expected[i].matrixSize);
        EXPECT_EQ(info.type, BasicType::Float);
    }
}

TEST(GlslTranslator, TexturesTakeBindingIndicesInDeclarationOrderOutsideTheUniformBlock)
{
    // Samplers are numbered apart from the block, 0 and 1 in declaration order. The float between
    // them is the only uniform, at offset 0 in a 4-byte block.
    const auto shader = translate(ShaderKind::Fragment, R"(
varying vec2 v_texCoord;
uniform sampler2D u_texture;
uniform float u_alpha_value;
uniform sampler2D u_texture1;
void main()
{
    vec4 alpha = texture2D(u_texture1, v_texCoord);
    gl_FragColor = texture2D(u_texture, v_texCoord) * alpha.r * u_alpha_value;
}
)");
    ASSERT_TRUE(shader->status()) << shader->log();
    ASSERT_EQ(shader->textureCount(), 2);
    EXPECT_EQ(shader->textureDescription(0).name, "u_texture");
    EXPECT_EQ(shader->textureDescription(0).location, 0);
    EXPECT_EQ(shader->textureDescription(0).type, BasicType::Texture2D);
    // A sampler that is not an array reports arraySize 0.
    EXPECT_EQ(shader->textureDescription(0).arraySize, 0);
    EXPECT_EQ(shader->textureDescription(1).name, "u_texture1");
    EXPECT_EQ(shader->textureDescription(1).location, 1);
    ASSERT_EQ(shader->uniformCount(), 1);
    EXPECT_EQ(shader->uniformDescription(0).location, 0);
    EXPECT_EQ(shader->uniformTotalSize(), 4);
}

TEST(GlslTranslator, OutputNamesTheEntryFunctionOfItsStage)
{
    struct Case
    {
        ShaderKind kind;
        const char* text;
        compat::mtl::FunctionType type;
        const char* entry;
    };
    // The entry names are compared literally, and the uniform buffer index 1 is the slot the draw
    // tests fill with setVertexBytes and setFragmentBytes.
    const Case cases[] = {
        {ShaderKind::Vertex, "attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n",
         compat::mtl::FunctionType::Vertex, "xlatMtlMain1"},
        {ShaderKind::Fragment, "void main() { gl_FragColor = vec4(1.0); }\n", compat::mtl::FunctionType::Fragment,
         "xlatMtlMain2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto shader = translate(c.kind, c.text);
        // A null output means translation failed; the log explains why.
        ASSERT_NE(shader->output(), nullptr) << shader->log();
        std::string error;
        const auto interface = compat::mtl::FunctionInterface::fromSource(*shader->output(), &error);
        ASSERT_TRUE(interface.has_value()) << error;
        EXPECT_EQ(interface->entryName, c.entry);
        EXPECT_EQ(interface->type, c.type);
        EXPECT_EQ(interface->uniformBufferIndex, 1u);
    }
}

TEST(GlslTranslator, NamesThatCoreGlslReservesKeepTheirGlslNameInTheReflection)
{
    // Uses sample and texture as names that newer core GLSL reserves; the reflection must still
    // report the uniform as "sample".
    const auto shader = translate(ShaderKind::Fragment, R"(
uniform vec4 sample;
uniform sampler2D u_texture;
varying vec2 v_texCoord;
void main()
{
    vec4 texture = texture2D(u_texture, v_texCoord);
    gl_FragColor = texture * sample;
}
)");
    ASSERT_TRUE(shader->status()) << shader->log();
    ASSERT_EQ(shader->uniformCount(), 1);
    EXPECT_EQ(shader->uniformDescription(0).name, "sample");
}

TEST(GlslTranslator, SyntaxErrorGivesNoOutputButTheRawOutputAndALogWithTheLine)
{
    // The error is on the third line, so the log must contain ":3:". The raw output still holds
    // the faulty text even though output() is null.
    const auto shader = translate(ShaderKind::Fragment, "void main()\n{\n    gl_FragColor = vec4(1.0) +;\n}\n");
    EXPECT_FALSE(shader->status());
    EXPECT_EQ(shader->output(), nullptr);
    EXPECT_NE(shader->rawOutput().find("vec4(1.0) +;"), std::string::npos);
    EXPECT_NE(shader->log().find("ERROR"), std::string::npos);
    EXPECT_NE(shader->log().find(":3:"), std::string::npos) << shader->log();
}

TEST(GlslTranslator, OnlyTheMetalTargetIsOffered)
{
    // Any target other than Metal yields no context; this cast value is expected to be one of
    // them.
    EXPECT_EQ(Context::initialize(static_cast<compat::glsl::Target>(0)), nullptr);
}

} // namespace
} // namespace qelt::test
