#pragma once
// Where lumivane-live is in the show, and the music following it: play and pause, seeks, jumps to
// scene starts, and a loop range. The music is the clock while playing; paused, the playhead is
// an exact millisecond and the music stands on the frame of that millisecond.
//
// Times are whole milliseconds of the show, 0 .. showMs. A millisecond T is the music frame
// ceil(T x rate / 1000), the first frame heard at T or later, so the time read back from that
// frame (floor(frame x 1000 / rate)) is T again.

#include <cstdint>
#include <vector>

// The music as the transport drives it (tools/live/live_music.h over the audio layer; tests give
// their own). Frames are sample frames of the music.
class MusicControl {
public:
    virtual ~MusicControl() = default;
    virtual int rate() const = 0;
    virtual std::int64_t position() = 0;  // the frame being heard
    virtual bool playing() = 0;
    virtual void play() = 0;              // on from the position
    virtual void pause() = 0;
    virtual void seek(std::int64_t frame) = 0;
    // Playback reaching `to` goes on from `from`, sample-exact; to < 0 ends the loop.
    virtual void loop(std::int64_t from, std::int64_t to) = 0;
};

class Transport {
public:
    // A loop range being marked: either end may be unset (then the start is 0, the end the show's
    // end); it loops once either end is set.
    struct Loop {
        bool haveFrom = false, haveTo = false;
        std::uint32_t fromMs = 0, toMs = 0;
        bool active() const { return haveFrom || haveTo; }
    };

    Transport(MusicControl& music, std::uint32_t showMs);

    // The scene starts of the timeline (any order, repeats allowed), for Page Up and Page Down.
    void setSceneStarts(std::vector<std::uint32_t> starts);

    // Starts at `atMs` (playing unless `paused`), with the loop given when fromMs < toMs.
    void start(std::uint32_t atMs, bool paused, std::uint32_t loopFromMs = 0, std::uint32_t loopToMs = 0);

    // The time of the frame to draw now. Playing, the music's time; at the show's end playback
    // pauses there (a loop takes it back before).
    std::uint32_t now();
    bool paused() const { return paused_; }
    std::uint32_t showMs() const { return showMs_; }

    void togglePause();
    void seekTo(std::uint32_t ms);  // clamped to the show
    void seekBy(std::int64_t deltaMs);
    void previousScene();           // the latest scene start before now (while playing, before now - 0.5 s)
    void nextScene();               // the first scene start after now
    void markLoopStart();           // [ : the loop starts here (an end at or before here is dropped)
    void markLoopEnd();             // ] : the loop ends here (a start at or after here is dropped)
    void clearLoop();               // Backspace
    const Loop& loop() const { return loop_; }
    std::uint32_t loopFromMs() const { return loop_.haveFrom ? loop_.fromMs : 0; }
    std::uint32_t loopToMs() const { return loop_.haveTo ? loop_.toMs : showMs_; }

    // True once after every seek: the frame to draw next is not where playback went on to.
    bool takeJump();

    // The music frame of a millisecond, and the millisecond of a frame (see the top).
    std::int64_t frameOf(std::uint32_t ms) const;
    std::uint32_t msOf(std::int64_t frame) const;

private:
    void applyLoop();

    MusicControl& music_;
    std::uint32_t showMs_;
    std::vector<std::uint32_t> starts_;
    bool paused_ = true;
    std::uint32_t pausedMs_ = 0;
    Loop loop_;
    bool jumped_ = false;
};
