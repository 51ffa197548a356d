// A clang plugin that refuses operands whose result depends on the order in which the compiler evaluates them.
// C++ leaves the order of a call's arguments open: clang goes left to right, GCC right to left. A call such as
// Vec2(float(below(20)), float(below(20))), where each argument draws from the same random generator, gives the two
// builds different values, so a test recorded with one compiler fails with the other (and a release built with
// GCC behaves unlike the clang build the tests ran on).
//
// Two operands that may be evaluated in either order (the arguments of a call or of a parenthesised construction,
// the operands of an arithmetic or comparison operator) are refused when both change the same object, or one
// changes a part of what the other changes. What an operand changes:
//   - what it assigns, increments or decrements;
//   - what the functions it calls change, worked out from their bodies when this file has them: their object's
//     members (below(20) changes this->_random), what their reference and pointer parameters reach, and variables
//     outside them (a lambda's captures, globals); a call whose function has no body here, or may be overridden,
//     changes its object unless the function is const, and whatever it takes by non-const reference;
//   - in the standard library: a random engine, distribution, std::function or input stream it calls, the
//     generator a distribution draws from, and rand() and its kin.
// Braced lists and the operands of &&, ||, the comma, <<, >> and the assignments are sequenced and left alone, and
// so is code in system headers. Two names for one object (a reference, a copied pointer) are not seen. The remedy
// is always the same: one named local a value, one per statement, in the order the values are wanted.
#include <clang/AST/ASTConsumer.h>
#include <clang/AST/ASTContext.h>
#include <clang/AST/ExprCXX.h>
#include <clang/AST/RecursiveASTVisitor.h>
#include <clang/Basic/SourceManager.h>
#include <clang/Frontend/CompilerInstance.h>
#include <clang/Frontend/FrontendPluginRegistry.h>

#include <llvm/ADT/SmallVector.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace clang;

// What an operand changes: an object named by a chain of declarations from a variable or from this, or a
// function with hidden state (rand). Two operands clash when they share one.
using Key = std::vector<const void*>;

const void* const thisKey = reinterpret_cast<const void*>(1);

bool identify(const Expr* e, Key& key)
{
    e = e->IgnoreParenImpCasts();
    if (isa<CXXThisExpr>(e)) {
        key.push_back(thisKey);
        return true;
    }
    if (const auto* ref = dyn_cast<DeclRefExpr>(e)) {
        if (!isa<VarDecl>(ref->getDecl())) {
            return false;
        }
        key.push_back(ref->getDecl()->getCanonicalDecl());
        return true;
    }
    if (const auto* member = dyn_cast<MemberExpr>(e)) {
        if (!isa<FieldDecl>(member->getMemberDecl())) {
            return false;
        }
        if (!identify(member->getBase(), key)) {
            return false;
        }
        key.push_back(member->getMemberDecl()->getCanonicalDecl());
        return true;
    }
    if (const auto* unary = dyn_cast<UnaryOperator>(e)) {
        if (unary->getOpcode() == UO_Deref || unary->getOpcode() == UO_AddrOf) {
            return identify(unary->getSubExpr(), key);
        }
    }
    if (const auto* op = dyn_cast<CXXOperatorCallExpr>(e)) {
        // Smart pointers and iterators: *p and p-> name what p names.
        if ((op->getOperator() == OO_Star || op->getOperator() == OO_Arrow) && op->getNumArgs() == 1) {
            return identify(op->getArg(0), key);
        }
    }
    return false;
}

bool inStd(const Decl* d)
{
    const DeclContext* context = d->getDeclContext();
    while (context != nullptr && !context->isTranslationUnit()) {
        if (context->isStdNamespace()) {
            return true;
        }
        context = context->getParent();
    }
    return false;
}

bool nameStartsOrEndsWith(const std::string& name, const char* part)
{
    const std::string p(part);
    return name.rfind(p, 0) == 0 || (name.size() >= p.size() && name.compare(name.size() - p.size(), p.size(), p) == 0);
}

// A standard class whose calls change what they draw from: random engines and distributions, and streams.
bool isStdSource(const CXXRecordDecl* record)
{
    if (record == nullptr || !inStd(record)) {
        return false;
    }
    const std::string name = record->getNameAsString();
    return nameStartsOrEndsWith(name, "_distribution") || nameStartsOrEndsWith(name, "_engine") ||
           name == "mersenne_twister_engine" || name == "random_device" || name == "discard_block_engine" ||
           name == "independent_bits_engine" || name == "shuffle_order_engine" || name == "basic_istream" ||
           name == "basic_iostream" || name == "basic_istringstream" || name == "basic_ifstream" ||
           name == "basic_stringstream" || name == "basic_fstream" || name == "function";
}

bool isStdReading(const CXXMethodDecl* method)
{
    const CXXRecordDecl* record = method->getParent();
    if (!isStdSource(record)) {
        return false;
    }
    if (method->getOverloadedOperator() == OO_Call) {
        return true;
    }
    if (!method->getDeclName().isIdentifier()) {
        return method->getOverloadedOperator() == OO_GreaterGreater;
    }
    const std::string name = method->getName().str();
    return name == "get" || name == "read" || name == "getline" || name == "ignore" || name == "readsome";
}

bool isRandFamily(const FunctionDecl* function)
{
    const std::string name = function->getNameAsString();
    return function->getNumParams() == 0 &&
           (name == "rand" || name == "random" || name == "lrand48" || name == "drand48" || name == "mrand48");
}

// A key with its first element replaced by the elements of another.
Key rebase(const Key& base, const Key& key)
{
    Key result = base;
    result.insert(result.end(), key.begin() + 1, key.end());
    return result;
}

class Analyzer;

// Gathers what the evaluation of an expression, or the body of a function, changes.
class Collector : public RecursiveASTVisitor<Collector>
{
public:
    Collector(Analyzer& analyzer, std::set<Key>& keys) : _analyzer(analyzer), _keys(keys) {}

    // What runs later, or never, is not part of the evaluation.
    bool TraverseLambdaExpr(LambdaExpr*) { return true; }
    bool TraverseUnaryExprOrTypeTraitExpr(UnaryExprOrTypeTraitExpr*) { return true; }
    bool TraverseCXXNoexceptExpr(CXXNoexceptExpr*) { return true; }
    bool TraverseDecltypeTypeLoc(DecltypeTypeLoc) { return true; }
    bool TraverseCXXTypeidExpr(CXXTypeidExpr*) { return true; }

    bool VisitBinaryOperator(BinaryOperator* op)
    {
        if (op->isAssignmentOp()) {
            note(op->getLHS());
        }
        return true;
    }
    bool VisitUnaryOperator(UnaryOperator* op)
    {
        if (op->isIncrementDecrementOp()) {
            note(op->getSubExpr());
        }
        return true;
    }
    bool VisitCallExpr(CallExpr* call);
    bool VisitCXXConstructExpr(CXXConstructExpr* construct);

private:
    void note(const Expr* e)
    {
        Key key;
        if (identify(e, key)) {
            _keys.insert(key);
        }
    }
    void noteCall(const FunctionDecl* callee, const Expr* object, llvm::ArrayRef<const Expr*> arguments);

    Analyzer& _analyzer;
    std::set<Key>& _keys;
};

// What a call of a function changes, worked out once a function: keys from this (the object the call is on), from
// a parameter, or from a variable outside the function. Unknown without a body in this file, for a virtual
// function, and for the standard library, whose few functions that matter are known by name.
class Analyzer
{
public:
    explicit Analyzer(const SourceManager& sources) : _sources(sources) {}

    const SourceManager& sources() const { return _sources; }

    const std::set<Key>* effectsOf(const FunctionDecl* function)
    {
        function = function->getCanonicalDecl();
        if (auto known = _memo.find(function); known != _memo.end()) {
            return known->second ? &*known->second : nullptr;
        }
        const FunctionDecl* definition = nullptr;
        const auto* method = dyn_cast<CXXMethodDecl>(function);
        const bool overridable = method != nullptr && method->isVirtual() && !method->hasAttr<FinalAttr>() &&
                                 !method->getParent()->hasAttr<FinalAttr>();
        if (overridable || !function->hasBody(definition) || definition->getBody() == nullptr) {
            _memo[function] = std::nullopt;
            return nullptr;
        }
        // A function that reaches itself again adds nothing the first pass does not find.
        _memo[function] = std::set<Key>();
        std::set<Key> keys;
        Collector collector(*this, keys);
        collector.TraverseStmt(definition->getBody());
        if (const auto* constructor = dyn_cast<CXXConstructorDecl>(definition)) {
            for (const CXXCtorInitializer* initializer : constructor->inits()) {
                collector.TraverseStmt(initializer->getInit());
            }
        }
        std::set<Key> effects;
        for (const Key& key : keys) {
            // The function's own locals change nothing outside it; its static ones outlive the call.
            if (key.front() != thisKey) {
                const auto* variable = dyn_cast<VarDecl>(static_cast<const Decl*>(key.front()));
                if (variable != nullptr && !isa<ParmVarDecl>(variable) && !variable->hasGlobalStorage() &&
                    variable->getParentFunctionOrMethod() == definition) {
                    continue;
                }
            }
            effects.insert(key);
        }
        _memo[function] = std::move(effects);
        return &*_memo[function];
    }

private:
    const SourceManager& _sources;
    std::map<const FunctionDecl*, std::optional<std::set<Key>>> _memo;
};

bool Collector::VisitCallExpr(CallExpr* call)
{
    const FunctionDecl* callee = call->getDirectCallee();
    if (callee == nullptr) {
        return true;
    }
    llvm::SmallVector<const Expr*, 4> arguments(call->arg_begin(), call->arg_end());
    const Expr* object = nullptr;
    if (const auto* member = dyn_cast<CXXMemberCallExpr>(call)) {
        object = member->getImplicitObjectArgument();
    } else if (isa<CXXOperatorCallExpr>(call) && isa<CXXMethodDecl>(callee) && !arguments.empty()) {
        // An operator written as a member lists its object first.
        object = arguments.front();
        arguments.erase(arguments.begin());
    }
    noteCall(callee, object, arguments);
    return true;
}

bool Collector::VisitCXXConstructExpr(CXXConstructExpr* construct)
{
    llvm::SmallVector<const Expr*, 4> arguments(construct->arg_begin(), construct->arg_end());
    noteCall(construct->getConstructor(), nullptr, arguments);
    return true;
}

void Collector::noteCall(const FunctionDecl* callee, const Expr* object, llvm::ArrayRef<const Expr*> arguments)
{
    const auto* method = dyn_cast<CXXMethodDecl>(callee);
    if (method != nullptr && (method->isStatic() || isa<CXXConstructorDecl>(method))) {
        object = nullptr;
    }
    Key objectKey;
    const bool named = object != nullptr && identify(object, objectKey);
    const auto changedArgument = [&](unsigned index, const Key* rest) {
        if (index >= arguments.size() || index >= callee->getNumParams()) {
            return;
        }
        const QualType type = callee->getParamDecl(index)->getType();
        // A parameter taken by value is the function's own copy.
        if (!type->isReferenceType() && !type->isPointerType()) {
            return;
        }
        Key key;
        if (identify(arguments[index], key)) {
            _keys.insert(rest != nullptr ? rebase(key, *rest) : key);
        }
    };

    if (_analyzer.sources().isInSystemHeader(callee->getLocation())) {
        if (method != nullptr && isStdReading(method)) {
            if (named) {
                _keys.insert(objectKey);
            }
            for (unsigned i = 0; i < callee->getNumParams(); ++i) {
                const QualType type = callee->getParamDecl(i)->getType();
                if (type->isLValueReferenceType() && !type.getNonReferenceType().isConstQualified()) {
                    changedArgument(i, nullptr);
                }
            }
        } else if (method == nullptr && isRandFamily(callee)) {
            _keys.insert(Key{callee->getCanonicalDecl()});
        }
        return;
    }

    const std::set<Key>* effects = _analyzer.effectsOf(callee);
    if (effects == nullptr) {
        // Unknown: a call on an object changes it unless the function says it does not, and so does a call through
        // a non-const reference.
        if (named && method != nullptr && (!method->isConst() || method->getOverloadedOperator() == OO_Call)) {
            _keys.insert(objectKey);
        }
        for (unsigned i = 0; i < callee->getNumParams(); ++i) {
            const QualType type = callee->getParamDecl(i)->getType();
            if (type->isLValueReferenceType() && !type.getNonReferenceType().isConstQualified()) {
                changedArgument(i, nullptr);
            }
        }
        return;
    }
    const bool lambda = method != nullptr && method->getParent()->isLambda();
    for (const Key& key : *effects) {
        if (key.front() == thisKey) {
            // In a lambda's body, this is the enclosing object's.
            if (lambda) {
                _keys.insert(key);
            } else if (named) {
                _keys.insert(rebase(objectKey, key));
            }
            continue;
        }
        const auto* variable = static_cast<const Decl*>(key.front());
        // The callee's own parameters stand for its arguments; any other variable (a capture, a global) is itself.
        if (const auto* parameter = dyn_cast<ParmVarDecl>(variable)) {
            const auto* owner = dyn_cast_or_null<FunctionDecl>(parameter->getParentFunctionOrMethod());
            if (owner != nullptr && owner->getCanonicalDecl() == callee->getCanonicalDecl()) {
                changedArgument(parameter->getFunctionScopeIndex(), &key);
                continue;
            }
        }
        _keys.insert(key);
    }
}

class Checker : public RecursiveASTVisitor<Checker>
{
public:
    explicit Checker(ASTContext& context)
        : _context(context), _sources(context.getSourceManager()), _analyzer(context.getSourceManager())
    {
        DiagnosticsEngine& diagnostics = context.getDiagnostics();
        _error = diagnostics.getCustomDiagID(
            DiagnosticsEngine::Error,
            "the order in which these operands are evaluated is left to the compiler (clang goes left to right, "
            "GCC right to left), and two of them change the same state; take each value into a named local, one "
            "per statement");
        _note = diagnostics.getCustomDiagID(DiagnosticsEngine::Note, "this operand changes it too");
    }

    bool VisitCallExpr(CallExpr* call)
    {
        if (const auto* op = dyn_cast<CXXOperatorCallExpr>(call)) {
            if (!unsequencedOperator(op->getOperator())) {
                return true;
            }
            llvm::SmallVector<const Expr*, 4> operands(op->arg_begin(), op->arg_end());
            check(call->getExprLoc(), operands);
            return true;
        }
        if (isa<UserDefinedLiteral>(call)) {
            return true;
        }
        llvm::SmallVector<const Expr*, 4> operands;
        // The callee expression itself is sequenced before the arguments since C++17, but a member call's object
        // is not one of them; only the arguments are compared.
        for (const Expr* argument : call->arguments()) {
            operands.push_back(argument);
        }
        check(call->getExprLoc(), operands);
        return true;
    }

    bool VisitCXXConstructExpr(CXXConstructExpr* construct)
    {
        // Braced lists are evaluated in order.
        if (construct->isListInitialization() || construct->isStdInitListInitialization()) {
            return true;
        }
        llvm::SmallVector<const Expr*, 4> operands(construct->arg_begin(), construct->arg_end());
        check(construct->getBeginLoc(), operands);
        return true;
    }

    bool VisitBinaryOperator(BinaryOperator* op)
    {
        if (!unsequencedBuiltin(op->getOpcode())) {
            return true;
        }
        llvm::SmallVector<const Expr*, 2> operands{op->getLHS(), op->getRHS()};
        check(op->getOperatorLoc(), operands);
        return true;
    }

private:
    static bool unsequencedBuiltin(BinaryOperatorKind kind)
    {
        switch (kind) {
        case BO_Mul:
        case BO_Div:
        case BO_Rem:
        case BO_Add:
        case BO_Sub:
        case BO_LT:
        case BO_GT:
        case BO_LE:
        case BO_GE:
        case BO_EQ:
        case BO_NE:
        case BO_Cmp:
        case BO_And:
        case BO_Xor:
        case BO_Or:
            return true;
        default:
            return false;
        }
    }

    static bool unsequencedOperator(OverloadedOperatorKind kind)
    {
        switch (kind) {
        case OO_Plus:
        case OO_Minus:
        case OO_Star:
        case OO_Slash:
        case OO_Percent:
        case OO_Caret:
        case OO_Amp:
        case OO_Pipe:
        case OO_Less:
        case OO_Greater:
        case OO_LessEqual:
        case OO_GreaterEqual:
        case OO_EqualEqual:
        case OO_ExclaimEqual:
        case OO_Spaceship:
        case OO_Call:
            return true;
        default:
            return false;
        }
    }

    void check(SourceLocation where, llvm::ArrayRef<const Expr*> operands)
    {
        if (operands.size() < 2 || where.isInvalid() || _sources.isInSystemHeader(_sources.getExpansionLoc(where))) {
            return;
        }
        std::vector<std::set<Key>> changed(operands.size());
        size_t changing = 0;
        for (size_t i = 0; i < operands.size(); ++i) {
            if (operands[i] == nullptr || isa<CXXDefaultArgExpr>(operands[i])) {
                continue;
            }
            Collector collector(_analyzer, changed[i]);
            collector.TraverseStmt(const_cast<Expr*>(operands[i]));
            changing += changed[i].empty() ? 0 : 1;
        }
        if (changing < 2) {
            return;
        }
        for (size_t i = 0; i < operands.size(); ++i) {
            for (size_t j = i + 1; j < operands.size(); ++j) {
                for (const Key& first : changed[i]) {
                    for (const Key& second : changed[j]) {
                        if (overlap(first, second)) {
                            report(operands[i], operands[j]);
                            return;
                        }
                    }
                }
            }
        }
    }

    // An object and any part of it.
    static bool overlap(const Key& first, const Key& second)
    {
        const size_t common = std::min(first.size(), second.size());
        return std::equal(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(common), second.begin());
    }

    void report(const Expr* first, const Expr* second)
    {
        DiagnosticsEngine& diagnostics = _context.getDiagnostics();
        diagnostics.Report(first->getExprLoc(), _error) << first->getSourceRange();
        diagnostics.Report(second->getExprLoc(), _note) << second->getSourceRange();
    }

    ASTContext& _context;
    const SourceManager& _sources;
    Analyzer _analyzer;
    unsigned _error = 0;
    unsigned _note = 0;
};

class Consumer : public ASTConsumer
{
public:
    void HandleTranslationUnit(ASTContext& context) override
    {
        Checker checker(context);
        for (Decl* decl : context.getTranslationUnitDecl()->decls()) {
            if (context.getSourceManager().isInSystemHeader(decl->getLocation())) {
                continue;
            }
            checker.TraverseDecl(decl);
        }
    }
};

class Action : public PluginASTAction
{
protected:
    std::unique_ptr<ASTConsumer> CreateASTConsumer(CompilerInstance&, llvm::StringRef) override
    {
        return std::make_unique<Consumer>();
    }
    // Any argument (the build passes a fingerprint of this file, so that a compiler cache sees a new check as a
    // new command line) is accepted and ignored.
    bool ParseArgs(const CompilerInstance&, const std::vector<std::string>&) override { return true; }
    ActionType getActionType() override { return AddBeforeMainAction; }
};

} // namespace

static FrontendPluginRegistry::Add<Action> registration("argument-order", "refuses operands whose order of evaluation "
                                                                          "changes the result");
