// The timeline's JSON reader against RapidJSON (in situ) and nlohmann::json on a timeline-sized
// document, and the expression evaluator (compile, fold, evaluate, free on every call, as
// playback does) against muparser on the same expressions.
//
//   bench_json_expr --benchmark_min_time=1
//
// The document is generated here: 20 scenes, 200 commands, in the layout an author writes, just
// within the 2048 nodes the loader's pool holds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#if __has_include(<muParser.h>)
#include <muParser.h>
// Defined only when the muparser header is found; it gates the muparser benchmark, its
// registration and the agreement check, which otherwise reports agreement without comparing
// anything.
#define LV_HAVE_MUPARSER 1
#endif

#include "expr/expr.h"
#include "timeline/eval_param.h"
#include "timeline/json.h"

namespace {

// ---- a timeline document ------------------------------------------------------------------

std::string makeTimeline() {
    // Scene names cycle with sc % 6 and effect names with (sc + f) % 6, so the 20 scenes and 200
    // commands reuse these six strings of each kind.
    static const char* kScenes[] = {"Vuvevaredo", "Tunnel", "Ocean", "Sphere", "Clouds", "Grid"};
    static const char* kEffects[] = {"Bloom", "ChromaticAberration", "Glitch", "VHS", "Colorize", "Blur"};
    std::string s = "{\n  \"scenes\": [\n";
    char line[512];
    const int sceneCount = 20;
    for (int sc = 0; sc < sceneCount; ++sc) {
        // Scene sc runs from sc*1900 to sc*1900+2400, so neighbouring scenes overlap by 500; for
        // example, scene 19 spans 36100 to 38500.
        const unsigned start = static_cast<unsigned>(sc) * 1900;
        std::snprintf(line, sizeof line, "    {\n      \"start\": %u,\n      \"end\": %u,\n      \"functions\": [\n", start,
                      start + 2400);
        s += line;
        for (int f = 0; f < 10; ++f) {
            // Since sc*10 is a multiple of 5, k equals f % 5, so every scene holds each of the
            // five command kinds twice (f and f+5).
            const int k = (sc * 10 + f) % 5;
            if (k == 0) {
                std::snprintf(line, sizeof line,
                              "        { \"function\": \"Notify\", \"message\": \"%s\" }", kScenes[sc % 6]);
            } else if (k == 1) {
                // Sprite command with expression strings; for f = 1 the x reads
                // "640+sin(time*2.5)*120" and the rotation "time*7". It fades in over the scene's
                // first 500 and out over its last 500.
                std::snprintf(line, sizeof line,
                              "        { \"function\": \"DrawSprite\", \"texture\": \"sprite%02d.png\", "
                              "\"x\": \"640+sin(time*%d.5)*120\", \"y\": 360, \"w\": 512, \"h\": 256,\n"
                              "          \"uvspeed\": [0.05, \"0.01*time\"], \"color\": [1, 0.9, 0.8, "
                              "\"0.5+0.5*sin(time)\"], \"scale\": 1.25, \"rotation\": \"time*%d\", "
                              "\"centered\": true,\n          \"fadein\": {\"from\": %u, \"to\": %u}, "
                              "\"fadeout\": {\"from\": %u, \"to\": %u} }",
                              f, f + 1, f * 7, start, start + 500, start + 1900, start + 2400);
            } else if (k == 2) {
                std::snprintf(line, sizeof line,
                              "        { \"function\": \"PostProcess\", \"message\": \"%s\", \"multiplier\": 0.25 }",
                              kEffects[(sc + f) % 6]);
            } else if (k == 3) {
                std::snprintf(line, sizeof line,
                              "        { \"function\": \"DrawText\", \"message\": \"Greetings to group %d \\u00e9\", "
                              "\"x\": 640, \"y\": %d, \"fadein\": {\"from\": %u, \"to\": %u} }",
                              sc * 10 + f, 600 + f, start, start + 300);
            } else {
                // Strobe fade-outs are staggered: command f fades from start+100*f over 150.
                std::snprintf(line, sizeof line,
                              "        { \"function\": \"Strobo\", \"color\": [1.0, 1.0, 1.0, 0.75], "
                              "\"fadeout\": {\"from\": %u, \"to\": %u} }",
                              start + 100 * f, start + 100 * f + 150);
            }
            s += line;
            // Commas go between commands but not after the last one, because JSON forbids a
            // trailing comma; the scene closer below follows the same rule.
            s += f + 1 < 10 ? ",\n" : "\n";
        }
        s += sc + 1 < sceneCount ? "      ]\n    },\n" : "      ]\n    }\n";
    }
    s += "  ]\n}\n";
    return s;
}

const std::string& timeline() {
    // Built on the first call only, so every benchmark and the size report in main read the same
    // text.
    static const std::string doc = makeTimeline();
    return doc;
}

constexpr std::uint32_t kLoaderPool = 2048;

// Node count of the document; it must fit the loader's pool.
std::uint32_t nodeCount() {
    // Runs once. The document is parsed with a 65536-node pool, so a document that outgrows the
    // loader's 2048 nodes is still counted and reported rather than only failing to parse.
    static const std::uint32_t count = [] {
        std::vector<char> buffer(timeline().begin(), timeline().end());
        // The parser reads a NUL-terminated mutable buffer, so the copy gets a terminator added.
        buffer.push_back('\0');
        std::vector<JsonNode> nodes(1 << 16);
        JsonPool pool{nodes.data(), static_cast<std::uint32_t>(nodes.size()), 0};
        // pool.next is the number of nodes used after the parse. A count above kLoaderPool, or a
        // failed parse, stops the program before any benchmark runs.
        if (!jsonParse(buffer.data(), &pool) || pool.next > kLoaderPool) {
            std::fprintf(stderr, "bench: the generated timeline does not parse with the loader's pool\n");
            std::abort();
        }
        return pool.next;
    }();
    return count;
}

void setJsonCounters(benchmark::State& state) {
    // Throughput is iterations times the document size, so each reader's speed is measured in
    // bytes of the same text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(timeline().size()));
    state.counters["bytes"] = static_cast<double>(timeline().size());
    state.counters["nodes"] = nodeCount();
}

// Copying the text is part of every in-place parse (the buffer is overwritten).
void BM_Json_CopyOnly(benchmark::State& state) {
    std::vector<char> buffer(timeline().size() + 1);
    for (auto _ : state) {
        // Copies size()+1 bytes to include the terminator, the same copy the in-place parsers
        // below make each iteration.
        std::memcpy(buffer.data(), timeline().c_str(), timeline().size() + 1);
        benchmark::DoNotOptimize(buffer.data());
        // Forces the copied bytes to count as written, so the copy cannot be dropped as unused.
        benchmark::ClobberMemory();
    }
    setJsonCounters(state);
}

void BM_Json_Lumivane(benchmark::State& state) {
    std::vector<char> buffer(timeline().size() + 1);
    // The pool is exactly the loader's size and is built once outside the timed loop.
    std::vector<JsonNode> nodes(kLoaderPool);
    JsonPool pool{nodes.data(), kLoaderPool, 0};
    for (auto _ : state) {
        std::memcpy(buffer.data(), timeline().c_str(), timeline().size() + 1);
        JsonNode* root = jsonParse(buffer.data(), &pool);
        if (!root) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
    }
    setJsonCounters(state);
}

void BM_Json_RapidJsonInsitu(benchmark::State& state) {
    std::vector<char> buffer(timeline().size() + 1);
    for (auto _ : state) {
        std::memcpy(buffer.data(), timeline().c_str(), timeline().size() + 1);
        // A fresh Document each iteration, so its setup and allocations are timed along with the
        // parse.
        rapidjson::Document doc;
        // ParseInsitu writes into the buffer, which is why the text is copied back before every
        // parse.
        doc.ParseInsitu(buffer.data());
        if (doc.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc.IsObject());
    }
    setJsonCounters(state);
}

void BM_Json_Nlohmann(benchmark::State& state) {
    for (auto _ : state) {
        // With no callback and exceptions turned off, a syntax error yields a discarded value
        // instead of a throw.
        nlohmann::json doc = nlohmann::json::parse(timeline(), nullptr, false);
        if (doc.is_discarded()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc.size());
    }
    setJsonCounters(state);
}

BENCHMARK(BM_Json_CopyOnly);
BENCHMARK(BM_Json_Lumivane);
BENCHMARK(BM_Json_RapidJsonInsitu);
BENCHMARK(BM_Json_Nlohmann);

// ---- expressions --------------------------------------------------------------------------

// Timeline parameters after the "time" substitution at 12.345678 s, written so that both
// languages read them alike (no "^", no "pi", no log).
const char* const kExpressions[] = {
    "12.345678*100",
    "640+sin(12.345678*2)*100",
    "0.5+0.5*sin(12.345678*3.14159)",
    "min(max((12.345678-10)/2,0),1)",
    "360-abs(cos(12.345678*0.7)*180)+sqrt(12.345678)",
    "(1280-12.345678*200)/2+exp(-12.345678)*50",
};
// Element count of the array, six here; it sets the DenseRange below so that each index gets its
// own benchmark.
constexpr int kExpressionCount = sizeof kExpressions / sizeof kExpressions[0];

void BM_Expr_Lumivane(benchmark::State& state) {
    // state.range(0) is the DenseRange index and selects one expression per registered benchmark.
    const char* text = kExpressions[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(exprEvaluate(text));
    state.SetLabel(text);
}

#ifdef LV_HAVE_MUPARSER
// Parse and evaluate on every call, as the timeline does; the parser object (its function and
// operator tables) is built once.
void BM_Expr_MuParser(benchmark::State& state) {
    const char* text = kExpressions[state.range(0)];
    mu::Parser parser;
    for (auto _ : state) {
        parser.SetExpr(text);
        benchmark::DoNotOptimize(parser.Eval());
    }
    state.SetLabel(text);
}
#endif

// One timeline parameter as playback evaluates it: substitution, then the evaluator.
void BM_EvalParam(benchmark::State& state) {
    ExprParam param;
    // Unlike kExpressions, the text keeps "time", so evalParam performs the substitution with t on
    // every call.
    std::strcpy(param.text, "640+sin(time*2)*100");
    float t = 12.345678f;
    for (auto _ : state) benchmark::DoNotOptimize(evalParam(param, t));
}

// Registers one case per expression index, 0 to kExpressionCount-1.
BENCHMARK(BM_Expr_Lumivane)->DenseRange(0, kExpressionCount - 1);
#ifdef LV_HAVE_MUPARSER
BENCHMARK(BM_Expr_MuParser)->DenseRange(0, kExpressionCount - 1);
#endif
BENCHMARK(BM_EvalParam);

// Both evaluators must agree before their speeds mean anything.
bool expressionsAgree() {
#ifdef LV_HAVE_MUPARSER
    bool ok = true;
    for (const char* text : kExpressions) {
        // A fresh parser for each expression, so no state carries over from the previous text.
        mu::Parser parser;
        parser.SetExpr(text);
        const double theirs = parser.Eval();
        const double ours = exprEvaluate(text);
        // The tolerance is relative, 1e-12 times max(1, |ours|). For ours = 1234.5678 it is about
        // 1.2e-9, and near zero it becomes an absolute 1e-12. Because the comparison is negated, a
        // NaN on either side counts as a disagreement.
        if (!(std::fabs(theirs - ours) <= 1e-12 * std::fmax(1.0, std::fabs(ours)))) {
            std::fprintf(stderr, "bench: '%s' gives %.17g here and %.17g in muparser\n", text, ours, theirs);
            ok = false;
        }
    }
    return ok;
#else
    return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // The check runs before benchmark setup, so evaluators that disagree produce no timings at
    // all.
    if (!expressionsAgree()) return 1;
    // Calling nodeCount here runs the pool check once, before any benchmark, and aborts if it
    // fails.
    std::printf("timeline document: %zu bytes, %u nodes\n", timeline().size(), nodeCount());
    benchmark::Initialize(&argc, argv);
    // Arguments left over after Initialize has taken its own flags are reported, and the program
    // exits with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
