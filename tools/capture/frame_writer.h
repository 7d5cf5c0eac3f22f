#pragma once
// Where captured frames go, on a thread of its own: the render loop hands a frame over and goes
// on drawing the next while this one is encoded (ffmpeg) or compressed (PNG). A few frames may
// wait in between; when they are all taken, handing one over waits for room.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/offscreen.h"

class FrameWriter {
public:
    // Stores frame `index` (0, 1, 2, ... in order); false with the reason in *error.
    using Store = std::function<bool(std::int64_t index, const OffscreenImage& image, std::string* error)>;

    // `waiting`: how many frames may wait for the store at most.
    FrameWriter(Store store, int waiting);
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;
    ~FrameWriter();  // finish()

    // An image buffer to read the next frame into (one of the stored frames' buffers, reused).
    OffscreenImage spare();
    // Hands the next frame over. False once storing has failed (the reason from error()); the
    // frames handed over after the failure are dropped.
    bool push(OffscreenImage image);
    // Waits until every frame handed over is stored (or storing failed) and ends the thread.
    // Returns how many frames were stored.
    std::int64_t finish();
    bool failed() const;
    std::string error() const;

private:
    void run();

    Store store_;
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<OffscreenImage> queue_;
    std::vector<OffscreenImage> spares_;
    std::int64_t stored_ = 0;
    bool closing_ = false;
    bool failed_ = false;
    std::string error_;
    std::thread thread_;
};
