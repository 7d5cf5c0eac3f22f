// Fuzz target: the shader package reader and the package name rule on arbitrary bytes.
// Checks, besides the sanitizers: an unpacked text is never longer than the header announces (and
// exactly that long under the timeline's rule), a failure leaves no text and gives a reason,
// packing the bytes and unpacking them gives them back, and a package name always fits the
// 260-character buffer and ends in ".shader".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/shader_package.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint32_t announced =
        size >= 4 ? std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
                        std::uint32_t(data[3]) << 24
                  : 0;
    for (auto rule : {PackedLengthRule::AtMost, PackedLengthRule::Exact}) {
        std::string text, error;
        if (unpackContainer(data, size, rule, text, &error)) {
            check(error.empty());
            check(rule == PackedLengthRule::Exact ? text.size() == announced : text.size() <= announced);
        } else {
            check(text.empty() && !error.empty());
        }
    }

    std::vector<unsigned char> packed;
    std::string error, back;
    check(packContainer(data, size, packed, &error));
    check(unpackContainer(packed.data(), packed.size(), PackedLengthRule::Exact, back, &error));
    check(back.size() == size && (size == 0 || std::memcmp(back.data(), data, size) == 0));

    const std::string path(reinterpret_cast<const char*>(data), size);
    std::string name;
    if (shaderPackageName(path.c_str(), name, &error)) {
        check(name.size() < kShaderPathBufferSize);
        check(name.size() >= 7 && name.compare(name.size() - 7, 7, ".shader") == 0);
    } else {
        check(name.empty() && !error.empty());
    }
    return 0;
}
