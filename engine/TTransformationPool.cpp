#include "TTransformationPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "CaughtErrorText.h"
#include "Log.h"

TTransformationPool::TTransformationPool(unsigned workers) {
    const unsigned count = workers != 0 ? workers : std::max(2u, std::thread::hardware_concurrency()) + 1;
    for (unsigned i = 0; i < count; ++i)
        Threads.emplace_back([this] { WorkerLoop(); });
}

TTransformationPool::~TTransformationPool() { Shutdown(); }

void TTransformationPool::Shutdown() {
    if (Threads.empty()) return;
    {
        std::unique_lock lock(Mutex);
        Quit = true;
        for (auto& queue : Queues)
            queue.clear();
        for (const TTask& task : Running)
            task.Stop.Trip();
        Wake.notify_all();
        if (!JobEnded.wait_for(lock, std::chrono::milliseconds(StoppedJobLimitMs), [this] { return Running.empty(); })) {
            std::string names;
            for (const TTask& task : Running)
                names += (names.empty() ? "" : ", ") + (task.Name.empty() ? std::string("без имени") : task.Name);
            lock.unlock();
            WriteLog("Работа не остановилась за " + std::to_string(StoppedJobLimitMs) + " мс (" + names +
                         "): программа завершается.",
                     TLogLevel::Error);
            try {
                CloseLog();
            } catch (...) {
                std::fputs("tomeria: the log could not be closed\n", stderr);
            }
            std::fflush(nullptr);
            std::_Exit(EXIT_FAILURE);
        }
    }
    for (std::thread& thread : Threads)
        thread.join();
    Threads.clear();
}

TStopToken TTransformationPool::Submit(TPriority priority, TJob job, TStopToken stop, std::string name) {
    {
        const std::lock_guard lock(Mutex);
        if (Quit) {
            stop.Trip();  // the pool is ending: the job never runs
            return stop;
        }
        Queues[static_cast<int>(priority)].push_back(
            {std::move(job), stop, std::move(name), priority == TPriority::Background});
    }
    Wake.notify_all();
    return stop;
}

void TTransformationPool::StopAll() {
    const std::lock_guard lock(Mutex);
    for (auto& queue : Queues)
        for (const TTask& task : queue)
            task.Stop.Trip();
    for (const TTask& task : Running)
        task.Stop.Trip();
}

// The first queued job of the highest priority; a background job only while another worker
// stays free for the reader. A job whose token was tripped still runs: it sees the trip at
// once and answers that it was stopped. Called under the lock.
bool TTransformationPool::TakeNext(TTask& task) {
    for (auto& queue : Queues) {
        if (queue.empty()) continue;
        if (queue.front().Background && Threads.size() > 1 && RunningBackground + 1 >= Threads.size()) return false;
        task = std::move(queue.front());
        queue.pop_front();
        return true;
    }
    return false;
}

void TTransformationPool::WorkerLoop() {
    std::unique_lock lock(Mutex);
    for (;;) {
        TTask task;
        Wake.wait(lock, [&] { return Quit || TakeNext(task); });
        if (Quit) return;
        Running.push_back({nullptr, task.Stop, task.Name, task.Background});
        if (task.Background) ++RunningBackground;
        lock.unlock();
        try {
            task.Job(task.Stop);
        } catch (...) {
            WriteLog("Работа прервана (" + task.Name + "): " + CaughtErrorText(), TLogLevel::Error);
        }
        task.Job = nullptr;  // what it holds goes before the pool hears of its end
        lock.lock();
        const auto found = std::find_if(Running.begin(), Running.end(),
                                        [&](const TTask& running) { return running.Stop.SameAs(task.Stop); });
        if (found != Running.end()) Running.erase(found);
        if (task.Background) {
            --RunningBackground;
            Wake.notify_all();  // a background job may wait for this worker
        }
        JobEnded.notify_all();
    }
}

void TTransformationPool::RunShared(std::size_t count, const std::function<void(std::size_t, const TStopToken&)>& work,
                                    const TStopToken& stop, TPriority priority, unsigned helpers,
                                    const std::string& name) {
    // What the caller and its helpers share; a helper that starts late finds nothing left.
    struct TShared {
        std::atomic<std::size_t> Next{0};
        std::mutex Mutex;
        std::condition_variable Ended;
        unsigned Busy = 0;  // helpers working on an item
        std::size_t Count = 0;
        const std::function<void(std::size_t, const TStopToken&)>* Work = nullptr;
        TStopToken Stop;
    };
    auto shared = std::make_shared<TShared>();
    shared->Count = count;
    shared->Work = &work;
    shared->Stop = stop;
    const auto drain = [](TShared& s) {
        for (std::size_t i; !s.Stop.Tripped() && (i = s.Next++) < s.Count;)
            (*s.Work)(i, s.Stop);
    };
    for (unsigned h = 0; h + 1 < std::min<std::size_t>(count, helpers + 1); ++h)
        Submit(
            priority,
            [shared, drain](const TStopToken&) {
                {
                    const std::lock_guard lock(shared->Mutex);
                    if (shared->Next >= shared->Count || shared->Stop.Tripped()) return;
                    ++shared->Busy;
                }
                drain(*shared);
                const std::lock_guard lock(shared->Mutex);
                --shared->Busy;
                shared->Ended.notify_all();
            },
            {}, name);
    drain(*shared);
    // Items are taken only while the caller's drain may still take them, so once the caller has
    // seen the end no helper begins one; those under way are waited for.
    std::unique_lock lock(shared->Mutex);
    shared->Next = count;  // a helper that has not started finds nothing (work goes with this frame)
    shared->Ended.wait(lock, [&] { return shared->Busy == 0; });
}
