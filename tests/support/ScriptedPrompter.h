// A Prompter for tests: records every message and answers questions from a script.
#pragma once

#include "platform/Prompter.h"
#include "support/QtPrinters.h"

#include <QStringList>

#include <deque>

namespace sd::test {

class ScriptedPrompter : public Prompter {
  public:
    struct Shown {
        Kind kind;
        QString text;
    };
    void message(Kind kind, const QString& text) override { shown.push_back({kind, text}); }
    bool confirm(const QString& text) override {
        questions << text;
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& s : shown)
            out << s.text;
        return out;
    }
    std::vector<Shown> shown;
    QStringList questions;
    std::deque<bool> answers;
};

}  // namespace sd::test
