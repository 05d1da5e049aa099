/*
 * Sends every message box shown while an Answers lives through a scoped answerer that first
 * appends the request to asked, then replies with a fixed result or with the rule's choice.
 */
#include "Answers.h"

#include <utility>

namespace testsupport {

Answers::Answers(platform::MsgResult answer) : Answers(Rule([answer](const platform::MsgRequest&) { return answer; }))
{
}

Answers::Answers(Rule rule)
    : m_scope([this, rule = std::move(rule)](const platform::MsgRequest& r) {
          asked << r;
          return rule(r);
      })
{
}

}  // namespace testsupport
