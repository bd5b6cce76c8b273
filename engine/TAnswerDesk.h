#pragma once
// The one way the answers of workers reach the thread of the object that asked for them. Each
// request gets a ticket: the book session it belongs to (when it belongs to the open book) and
// its place in a lane, where a newer request supersedes the older ones. An answer is posted
// with its ticket and runs on the owner's thread only if the ticket is still current there:
// an answer for a closed book, for a superseded request or for an owner that has gone is
// dropped.
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class TAnswerDesk {
    struct TState;
    struct TSessions;

public:
    class TTicket {
    public:
        TTicket() = default;
        // Whether the answer of this ticket would still be taken (the owner's thread only).
        bool Current() const;
        // Hands answer to the owner's thread, from any thread; it runs there if the ticket is
        // still current then, else it is dropped.
        void Post(std::function<void()> answer) const;

    private:
        friend class TAnswerDesk;
        std::shared_ptr<TState> State;
        unsigned Session = 0;  // 0: bound to no book session
        int Lane = 0;
        unsigned Serial = 0;
    };

    // Answers run on owner's thread. A desk made for a part of an owner shares the book
    // sessions of bookDesk: the end of a session voids the tickets of both.
    explicit TAnswerDesk(QObject* owner, const TAnswerDesk* bookDesk = nullptr);
    // Every ticket is void from now on; an answer posted later goes nowhere.
    ~TAnswerDesk();
    TAnswerDesk(const TAnswerDesk&) = delete;
    TAnswerDesk& operator=(const TAnswerDesk&) = delete;

    // A ticket of lane that voids the tickets given before on that lane.
    TTicket Supersede(int lane, bool bookBound = true);
    // The ticket of lane as it stands (several requests may share it).
    TTicket Ticket(int lane, bool bookBound = true) const;
    // Voids every ticket bound to the book session: the book closed, or another one opens.
    void EndBookSession();
    // The book session now.
    unsigned BookSession() const;

private:
    std::shared_ptr<TState> State;
};
