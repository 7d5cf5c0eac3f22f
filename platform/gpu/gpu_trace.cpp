/*
 * Keeps one process-wide trace sink in an atomic, so threads may set and read it concurrently.
 */
#include "platform/gpu/gpu_trace.h"

#include <atomic>

#include "platform/gpu/trace_timer.h"

namespace lv::gpu {

namespace {
std::atomic<TraceSink> g_sink{nullptr};
}  // namespace

void setTraceSink(TraceSink sink) { g_sink.store(sink); }

TraceSink traceSink() { return g_sink.load(std::memory_order_relaxed); }

}  // namespace lv::gpu
