// Authored shader sources: include lines resolved at pack time, with #line directives.
#include "render/shader_source.h"

#include <set>

#include "render/content_files.h"
#include "render/shader_package.h"

namespace {

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Falls back to "." when the path has no separator: "fx/a.fx" gives "fx", and "a.fx" gives ".".
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool readText(const std::string& path, std::string& text, std::string* error) {
    std::vector<unsigned char> bytes;
    // Each source and each include is capped at kMaxPackedTextSize bytes.
    if (!readFileBytes(path.c_str(), kMaxPackedTextSize, bytes, error)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// What one line says about includes.
enum class LineKind { Other, Include, BadInclude };

// Classifies `line` (without its end of line). `insideComment` carries a block comment across
// lines: a directive inside one is no directive.
LineKind classify(const std::string& line, bool& insideComment, std::string& name) {
    std::size_t i = 0;
    bool atStart = true;  // nothing but blanks and finished comments so far
    bool directive = false;
    while (i < line.size()) {
        if (insideComment) {
            const std::size_t end = line.find("*/", i);
            // The rest of the line lies inside the comment, and the flag stays set for the next
            // line.
            if (end == std::string::npos) return LineKind::Other;
            insideComment = false;
            i = end + 2;
            continue;
        }
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (line.compare(i, 2, "/*") == 0) {
            insideComment = true;
            i += 2;
        } else if (line.compare(i, 2, "//") == 0) {
            break;
        } else if (atStart && c == '#') {
            directive = true;
            break;
        } else {
            atStart = false;
            ++i;
        }
    }
    if (!directive) return LineKind::Other;
    std::size_t p = line.find('#') + 1;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    // Any other directive, such as #define, passes through unchanged.
    if (line.compare(p, 7, "include") != 0) return LineKind::Other;
    p += 7;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    // Angle brackets or a missing quote are refused rather than passed through: #include <a.hlsli>
    // is BadInclude.
    if (p >= line.size() || line[p] != '"') return LineKind::BadInclude;
    const std::size_t close = line.find('"', p + 1);
    if (close == std::string::npos) return LineKind::BadInclude;
    name = line.substr(p + 1, close - p - 1);
    // Only a comment may follow the name.
    std::size_t q = close + 1;
    while (q < line.size() && (line[q] == ' ' || line[q] == '\t' || line[q] == '\r')) ++q;
    if (q < line.size() && line.compare(q, 2, "//") != 0 && line.compare(q, 2, "/*") != 0) return LineKind::BadInclude;
    // Worked cases: "common.hlsli" is Include, while "../common.hlsli", "sub/common.hlsli" and
    // "common.h" are BadInclude.
    const bool plainName = !name.empty() && name[0] != '.' && name.find_first_of("/\\") == std::string::npos;
    const bool hlsli = name.size() > 6 && name.compare(name.size() - 6, 6, ".hlsli") == 0;
    return plainName && hlsli ? LineKind::Include : LineKind::BadInclude;
}

std::string lineDirective(std::size_t line, const std::string& reportedName) {
    return "#line " + std::to_string(line) + " \"" + reportedName + "\"\n";
}

struct Flattener {
    std::string includeDir;          // where the includes are read from
    std::string reportedIncludeDir;  // what the #line directives call that folder
    // Holds the include names already inlined in this flatten. The set is shared by all depths, so
    // each include appears once in the package and include cycles end.
    std::set<std::string> taken;
    std::vector<std::string>* includesRead = nullptr;
    std::string error;

    // Appends `source` (read from `fileName`, reported to the compiler as `reportedName`) to `out`
    // with its includes resolved.
    bool expand(const std::string& source, const std::string& reportedName, const std::string& fileName, int depth,
                std::string& out) {
        // The block comment state starts fresh for each file.
        bool insideComment = false;
        std::size_t start = 0, lineNumber = 1;
        while (start < source.size()) {
            std::size_t end = source.find('\n', start);
            // A final line without a newline is copied without one.
            const bool lastLine = end == std::string::npos;
            if (lastLine) end = source.size();
            const std::string line = source.substr(start, end - start);
            std::string name;
            switch (classify(line, insideComment, name)) {
                case LineKind::Other:
                    // The line is copied unchanged, carriage returns included.
                    out.append(source, start, end - start);
                    if (!lastLine) out += '\n';
                    break;
                case LineKind::BadInclude:
                    error = fileName + ":" + std::to_string(lineNumber) +
                            ": only #include \"name.hlsli\" of the folder " + includeDir + " can be resolved";
                    return false;
                case LineKind::Include: {
                    if (!taken.insert(name).second) {  // already in the package
                        // A repeated include becomes an empty line, so the following line numbers
                        // still match the file.
                        out += '\n';
                        break;
                    }
                    const std::string path = includeDir + "/" + name;
                    std::string included, readError;
                    if (!readText(path, included, &readError)) {
                        error = fileName + ":" + std::to_string(lineNumber) + ": #include \"" + name + "\": " + readError;
                        return false;
                    }
                    // The path is recorded before the depth check, so the list also names the file
                    // that went too deep.
                    if (includesRead) includesRead->push_back(path);
                    // depth is that of the including file, with the source at 0, so an include
                    // found in a file 17 levels down is refused.
                    if (depth > 16) {
                        error = path + ": includes nested more than 16 deep";
                        return false;
                    }
                    const std::string includeName = reportedIncludeDir + "/" + name;
                    out += lineDirective(1, includeName);
                    if (!expand(included, includeName, path, depth + 1, out)) return false;
                    // An include whose last line had no newline gets one, so the next directive
                    // starts on its own line.
                    if (!out.empty() && out.back() != '\n') out += '\n';
                    out += lineDirective(lineNumber + 1, reportedName);
                    break;
                }
            }
            start = end + 1;
            ++lineNumber;
        }
        return true;
    }
};

}  // namespace

std::string shaderSourceName(const std::string& authoredPath) {
    // Only the file name is kept, so the reported path always lies in kShaderFolder, whatever
    // folder the source came from.
    return std::string(kShaderFolder) + "/" + baseName(authoredPath);
}

bool flattenShaderText(const std::string& sourcePath, const std::string& reportedName, const std::string& source,
                       std::string& text, std::string* error, std::vector<std::string>* includesRead) {
    text.clear();
    if (error) error->clear();
    Flattener f;
    // Includes are read from the include folder beside the source, but reported as lying beside
    // the reported name.
    f.includeDir = directoryOf(sourcePath) + "/" + kShaderIncludeFolder;
    f.reportedIncludeDir = directoryOf(reportedName) + "/" + kShaderIncludeFolder;
    f.includesRead = includesRead;
    std::string out;
    // A fresh Flattener is made for each call, so the once-only set does not carry over between
    // calls.
    if (!f.expand(source, reportedName, sourcePath, 0, out)) {
        if (error) *error = f.error;
        return false;
    }
    // text is set only on success, so a failure leaves it empty.
    text = std::move(out);
    return true;
}

bool flattenShaderSource(const std::string& sourcePath, const std::string& reportedName, std::string& text,
                         std::string* error, std::vector<std::string>* includesRead) {
    std::string source;
    if (!readText(sourcePath, source, error)) return false;
    return flattenShaderText(sourcePath, reportedName, source, text, error, includesRead);
}

bool packShaderSource(const std::string& sourcePath, const std::string& packagePath, std::string* error) {
    std::string text;
    // The reported name places the source in the shader folder, and that is the path the
    // compiler's messages will show.
    if (!flattenShaderSource(sourcePath, shaderSourceName(sourcePath), text, error)) return false;
    return writeShaderPackage(packagePath.c_str(), text, error);
}
