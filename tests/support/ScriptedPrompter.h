// A Prompter for tests: records every message and answers questions from a script.
#pragma once

#include "platform/Prompter.h"
#include "support/QtPrinters.h"

#include <QStringList>

#include <deque>
#include <vector>

namespace sd::test {

class ScriptedPrompter : public Prompter {
  public:
    struct Shown {
        Kind kind;
        QString text;
    };
    void message(Kind kind, const QString& text) override { shown.push_back({kind, text}); }
    using Prompter::confirm;
    bool confirm(const QString& text, Default byDefault) override {
        questions << text;
        defaults.push_back(byDefault);
        if (answers.empty())
            return answerUnscripted;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    bool confirmRisk(const QString& text) override {
        risks << text;
        return confirm(text, Default::Yes);
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& s : shown)
            out << s.text;
        return out;
    }
    std::vector<Shown> shown;
    QStringList questions;
    std::vector<Default> defaults;  // of each question, in order
    QStringList risks;              // the questions asked with the warning icon, also in `questions`
    std::deque<bool> answers;
    bool answerUnscripted = false;  // the answer once `answers` is used up
};

}  // namespace sd::test
