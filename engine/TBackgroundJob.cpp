/*
 * Start and Stop both supersede lane 0, which is not bound to a book, so an earlier work's answer
 * is dropped. Out is cleared only when the current answer runs or on Stop.
 */
#include "TBackgroundJob.h"

TBackgroundJob::TBackgroundJob(QObject* receiver) : Desk(receiver) {}

TBackgroundJob::~TBackgroundJob() { Token.Trip(); }

void TBackgroundJob::Start(TTransformationPool& pool, TWork work, std::string name) {
    Stop();
    // This replaces the token Stop just tripped, so the new work does not begin stopped.
    Token = TStopToken();
    Out = true;
    const TAnswerDesk::TTicket ticket = Desk.Supersede(0, false);
    pool.Submit(
        TTransformationPool::TPriority::Background,
        [this, ticket, work = std::move(work)](const TStopToken& stop) {
            std::function<void()> answer = work(stop);
            ticket.Post([this, answer = std::move(answer)] {
                Out = false;
                if (answer) answer();
            });
        },
        Token, std::move(name));
}

void TBackgroundJob::Stop() {
    Desk.Supersede(0, false);
    Token.Trip();
    Out = false;
}
