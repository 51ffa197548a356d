// What the device reports about the GPU underneath.
#include "support/MtlTestSupport.h"

#include "compat/metal/GlApi.h"

namespace qelt::test {
namespace {

class Device : public MtlTest
{
};

TEST_F(Device, LimitsAreTheOnesTheGlDriverHas)
{
    GLint attributes = 0;
    GLint textureSize = 0;
    GLint units = 0;
    GLint samples = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    // Metal would say 31 attributes; a GL driver commonly has 16, and an input beyond its limit cannot be bound.
    EXPECT_EQ(device->maxVertexAttributes(), std::min(attributes, 31));
    EXPECT_LT(device->maxVertexAttributes(), 31);
    EXPECT_EQ(device->maxTextureSize(), textureSize);
    EXPECT_EQ(device->maxTexturesPerStage(), std::min(units, 16));
    EXPECT_EQ(device->maxSamples(), samples);
    EXPECT_FALSE(device->name().empty());
}

} // namespace
} // namespace qelt::test
