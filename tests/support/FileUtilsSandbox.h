// A test fixture around the file-utilities instance: a temporary home and a bundle whose resources folder lies in
// it, so that resolution, reads and writes never leave the temporary directory.
#pragma once

#include "compat/foundation/Bundle.h"
#include "engine/platform/FileUtils.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace qelt::test {

class FileUtilsSandbox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _home = std::make_unique<TempHome>();
        _resources = _home->makeDirectory("bundle/resources");
        compat::foundation::Bundle::setMainResourcePath(_resources);
        engine::FileUtils::destroyInstance();
        ASSERT_NE(engine::FileUtils::getInstance(), nullptr);
    }

    void TearDown() override
    {
        engine::FileUtils::destroyInstance();
        compat::foundation::Bundle::setMainResourcePath("");
        _home.reset();
    }

    // Writes a file below the bundle's resources; returns its absolute path.
    std::string resource(const std::string& relative, const std::string& contents = "x")
    {
        return _home->writeFile("bundle/resources/" + relative, contents);
    }

    // The absolute path that a resource name has in the bundle.
    std::string resourcePath(const std::string& relative) const { return _resources + "/" + relative; }

    TempHome& home() { return *_home; }
    // The current instance; a test may destroy it and start again.
    engine::FileUtils& utils() { return *engine::FileUtils::getInstance(); }

private:
    std::unique_ptr<TempHome> _home;
    std::string _resources;
};

} // namespace qelt::test
