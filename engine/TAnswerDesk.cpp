/*
 * Tickets hold a shared pointer to the desk's state, so a ticket can still be checked after its
 * desk is gone. The destructor clears Owner under the mutex, and Post queues only while holding
 * that same mutex, so nothing is queued to an owner that has gone. When a queued answer runs,
 * Current compares the ticket's session and lane serial with the desk's state at that moment.
 */
#include "TAnswerDesk.h"

// The book sessions, shared by the desks of one owner; read and changed on its thread.
struct TAnswerDesk::TSessions {
    // Sessions start at 1 so that a ticket's session 0 can mean it is bound to no book.
    unsigned Now = 1;
};

struct TAnswerDesk::TState {
    std::mutex Mutex;  // guards Owner against a post while the desk goes
    QObject* Owner = nullptr;
    std::shared_ptr<TSessions> Sessions;
    std::map<int, unsigned> Serials;  // the current serial of each lane; the owner's thread only
};

TAnswerDesk::TAnswerDesk(QObject* owner, const TAnswerDesk* bookDesk) : State(std::make_shared<TState>()) {
    State->Owner = owner;
    State->Sessions = bookDesk != nullptr ? bookDesk->State->Sessions : std::make_shared<TSessions>();
}

TAnswerDesk::~TAnswerDesk() {
    const std::lock_guard lock(State->Mutex);
    State->Owner = nullptr;
}

TAnswerDesk::TTicket TAnswerDesk::Supersede(int lane, bool bookBound) {
    ++State->Serials[lane];
    return Ticket(lane, bookBound);
}

TAnswerDesk::TTicket TAnswerDesk::Ticket(int lane, bool bookBound) const {
    TTicket ticket;
    ticket.State = State;
    ticket.Session = bookBound ? State->Sessions->Now : 0;
    ticket.Lane = lane;
    // A lane seen for the first time gets serial 0 here; a first Supersede on it makes it 1.
    ticket.Serial = State->Serials[lane];
    return ticket;
}

void TAnswerDesk::EndBookSession() { ++State->Sessions->Now; }

unsigned TAnswerDesk::BookSession() const { return State->Sessions->Now; }

bool TAnswerDesk::TTicket::Current() const {
    if (!State) return false;
    {
        const std::lock_guard lock(State->Mutex);
        if (State->Owner == nullptr) return false;
    }
    // find leaves Serials unchanged, and a lane never used reads as serial 0.
    const auto serial = State->Serials.find(Lane);
    return (Session == 0 || Session == State->Sessions->Now) &&
           (serial == State->Serials.end() ? 0 : serial->second) == Serial;
}

void TAnswerDesk::TTicket::Post(std::function<void()> answer) const {
    if (!State) return;
    const std::lock_guard lock(State->Mutex);
    if (State->Owner == nullptr) return;
    QMetaObject::invokeMethod(
        State->Owner,
        [ticket = *this, answer = std::move(answer)] {
            // The ticket is checked again on the owner's thread, since a Supersede or the end of a
            // session may come between the post and this run.
            if (ticket.Current()) answer();
        },
        Qt::QueuedConnection);
}
