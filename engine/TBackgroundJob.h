#pragma once
// One piece of background work of an object (reading a file, making a plan) on the pool, its
// answer brought to the object's thread. The owner never waits: stopping trips the work's token
// and drops its answer, and the job goes with its owner the same way.
#include <QObject>
#include <functional>
#include <string>

#include "TAnswerDesk.h"
#include "TStopToken.h"
#include "TTransformationPool.h"

class TBackgroundJob {
public:
    // The work runs on the pool and gives back what to do on the receiver's thread with its
    // result (nothing: no answer).
    using TWork = std::function<std::function<void()>(const TStopToken& stop)>;

    explicit TBackgroundJob(QObject* receiver);
    ~TBackgroundJob();
    TBackgroundJob(const TBackgroundJob&) = delete;
    TBackgroundJob& operator=(const TBackgroundJob&) = delete;

    // Starts work on pool's background lane; a job under way is stopped first.
    void Start(TTransformationPool& pool, TWork work, std::string name);
    void Stop();
    // Whether work was started and its answer has not come yet.
    bool Running() const { return Out; }

private:
    TAnswerDesk Desk;
    TStopToken Token;
    bool Out = false;
};
