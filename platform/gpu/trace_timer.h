/*
 * Measures a piece of work in wall-clock time and in CPU time of the calling thread, and reports
 * it to the trace sink. The constructor reads the sink once; with none set it takes no clock
 * readings and emit returns at once. emit turns null names into empty strings before filling the
 * TraceEvent.
 */
#pragma once
// Timing for the trace sink (platform/gpu/gpu_trace.h). Internal to the graphics layer.

#include <time.h>

#include <chrono>

#include "platform/gpu/gpu_trace.h"

namespace lv::gpu {

TraceSink traceSink();

// Starts timing when a sink is set; emit() reports the time since.
class TraceTimer {
public:
    TraceTimer() : sink_(traceSink()) {
        if (sink_) {
            wall_ = std::chrono::steady_clock::now();
            cpu_ = threadCpuMs();
        }
    }
    bool on() const { return sink_ != nullptr; }
    double wallMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_).count();
    }
    double cpuMs() const { return threadCpuMs() - cpu_; }
    void emit(TraceKind kind, const char* source, const char* entry, const char* pixelSource = "",
              const char* pixelEntry = "", bool reused = false) const {
        if (!sink_) return;
        const TraceEvent e{kind, source ? source : "", entry ? entry : "", pixelSource ? pixelSource : "",
                           pixelEntry ? pixelEntry : "", wallMs(), threadCpuMs() - cpu_, reused};
        sink_(e);
    }

private:
    // CPU time of the calling thread only, so cpuMs and emit give a meaningful figure only on the
    // thread that built the timer.
    static double threadCpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
    }
    TraceSink sink_;
    std::chrono::steady_clock::time_point wall_{};
    double cpu_ = 0.0;
};

}  // namespace lv::gpu
