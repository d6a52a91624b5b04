// A watcher thread does all the printing, so the stages themselves (mostly
// inside Gmsh) never wait on the stream.
#include "progress.h"

#include <cstdio>

namespace prep {

namespace {

std::string seconds(Progress::Clock::duration d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", std::chrono::duration<double>(d).count());
    return buf;
}

}  // namespace

// The thread starts in the initialiser list and may run watch() at once. That works because
// watcher_ is the last member declared, so the mutex, the flags and the times exist before it;
// keep it last.
Progress::Progress(std::ostream& out, Clock::duration quiet, Clock::duration reminder)
    : out_(out), quiet_(quiet), reminder_(reminder), watcher_([this] { watch(); })
{}

Progress::~Progress() { finish(); }

// Only records the stage; the watcher prints it. A stage replaced before the watcher's next pass,
// or within the quiet period, is never named.
void Progress::stage(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stage_ = name;
    stage_start_ = Clock::now();
    announced_ = false;
    wake_.notify_one();
}

void Progress::note(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << "poisson-prep: " << text << std::endl;
}

void Progress::finish()
{
    {
        // The lock must be released before the join, since the watcher needs it to wake and see
        // done_. A second call, such as the destructor's after an explicit finish(), returns here.
        std::lock_guard<std::mutex> lock(mutex_);
        if (done_) return;
        done_ = true;
    }
    wake_.notify_one();
    watcher_.join();
    if (printed_) out_ << "poisson-prep: done after " << seconds(Clock::now() - start_) << std::endl;
}

void Progress::watch()
{
    // Held for the whole loop except while waiting, so stage() and note() get in only then.
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
        const Clock::time_point now = Clock::now();
        if (now - start_ >= quiet_) {
            if (!announced_) {
                out_ << "poisson-prep: " << stage_ << " (started at " << seconds(stage_start_ - start_) << ")"
                     << std::endl;
                announced_ = printed_ = true;
                last_line_ = now;
            } else if (printed_ && now - last_line_ >= reminder_) {
                out_ << "poisson-prep: still " << stage_ << ", " << seconds(now - stage_start_) << " so far"
                     << std::endl;
                last_line_ = now;
            }
        }
        // The timeout lets the quiet and reminder limits be noticed without a notification; an
        // early wake-up is harmless, as each pass checks the times afresh.
        wake_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

}  // namespace prep
