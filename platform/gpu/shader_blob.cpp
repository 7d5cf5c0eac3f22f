/*
 * Turns a ShaderBlob into a flat little-endian byte image and back, and hands out GL attribute and
 * varying locations for HLSL-style semantics. serialize writes the magic, version, stage, three
 * length-prefixed strings, then constant buffers with their members, samplers and inputs, each
 * list led by its count, and the depth-clip flag last. deserialize reads the same fields in the
 * same order through a Reader that turns off `ok` at the first short read. The two location
 * functions each keep one process-wide table, guarded by a mutex, whose contents depend on the
 * order of first requests.
 */
#include "platform/gpu/shader_blob.h"

#include <cstring>
#include <map>
#include <mutex>

namespace lv::gpu {
namespace {

// deserialize rejects any blob whose first four bytes differ from these.
constexpr char kMagic[4] = {'L', 'V', 'S', 'B'};
// Only this exact version is accepted, so any change to the field order in serialize needs a new
// value here.
constexpr std::uint32_t kVersion = 2;

struct Writer {
    std::vector<unsigned char> out;
    void u32(std::uint32_t v) {
        // Least significant byte first: 0x01020304 is written as 04 03 02 01.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void str(const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
};

struct Reader {
    const unsigned char* p;
    std::size_t left;
    bool ok = true;
    std::uint32_t u32() {
        if (left < 4) {
            ok = false;
            return 0;
        }
        // The top byte is widened before shifting so that a value of 0x80 or more does not shift
        // into the sign bit of an int.
        std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        p += 4;
        left -= 4;
        return v;
    }
    std::string str() {
        std::uint32_t n = u32();
        // Once `ok` is false, every later read returns 0 or an empty string, so callers only need
        // to check it at the end.
        if (!ok || n > left) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
        return s;
    }
    // Element count of a list; each element takes at least 4 bytes, which bounds bad counts.
    std::uint32_t count() {
        std::uint32_t n = u32();
        // With 12 bytes left, a count above 3 cannot be real and fails at once, before any loop or
        // allocation trusts it.
        if (n > left / 4) ok = false;
        return ok ? n : 0;
    }
};

}  // namespace

std::vector<unsigned char> serialize(const ShaderBlob& b) {
    Writer w;
    w.out.insert(w.out.end(), kMagic, kMagic + 4);
    w.u32(kVersion);
    w.u32(static_cast<std::uint32_t>(b.stage));
    w.str(b.sourceName);
    w.str(b.entryPoint);
    w.str(b.glsl);
    w.u32(static_cast<std::uint32_t>(b.constantBuffers.size()));
    for (const ConstantBufferInfo& cb : b.constantBuffers) {
        w.u32(cb.slot);
        w.u32(cb.size);
        w.u32(static_cast<std::uint32_t>(cb.members.size()));
        for (const ConstantMember& m : cb.members) {
            w.str(m.glslName);
            w.u32(m.offset);
            w.u32(static_cast<std::uint32_t>(m.type));
            w.u32(m.vecSize);
            w.u32(m.columns);
            w.u32(m.count);
            w.u32(m.arrayStride);
            w.u32(m.matrixStride);
            w.u32(m.rowMajor);
        }
    }
    w.u32(static_cast<std::uint32_t>(b.samplers.size()));
    for (const CombinedSampler& s : b.samplers) {
        w.str(s.glslName);
        w.u32(s.textureSlot);
        w.u32(static_cast<std::uint32_t>(s.samplerSlot));
        w.u32(s.target);
    }
    w.u32(static_cast<std::uint32_t>(b.inputs.size()));
    for (const SignatureElement& e : b.inputs) {
        w.str(e.semantic);
        w.u32(e.index);
        w.u32(e.location);
        w.u32(static_cast<std::uint32_t>(e.type));
        w.u32(e.components);
    }
    w.u32(b.depthClipUniform);
    return std::move(w.out);
}

bool deserialize(const void* data, std::size_t size, ShaderBlob& b) {
    // Eight bytes are the magic plus the version word, the least that can be checked.
    if (!data || size < 8 || std::memcmp(data, kMagic, 4) != 0) return false;
    Reader r{static_cast<const unsigned char*>(data) + 4, size - 4};
    if (r.u32() != kVersion) return false;
    // b is cleared first, but a false return after this point can leave it holding partly read
    // data.
    b = ShaderBlob{};
    std::uint32_t stage = r.u32();
    if (stage > 1) return false;
    b.stage = static_cast<ShaderStage>(stage);
    b.sourceName = r.str();
    b.entryPoint = r.str();
    b.glsl = r.str();
    std::uint32_t ncb = r.count();
    // Each list loop stops as soon as a read fails, so a bad count cannot spin on empty reads.
    for (std::uint32_t i = 0; i < ncb && r.ok; ++i) {
        ConstantBufferInfo cb;
        cb.slot = r.u32();
        cb.size = r.u32();
        std::uint32_t nm = r.count();
        for (std::uint32_t j = 0; j < nm && r.ok; ++j) {
            ConstantMember m;
            m.glslName = r.str();
            m.offset = r.u32();
            // The mask keeps the stored type in 0..3 whatever the blob holds.
            m.type = static_cast<ScalarType>(r.u32() & 3);
            m.vecSize = r.u32();
            m.columns = r.u32();
            m.count = r.u32();
            m.arrayStride = r.u32();
            m.matrixStride = r.u32();
            m.rowMajor = r.u32();
            // An out-of-range member is still appended, but the cleared flag makes the whole call
            // return false.
            if (m.vecSize < 1 || m.vecSize > 4 || m.columns < 1 || m.columns > 4 || m.count < 1) r.ok = false;
            cb.members.push_back(std::move(m));
        }
        b.constantBuffers.push_back(std::move(cb));
    }
    std::uint32_t ns = r.count();
    for (std::uint32_t i = 0; i < ns && r.ok; ++i) {
        CombinedSampler s;
        s.glslName = r.str();
        s.textureSlot = r.u32();
        s.samplerSlot = static_cast<std::int32_t>(r.u32());
        s.target = r.u32();
        b.samplers.push_back(std::move(s));
    }
    std::uint32_t ni = r.count();
    for (std::uint32_t i = 0; i < ni && r.ok; ++i) {
        SignatureElement e;
        e.semantic = r.str();
        e.index = r.u32();
        e.location = r.u32();
        e.type = static_cast<ScalarType>(r.u32() & 3);
        e.components = r.u32();
        b.inputs.push_back(std::move(e));
    }
    // Any nonzero word is read as 1.
    b.depthClipUniform = r.u32() ? 1 : 0;
    // Trailing bytes after the last field also count as a failure.
    return r.ok && r.left == 0;
}

namespace {

struct LocationTable {
    std::mutex mutex;
    std::map<std::string, int> assigned;
    int next;
    int limit;
    LocationTable(std::initializer_list<std::pair<const char*, int>> fixed, int first, int lim) : next(first), limit(lim) {
        for (auto& f : fixed) assigned[f.first] = f.second;
    }
    int get(const std::string& semantic, std::uint32_t index) {
        // Semantic and index are joined, so ("TEXCOORD", 1) looks up "TEXCOORD1".
        std::string key = semantic + std::to_string(index);
        std::lock_guard<std::mutex> lock(mutex);
        auto it = assigned.find(key);
        if (it != assigned.end()) return it->second;
        // Once the free range is used up, new keys get -1, while the fixed keys and keys already
        // given out still resolve.
        if (next >= limit) return -1;
        assigned[key] = next;
        // A new key takes the next free slot, so which semantic gets which slot follows the order
        // of first calls.
        return next++;
    }
};

}  // namespace

int vertexInputLocation(const std::string& semantic, std::uint32_t index) {
    // GL guarantees 16 vertex attributes.
    static LocationTable table({{"POSITION0", 0}, {"TEXCOORD0", 1}, {"NORMAL0", 2}, {"COLOR0", 3}, {"TANGENT0", 4},
                                {"BINORMAL0", 5}, {"TEXCOORD1", 6}, {"TEXCOORD2", 7}, {"TEXCOORD3", 8}, {"COLOR1", 9}},
                               10, 16);
    // Semantics without a fixed slot take 10..15 in order of first use.
    return table.get(semantic, index);
}

int varyingLocation(const std::string& semantic, std::uint32_t index) {
    // TEXCOORD0..15 and COLOR0..3 keep fixed places; other semantics take the next free one.
    static LocationTable table(
        {{"TEXCOORD0", 0},   {"TEXCOORD1", 1},   {"TEXCOORD2", 2},   {"TEXCOORD3", 3},   {"TEXCOORD4", 4},
         {"TEXCOORD5", 5},   {"TEXCOORD6", 6},   {"TEXCOORD7", 7},   {"TEXCOORD8", 8},   {"TEXCOORD9", 9},
         {"TEXCOORD10", 10}, {"TEXCOORD11", 11}, {"TEXCOORD12", 12}, {"TEXCOORD13", 13}, {"TEXCOORD14", 14},
         {"TEXCOORD15", 15}, {"COLOR0", 16},     {"COLOR1", 17},     {"COLOR2", 18},     {"COLOR3", 19}},
        20, 32);
    // Semantics without a fixed slot take 20..31.
    return table.get(semantic, index);
}

}  // namespace lv::gpu
