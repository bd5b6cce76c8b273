#pragma once
// The worker threads of the program's background work: the reader's requests first, work
// ahead of the reader after them, background work last; in order of submission within a
// priority. Background work never takes the last free worker, so a request of the reader's
// waits for no background job. Each job gets a stop token, which its submitter keeps, and a
// name that says what it is when it fails to stop.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TStopToken.h"

class TTransformationPool {
public:
    enum class TPriority { Reader = 0, Ahead = 1, Background = 2 };
    using TJob = std::function<void(const TStopToken&)>;

    // workers: 0 for one more than the cores (at least three): background work gets them all
    // but one, which stays the reader's.
    explicit TTransformationPool(unsigned workers = 0);
    // Trips every job's token, drops the jobs not started and waits for the running ones; a
    // job that does not look at its token within StoppedJobLimitMs ends the program at once
    // rather than hang its end, with a line in the log naming it.
    ~TTransformationPool();
    // What the destructor does, earlier: for owners whose jobs call back into them.
    void Shutdown();
    TTransformationPool(const TTransformationPool&) = delete;
    TTransformationPool& operator=(const TTransformationPool&) = delete;

    // Queues job; the token returned (stop, or a new one) stops it, also before it starts (it
    // then ends at once). name says what the job does, for the log.
    TStopToken Submit(TPriority priority, TJob job, TStopToken stop = {}, std::string name = {});
    // Trips the tokens of every job queued or running.
    void StopAll();
    unsigned Workers() const { return static_cast<unsigned>(Threads.size()); }

    // Runs work(i, stop) for every i below count, spread over the pool: the calling thread
    // works too, and up to helpers jobs of priority join it as workers free up. Returns once
    // every item begun has ended; items not begun when stop is tripped are skipped. Safe from
    // a job of this pool: it never waits for a job that has not started.
    void RunShared(std::size_t count, const std::function<void(std::size_t, const TStopToken&)>& work,
                   const TStopToken& stop, TPriority priority, unsigned helpers, const std::string& name);

    int StoppedJobLimitMs = 3000;

private:
    struct TTask {
        TJob Job;
        TStopToken Stop;
        std::string Name;
        bool Background = false;
    };
    void WorkerLoop();
    bool TakeNext(TTask& task);

    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable JobEnded;
    std::deque<TTask> Queues[3];  // by priority
    std::vector<TTask> Running;   // their jobs moved out
    unsigned RunningBackground = 0;
    bool Quit = false;
    std::vector<std::thread> Threads;
};
