// How the tool asks and tells the user. The GUI shows modal boxes, the CLI prints to stderr and answers
// questions from --yes, tests script the answers and record the texts.
#pragma once

#include <QString>

namespace sd {

class Prompter {
  public:
    enum class Kind { Error, Warning, Information };
    // The answer a question gives when the user only presses Enter. A question that destroys what the
    // station holds defaults to No.
    enum class Default { Yes, No };
    virtual ~Prompter() = default;
    // A modal message with one OK button.
    virtual void message(Kind kind, const QString& text) = 0;
    // A Yes/No question; only Yes goes on.
    virtual bool confirm(const QString& text, Default byDefault) = 0;
    bool confirm(const QString& text) { return confirm(text, Default::Yes); }
    // A question whose way on throws the user's edits away: Discard or Cancel, Cancel the default. Where
    // there are no such buttons it is a Yes/No question with No the default.
    virtual bool confirmDiscard(const QString& text) { return confirm(text, Default::No); }
    // A Yes/No question about a risk the user takes with the value (a current below 12.5 A, a relay limit
    // lowered): the desktop shows it with the warning icon in place of the question mark.
    virtual bool confirmRisk(const QString& text) { return confirm(text, Default::Yes); }

    void error(const QString& text) { message(Kind::Error, text); }
    void warning(const QString& text) { message(Kind::Warning, text); }
    void information(const QString& text) { message(Kind::Information, text); }
};

}  // namespace sd
