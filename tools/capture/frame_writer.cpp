/*
 * Runs the store callback for each frame on one worker thread fed by a bounded queue. push()
 * blocks while capacity_ frames wait, and run() takes them in order and numbers them by stored_.
 * Each stored buffer goes to spares_, which spare() hands back for reuse. One mutex guards all
 * state and one condition variable wakes both sides. A failed store clears the queue and makes
 * push() return false, and finish() sets closing_ and joins the thread.
 */
#include "tools/capture/frame_writer.h"

#include <utility>

FrameWriter::FrameWriter(Store store, int waiting)
    : store_(std::move(store)), capacity_(waiting > 0 ? static_cast<std::size_t>(waiting) : 1) {
    // The thread starts last, after every member it reads has been initialised.
    thread_ = std::thread([this] { run(); });
}

FrameWriter::~FrameWriter() { finish(); }

OffscreenImage FrameWriter::spare() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spares_.empty()) return {};
    OffscreenImage image = std::move(spares_.back());
    spares_.pop_back();
    return image;
}

bool FrameWriter::push(OffscreenImage image) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || queue_.size() < capacity_; });
    if (failed_) return false;
    queue_.push_back(std::move(image));
    changed_.notify_all();
    return true;
}

void FrameWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;  // closing, and everything is stored
        OffscreenImage image = std::move(queue_.front());
        queue_.pop_front();
        const std::int64_t index = stored_;
        // The lock is released during the store so push() and spare() are not held up by encoding;
        // the index was read while still locked.
        lock.unlock();
        std::string why;
        const bool ok = store_(index, image, &why);
        lock.lock();
        if (ok) {
            ++stored_;
            spares_.push_back(std::move(image));
        } else {
            failed_ = true;
            error_ = why;
            queue_.clear();
        }
        changed_.notify_all();
        if (failed_) return;
    }
}

std::int64_t FrameWriter::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return stored_;
}

bool FrameWriter::failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

std::string FrameWriter::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}
