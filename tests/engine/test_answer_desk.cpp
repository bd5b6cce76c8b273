// Answers of workers reach the asker's thread only while their ticket is current: the newest
// request of its lane, in the book session it was asked in, with the asker still there.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TAnswerDesk.h"
#include "event_loop_test_util.h"

namespace {

TEST(AnswerDesk, AnAnswerIsTakenOnlyWhileItsTicketIsCurrent) {
    EnsureApplication();
    QObject owner;
    auto desk = std::make_unique<TAnswerDesk>(&owner);
    TAnswerDesk part(&owner, desk.get());  // a part of the owner, in the same book sessions
    std::vector<std::string> taken;
    const auto post = [&](const TAnswerDesk::TTicket& ticket, const std::string& name) {
        std::thread([&taken, ticket, name] { ticket.Post([&taken, name] { taken.push_back(name); }); }).join();
    };
    const auto takenNow = [&] {
        QCoreApplication::sendPostedEvents();
        return std::exchange(taken, {});
    };

    const TAnswerDesk::TTicket older = desk->Supersede(0);
    const TAnswerDesk::TTicket page = desk->Supersede(0);
    const TAnswerDesk::TTicket list = desk->Supersede(1, false);
    const TAnswerDesk::TTicket ahead = part.Ticket(0);
    for (const auto& [ticket, name] :
         {std::pair{older, "superseded"}, {page, "page"}, {list, "list"}, {ahead, "ahead"}})
        post(ticket, name);
    EXPECT_EQ(takenNow(), (std::vector<std::string>{"page", "list", "ahead"}));

    // Posted before the book closed, taken after: dropped, but for what belongs to no book.
    post(page, "page of the closed book");
    post(ahead, "ahead of the closed book");
    post(list, "list");
    desk->EndBookSession();
    EXPECT_EQ(takenNow(), (std::vector<std::string>{"list"}));

    post(list, "to an asker that has gone");
    desk.reset();
    post(list, "after it has gone");
    EXPECT_TRUE(takenNow().empty());
}

}  // namespace
