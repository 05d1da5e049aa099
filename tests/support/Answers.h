#pragma once

#include "core/MessageService.h"

#include <QList>

namespace testsupport {

// Answers the message boxes shown through the message service while it
// lives, and keeps every request in the order shown; the previous answerer
// comes back afterwards.
class Answers {
public:
    using Rule = platform::MessageService::Answerer;

    // The same answer to every box.
    explicit Answers(platform::MsgResult answer);
    // An answer chosen per box (a rule may also act, as a user would meanwhile).
    explicit Answers(Rule rule);
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;

    QList<platform::MsgRequest> asked;

private:
    platform::ScopedAnswerer m_scope;
};

}  // namespace testsupport
