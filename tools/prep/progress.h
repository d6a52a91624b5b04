// Progress of a long run on a stream (standard error): a run that ends
// within the quiet period prints nothing, a longer one names each stage as
// it starts and, while one stage lasts, how long it has been going.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace prep {

class Progress {
public:
    using Clock = std::chrono::steady_clock;

    // `quiet`: nothing is printed before this much time has passed;
    // `reminder`: a stage still running is mentioned again after this long.
    // With both at 2 s no stretch without a line lasts longer than about
    // 2 s, even while one Gmsh call meshes a volume for many seconds.
    explicit Progress(std::ostream& out, Clock::duration quiet = std::chrono::seconds(2),
                      Clock::duration reminder = std::chrono::seconds(2));
    ~Progress();  // finish()
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A new stage begins, e.g. "meshing 2D".
    void stage(const std::string& name);

    // A line of its own at once, "poisson-prep: " and `text`.
    void note(const std::string& text);

    // Stops the watcher; prints the total time when anything was printed.
    void finish();

private:
    void watch();

    std::ostream& out_;
    const Clock::duration quiet_, reminder_;
    const Clock::time_point start_ = Clock::now();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string stage_;
    Clock::time_point stage_start_ = start_;
    Clock::time_point last_line_ = start_;
    bool announced_ = true;  // no stage yet: nothing to announce
    bool printed_ = false;
    bool done_ = false;
    std::thread watcher_;
};

}  // namespace prep
