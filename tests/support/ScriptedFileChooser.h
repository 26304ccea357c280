// A FileChooser for tests: records each request and answers from a script (nothing = cancel).
#pragma once

#include "platform/FileChooser.h"

#include <deque>
#include <vector>

namespace sd::test {

// Open and save requests share one answer queue, so answers are scripted in call order.
class ScriptedFileChooser : public FileChooser {
  public:
    std::optional<QString> openFile(const Request& request) override { return answer(request); }
    std::optional<QString> saveFile(const Request& request) override { return answer(request); }

    std::vector<Request> requests;
    std::deque<std::optional<QString>> answers;

  private:
    // Each call records its request first, then uses up one scripted entry; an empty queue or a
    // nullopt entry both answer as a cancel.
    std::optional<QString> answer(const Request& request) {
        requests.push_back(request);
        if (answers.empty())
            return std::nullopt;
        const bool chosen = answers.front().has_value();
        // The path is copied out before pop_front destroys the front entry.
        const QString path = chosen ? *answers.front() : QString();
        answers.pop_front();
        return chosen ? std::optional<QString>(path) : std::nullopt;
    }
};

}  // namespace sd::test
