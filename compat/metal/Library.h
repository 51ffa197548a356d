// A library compiled from translated GLSL source, and the functions (shader stages) found in it by entry name.
#pragma once

#include "compat/metal/FunctionInterface.h"
#include "compat/metal/GlApi.h"

#include <memory>
#include <string>
#include <string_view>

namespace compat::mtl {

class GlContext;

// The compiled GL shader object behind a library; shared by its functions.
struct CompiledStage
{
    std::shared_ptr<GlContext> context;
    // 0 until compiled: with a program binary cache set, a stage is compiled only when a program that uses it is
    // not found there.
    mutable GLuint shader = 0;
    FunctionInterface interface;
    std::string source;

    // Compiles the source if that has not been done; false with *error set (the compiler's log) when it does not
    // compile. On the GL thread.
    bool compile(std::string* error) const;

    ~CompiledStage();
};

class Function
{
public:
    explicit Function(std::shared_ptr<const CompiledStage> stage) : stage_(std::move(stage)) {}

    const std::string& name() const { return stage_->interface.entryName; }
    FunctionType functionType() const { return stage_->interface.type; }
    const FunctionInterface& stageInterface() const { return stage_->interface; }

    // The compiled stage; functions of one library share it.
    const std::shared_ptr<const CompiledStage>& compiledStage() const { return stage_; }

private:
    std::shared_ptr<const CompiledStage> stage_;
};

class Library
{
public:
    // Compiles source on the GL thread; null with *error set when it carries no interface or does not compile. With
    // a program binary cache set the compile waits until a program needs it (a failure then fails that program).
    static std::shared_ptr<Library> create(const std::shared_ptr<GlContext>& context, std::string_view source,
                                           std::string* error);

    // The function of that entry name, or null.
    std::shared_ptr<Function> newFunctionWithName(std::string_view name) const;

private:
    explicit Library(std::shared_ptr<const CompiledStage> stage) : stage_(std::move(stage)) {}

    std::shared_ptr<const CompiledStage> stage_;
};

} // namespace compat::mtl
