#pragma once
// Authored shader sources, and how they become shader packages.
//
// An author's source may share code with others through lines of the form
//     #include "name.hlsli"
// which the packer resolves from the include folder beside the sources ("include/", that is
// content/shaders/include/), so that every package still holds one whole text that compiles with
// no include handler. Each file is taken once per package (a second #include of it is left out),
// and the text carries #line directives, so compiler messages name the author's file and line:
// "Shaders/Terrain.hlsl(42)" for the source itself, "Shaders/include/noise.hlsli(7)" for an
// include ("Shaders/" standing for the sources' folder, as in every runtime source path). A
// source without includes is packed unchanged.
//
// The content build packs with these (lvtool pack-shader), and so do the tools and tests that
// make packages from content/shaders; nothing here is read at run time.

#include <string>
#include <vector>

// The include folder's name, beside the sources.
inline constexpr char kShaderIncludeFolder[] = "include";

// The runtime source path of an authored source: "content/shaders/Rings.hlsl" is read by the
// program as "Shaders/Rings.hlsl", from the package "Shaders/Rings.shader" (shaderPackageName).
std::string shaderSourceName(const std::string& authoredPath);

// Reads the authored source `sourcePath` and resolves its includes into `text`; the #line
// directives name the source `reportedName` and each include `<folder of reportedName>/include/
// <name>`. On failure returns false with `error` naming the file, the line and the problem (an
// include that is missing, unreadable or not a plain "name.hlsli" of the include folder).
// `includesRead`, when given, receives the include files read, in order.
bool flattenShaderSource(const std::string& sourcePath, const std::string& reportedName, std::string& text,
                         std::string* error = nullptr, std::vector<std::string>* includesRead = nullptr);

// The same for a source text held in memory, read from `sourcePath` (whose folder's include/
// holds the includes).
bool flattenShaderText(const std::string& sourcePath, const std::string& reportedName, const std::string& source,
                       std::string& text, std::string* error = nullptr,
                       std::vector<std::string>* includesRead = nullptr);

// Flattens `sourcePath` under its runtime name and writes it as the package `packagePath`
// (replacing it whole): what the content build does for every file of content/shaders.
bool packShaderSource(const std::string& sourcePath, const std::string& packagePath, std::string* error = nullptr);
