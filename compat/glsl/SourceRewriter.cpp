/*
 * Rewrites GLSL ES 1.0 shader text for a 4.50 core compiler in one pass, keeping comments, layout
 * and line breaks so that line numbers in messages still match. Each identifier goes through
 * emitIdentifier, which applies the stage's renames first (attribute, varying, gl_FragColor) and
 * otherwise the common table of texture functions and newly reserved words; originalName maps a
 * prefixed name back. Tokens outside directives and comments are recorded with their source
 * spelling and brace depth. collectDeclarations then scans them for the attribute and uniform
 * names declared at file scope.
 */
#include "compat/glsl/SourceRewriter.h"

#include <cctype>
#include <unordered_map>

namespace compat::glsl {

namespace {

bool isIdentifierStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool isIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Each lookup is a single step. texture2D becomes texture, while a user identifier named texture
// becomes qelt_texture, so the two never collide. The keys and values are literals, so the
// string_views stay valid for the whole run.
const std::unordered_map<std::string_view, std::string_view>& commonRenames()
{
    // Names free in GLSL ES 1.0 that 4.50 reserves get the prefix.
    static const std::unordered_map<std::string_view, std::string_view> renames = {
        {"texture2D", "texture"},
        {"textureCube", "texture"},
        {"texture2DProj", "textureProj"},
        {"texture2DLod", "textureLod"},
        {"textureCubeLod", "textureLod"},
        {"texture2DProjLod", "textureProjLod"},
        {"texture", "qelt_texture"},
        {"sample", "qelt_sample"},
        {"patch", "qelt_patch"},
        {"buffer", "qelt_buffer"},
        {"shared", "qelt_shared"},
        {"smooth", "qelt_smooth"},
        {"flat", "qelt_flat"},
        {"noperspective", "qelt_noperspective"},
        {"centroid", "qelt_centroid"},
        {"layout", "qelt_layout"},
        {"uint", "qelt_uint"},
        {"subroutine", "qelt_subroutine"},
        {"coherent", "qelt_coherent"},
        {"restrict", "qelt_restrict"},
        {"readonly", "qelt_readonly"},
        {"writeonly", "qelt_writeonly"},
        {"resource", "qelt_resource"},
        {"precise", "qelt_precise"},
    };
    return renames;
}

// The prefix given to ES names that 4.50 reserves; originalName strips it again.
constexpr std::string_view kReservedPrefix = "qelt_";

// One recorded token. Identifiers keep their source spelling from before any rename, and depth is
// the brace nesting at that token.
struct Token
{
    std::string text;
    bool identifier;
    int depth;
};

// Names declared by each "attribute ...;" or "uniform ...;" statement at file scope: identifiers followed by
// ",", ";", "[" or "=".
void collectDeclarations(const std::vector<Token>& tokens, RewrittenSource& out)
{
    // A statement starts at the first token or right after ';', '{' or '}'. Only starts at depth 0
    // are checked, so names inside function bodies are never collected.
    bool statementStart = true;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        const bool declares = statementStart && t.depth == 0 && (t.text == "attribute" || t.text == "uniform");
        statementStart = !t.identifier && (t.text == ";" || t.text == "{" || t.text == "}");
        if (!declares) {
            continue;
        }
        std::vector<std::string>& names = t.text == "attribute" ? out.attributes : out.uniforms;
        int brackets = 0;
        // Scans up to the ';', counting brackets so that names inside array sizes or calls are
        // skipped. In "uniform vec4 color, tint[N];" color (before ',') and tint (before '[') are
        // collected; vec4 is not, and N sits inside brackets.
        for (size_t j = i + 1; j < tokens.size() && tokens[j].text != ";"; ++j) {
            const std::string& s = tokens[j].text;
            if (s == "[" || s == "(") {
                ++brackets;
            } else if (s == "]" || s == ")") {
                --brackets;
            }
            if (brackets == 0 && tokens[j].identifier && j + 1 < tokens.size()) {
                const std::string& next = tokens[j + 1].text;
                if (next == "," || next == ";" || next == "[" || next == "=") {
                    names.push_back(s);
                }
            }
        }
    }
}

} // namespace

// Undoes only a rename the common table would make. "qelt_texture" gives "texture", while
// "qelt_other" or any unprefixed name comes back unchanged.
std::string originalName(std::string_view coreName)
{
    if (coreName.substr(0, kReservedPrefix.size()) == kReservedPrefix) {
        const std::string_view rest = coreName.substr(kReservedPrefix.size());
        const auto found = commonRenames().find(rest);
        if (found != commonRenames().end() && found->second == coreName) {
            return std::string(rest);
        }
    }
    return std::string(coreName);
}

RewrittenSource rewriteToCore(std::string_view source, bool vertexStage)
{
    // Chosen per stage, because varying means out in the vertex stage and in in the fragment
    // stage; gl_FragColor maps to kFragColorName.
    const std::unordered_map<std::string_view, std::string_view> stageRenames =
        vertexStage ? std::unordered_map<std::string_view, std::string_view>{{"attribute", "in"}, {"varying", "out"}}
                    : std::unordered_map<std::string_view, std::string_view>{{"varying", "in"},
                                                                             {"gl_FragColor", kFragColorName}};
    RewrittenSource out;
    std::string& body = out.body;
    body.reserve(source.size() + 64);
    std::vector<Token> tokens;
    int depth = 0;
    bool lineStart = true;
    size_t i = 0;
    const size_t n = source.size();

    // record is false for identifiers inside directives, so macro text never reaches
    // collectDeclarations.
    auto emitIdentifier = [&](std::string_view name, bool record) {
        auto renamed = stageRenames.find(name);
        std::string_view text = name;
        if (renamed != stageRenames.end()) {
            text = renamed->second;
        } else if (auto common = commonRenames().find(name); common != commonRenames().end()) {
            text = common->second;
        }
        body.append(text);
        if (record) {
            tokens.push_back(Token{std::string(name), true, depth});
        }
    };

    while (i < n) {
        const char c = source[i];
        // Comments are copied verbatim, with no renaming and no tokens; an unclosed block comment
        // runs to the end of the source.
        if (c == '/' && i + 1 < n && source[i + 1] == '/') {
            const size_t end = source.find('\n', i);
            const size_t stop = end == std::string_view::npos ? n : end;
            body.append(source.substr(i, stop - i));
            i = stop;
            continue;
        }
        if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            const size_t end = source.find("*/", i + 2);
            const size_t stop = end == std::string_view::npos ? n : end + 2;
            body.append(source.substr(i, stop - i));
            i = stop;
            continue;
        }
        // lineStart stays true only while nothing but blanks has appeared since the last newline,
        // so a '#' later in a line is an ordinary character.
        if (c == '#' && lineStart) {
            // A directive runs to the end of the line, continued lines included.
            size_t stop = i;
            while (stop < n && source[stop] != '\n') {
                // Stepping two bytes at a backslash keeps an escaped newline inside the directive.
                stop += (source[stop] == '\\' && stop + 1 < n) ? 2 : 1;
            }
            const std::string_view line = source.substr(i, stop - i);
            size_t k = 1;
            while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) {
                ++k;
            }
            size_t nameEnd = k;
            while (nameEnd < line.size() && isIdentifierChar(line[nameEnd])) {
                ++nameEnd;
            }
            const std::string_view directive = line.substr(k, nameEnd - k);
            // Only extension lines naming GL_OES_ or GL_EXT_ are dropped; other extensions pass
            // through with renaming.
            const bool esExtension = directive == "extension" && (line.find("GL_OES_") != std::string_view::npos ||
                                                                  line.find("GL_EXT_") != std::string_view::npos);
            if (directive == "version" || esExtension) {
                // The translator writes its own version; ES extensions are core in 4.50. The line stays, empty, so
                // that line numbers in messages still match the input.
                i = stop;
                continue;
            }
            // Identifiers in macros are renamed too, so that a macro standing for texture2D still works.
            size_t j = 0;
            while (j < line.size()) {
                if (isIdentifierStart(line[j])) {
                    size_t e = j;
                    while (e < line.size() && isIdentifierChar(line[e])) {
                        ++e;
                    }
                    emitIdentifier(line.substr(j, e - j), false);
                    j = e;
                } else {
                    body.push_back(line[j]);
                    ++j;
                }
            }
            i = stop;
            continue;
        }
        if (isIdentifierStart(c)) {
            size_t e = i;
            while (e < n && isIdentifierChar(source[e])) {
                ++e;
            }
            emitIdentifier(source.substr(i, e - i), true);
            i = e;
            lineStart = false;
            continue;
        }
        // A number runs over letters, digits, dots and a sign right after e or E. This keeps
        // "1.5e-3" and "2.0f" as single tokens, and their letters are never renamed.
        if (std::isdigit(static_cast<unsigned char>(c)) != 0 ||
            (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(source[i + 1])) != 0)) {
            size_t e = i;
            while (e < n &&
                   (isIdentifierChar(source[e]) || source[e] == '.' ||
                    ((source[e] == '+' || source[e] == '-') && (source[e - 1] == 'e' || source[e - 1] == 'E')))) {
                ++e;
            }
            body.append(source.substr(i, e - i));
            tokens.push_back(Token{std::string(source.substr(i, e - i)), false, depth});
            i = e;
            lineStart = false;
            continue;
        }
        if (c == '\n') {
            lineStart = true;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            lineStart = false;
            // A closing brace is recorded at the outer depth and an opening one before the
            // increment, so both braces of a file-scope block have depth 0.
            if (c == '}') {
                --depth;
            }
            tokens.push_back(Token{std::string(1, c), false, depth});
            if (c == '{') {
                ++depth;
            }
        }
        // Whitespace, newlines and punctuation are copied unchanged; only non-blank characters
        // become tokens.
        body.push_back(c);
        ++i;
    }
    collectDeclarations(tokens, out);
    return out;
}

} // namespace compat::glsl
