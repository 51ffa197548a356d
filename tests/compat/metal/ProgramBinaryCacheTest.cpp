// Programs kept as driver binaries between runs: what a later link finds, and what it does with a bad entry.
#include "compat/metal/ProgramBinaryCache.h"

#include "support/MtlTestSupport.h"

#include <unistd.h>

namespace qelt::test {
namespace {

using compat::glsl::ShaderKind;

// Each test runs with its own on-disk binary cache installed as the shared one, so nothing one
// test writes is found by another.
class ProgramBinaries : public MtlTest
{
protected:
    void SetUp() override
    {
        MtlTest::SetUp();
        // The folder name joins the process id and the test name, so parallel processes and
        // different tests never share entries. It is emptied first in case an earlier run with the
        // same id left files behind.
        folder =
            std::filesystem::temp_directory_path() / ("qelt-program-binaries-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        // Installed before any link in the test body, so every link there reads and writes this
        // folder.
        mtl::ProgramBinaryCache::setShared(std::make_unique<mtl::ProgramBinaryCache>(folder));
    }
    void TearDown() override
    {
        // The shared cache is dropped before its folder is deleted, and the base teardown runs
        // last, so the next test starts with neither.
        mtl::ProgramBinaryCache::setShared(nullptr);
        std::filesystem::remove_all(folder);
        MtlTest::TearDown();
    }

    // Fresh stages each time, so that no program made before can be reused in memory.
    struct Linked
    {
        std::shared_ptr<mtl::Function> vertex;
        std::shared_ptr<mtl::Function> fragment;
        std::shared_ptr<mtl::RenderPipelineState> pipeline;
        bool compiledAnything() const
        {
            // A nonzero shader handle on either stage means this link compiled source. The tests
            // read zero on both stages as a link served from a kept binary.
            return vertex->compiledStage()->shader != 0 || fragment->compiledStage()->shader != 0;
        }
    };
    Linked link()
    {
        Linked result;
        // Both stages are compiled afresh from the same built-in sources on every call, so
        // repeated links ask the cache for the same program.
        result.vertex = compileStage(ShaderKind::Vertex, builtinShader("positionUniformColor.vert"));
        result.fragment = compileStage(ShaderKind::Fragment, builtinShader("positionUniformColor.frag"));
        result.pipeline = makePipeline(result.vertex, result.fragment);
        return result;
    }

    // Red on the left half, green on the right: the uniforms reach the program whichever way it was made.
    std::vector<Rgba> draw(const std::shared_ptr<mtl::RenderPipelineState>& pipeline)
    {
        auto target = makeTarget(8, 8);
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target));
        encoder->setRenderPipelineState(pipeline);
        // Bound at buffer index 1 beside the vertices at index 0, with the matrix first and then
        // the colour.
        const struct
        {
            std::array<float, 16> mvp;
            std::array<float, 4> color;
        } red{kIdentity, {1, 0, 0, 1}}, green{kIdentity, {0, 1, 0, 1}};
        // quad(-1, -1, 0, 1) covers the left half of clip space, which is columns 0..3 of the
        // 8-pixel target, so pixel (1, 4) is red. The second quad covers columns 4..7, where (6,
        // 4) is green. Each quad is six vertices, or two triangles.
        encoder->setVertexBuffer(makeVertices(quad(-1, -1, 0, 1, {})), 0, 0);
        encoder->setVertexBytes(&red, sizeof(red), 1);
        encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
        encoder->setVertexBuffer(makeVertices(quad(0, -1, 1, 1, {})), 0, 0);
        encoder->setVertexBytes(&green, sizeof(green), 1);
        encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
        encoder->endEncoding();
        commitAndWait(commandBuffer);
        const auto pixels = readPixels(*target);
        EXPECT_EQ(pixelAt(pixels, 8, 1, 4), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(pixelAt(pixels, 8, 6, 4), (Rgba{0, 255, 0, 255}));
        return pixels;
    }

    std::vector<std::filesystem::path> entries() const
    {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        // The error_code form turns a folder that does not exist yet into an empty list instead of
        // a throw.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            found.push_back(entry.path());
        }
        return found;
    }

    std::filesystem::path folder;
};

uint64_t fnv1a(std::string_view bytes)
{
    // 64-bit FNV-1a over the bytes, with its standard offset basis and prime. The tests take the
    // last 8 bytes of an entry to be this hash of everything before them.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ProgramBinaries, ALaterLinkLoadsTheKeptProgramCompilesNothingAndDrawsTheSame)
{
    const Linked first = link();
    ASSERT_NE(first.pipeline, nullptr);
    EXPECT_TRUE(first.compiledAnything());
    const auto compiled = draw(first.pipeline);
    // The first link leaves exactly one file behind, the kept program.
    ASSERT_EQ(entries().size(), 1u);

    const Linked second = link();
    ASSERT_NE(second.pipeline, nullptr);
    EXPECT_FALSE(second.compiledAnything());
    EXPECT_EQ(draw(second.pipeline), compiled);
}

TEST_F(ProgramBinaries, ABadEntryIsCompiledAnewAndWrittenAgain)
{
    struct Case
    {
        const char* name;
        std::function<std::string(std::string)> spoil;
    };
    const Case cases[] = {
        {"a byte changed",
         [](std::string bytes) {
             // XOR with the nonzero 0x5a always changes the middle byte.
             bytes[bytes.size() / 2] ^= 0x5a;
             return bytes;
         }},
        {"cut short", [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); }},
        {"empty", [](std::string) { return std::string(); }},
        // Whole and checked, but the driver does not take the binary (as after a driver update).
        {"binary the driver refuses",
         [](std::string bytes) {
             // This is the offset of the trailing 8-byte checksum. The 64 bytes just before it are
             // overwritten with the low byte of their own index, and the sum is then recomputed
             // and stored in host byte order, so the entry still passes its check. For a 1000-byte
             // entry, bytes 928..991 change and the sum goes to bytes 992..999.
             const size_t checksum = bytes.size() - sizeof(uint64_t);
             for (size_t i = checksum - 64; i < checksum; ++i) {
                 bytes[i] = static_cast<char>(i);
             }
             const uint64_t sum = fnv1a(std::string_view(bytes.data(), checksum));
             std::memcpy(bytes.data() + checksum, &sum, sizeof sum);
             return bytes;
         }},
    };
    // This link writes the entry that each case then spoils.
    const std::vector<Rgba> expected = draw(link().pipeline);
    ASSERT_EQ(entries().size(), 1u);
    const std::filesystem::path entry = entries().front();
    const std::string good = readAll(entry);
    // Each case spoils a copy of the first good entry, not the previous case's rewrite.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(entry, c.spoil(good));
        const Linked again = link();
        ASSERT_NE(again.pipeline, nullptr);
        // Whatever the damage, the link falls back to compiling and still draws the same image.
        EXPECT_TRUE(again.compiledAnything());
        EXPECT_EQ(draw(again.pipeline), expected);
        // Written again: the next link finds it.
        const Linked after = link();
        ASSERT_NE(after.pipeline, nullptr);
        EXPECT_FALSE(after.compiledAnything());
        // Still one entry, so the bad file was replaced rather than joined by a second one.
        EXPECT_EQ(entries().size(), 1u);
    }
}

TEST_F(ProgramBinaries, SourceThatDoesNotCompileFailsItsProgramWithTheCompilerLog)
{
    auto context = compat::glsl::Context::initialize(compat::glsl::Target::Metal);
    auto shader = context->translate(ShaderKind::Fragment, builtinShader("positionUniformColor.frag"), 0);
    ASSERT_TRUE(shader->status());
    std::string error;
    // The compile waits for the program, so the library is made.
    auto library = device->newLibraryWithSource(*shader->output() + "\nvoid main() {}\n", &error);
    ASSERT_NE(library, nullptr) << error;
    auto fragment = library->newFunctionWithName("xlatMtlMain2");
    ASSERT_NE(fragment, nullptr);

    mtl::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = compileStage(ShaderKind::Vertex, builtinShader("positionUniformColor.vert"));
    descriptor.fragmentFunction = fragment;
    descriptor.vertexDescriptor.attributes[0] = {mtl::VertexFormat::Float4, 0, 0};
    descriptor.vertexDescriptor.layouts[0].stride = sizeof(TestVertex);
    descriptor.colorAttachments[0].pixelFormat = mtl::PixelFormat::RGBA8Unorm;
    // Pipeline creation returns null, and the error text carries the compiler log.
    EXPECT_EQ(device->newRenderPipelineStateWithDescriptor(descriptor, &error), nullptr);
    EXPECT_NE(error.find("compilation failed"), std::string::npos) << error;
    // A failed program writes nothing, so the folder holds no entry or does not exist at all.
    EXPECT_TRUE(entries().empty());
}

} // namespace
} // namespace qelt::test
