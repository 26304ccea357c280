// What a flow of the station's model gives back: an outcome as a value, named problems for refused values,
// and the status and progress it reports on the way through an observer. A front end paints these; it never
// learns what happened from its own widgets. No widgets here.
#pragma once

#include "link/Progress.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace sd {

inline const QString kReading = QStringLiteral("Reading...");
inline const QString kReadingComplete = QStringLiteral("Reading complete!");
inline const QString kReadingFailed = QStringLiteral("Reading failed!");
inline const QString kProgramming = QStringLiteral("Programming...");
inline const QString kVerifying = QStringLiteral("Verify...");
inline const QString kProgrammingComplete = QStringLiteral("Programming complete!");
inline const QString kProgrammingFailed = QStringLiteral("Programming failed!");
inline const QString kProgrammingUnconfirmed = QStringLiteral(
    "Programming complete, but the ChargeStation did not confirm its restart. Restart it to apply "
    "the changes.");
inline const QString kClearingUnconfirmed = QStringLiteral(
    "Clearing complete, but the ChargeStation did not confirm its restart. Restart it to apply "
    "the changes.");

enum class Outcome {
    Complete,   // done as asked
    Declined,   // a question was answered No; nothing was changed
    NoStation,  // the station did not answer the flow's first question (its firmware version)
    Failed,     // the reason has been told through the prompter
    // Written (and verified where the flow verifies), but the ChargePoint did not confirm the restart that
    // puts the values in use: done, with a warning. The station holds what was written.
    Unconfirmed
};

// Whether the station now holds what the flow was to write.
inline bool written(Outcome outcome) {
    return outcome == Outcome::Complete || outcome == Outcome::Unconfirmed;
}

// A value a rule refuses: which key, the value as given, and why.
struct Problem {
    QString key;
    QString value;
    QString why;
};
using Problems = std::vector<Problem>;

// "key: value (why)" lines, one per problem, for a message or stderr.
QStringList describe(const Problems& problems);

// Status and progress of a running flow. The progress part is the bar the station link steps.
class FlowObserver : public ProgressBar {
  public:
    // The flow's status text changed ("Reading...", "Programming complete!").
    virtual void status(const QString& text) = 0;
};

// An observer that keeps what it was told: the command line prints it, tests assert on it.
class RecordingObserver : public FlowObserver {
  public:
    int maximum() const override { return max_; }
    void setMaximum(int value) override { max_ = value; }
    int position() const override { return pos_; }
    void setPosition(int value) override { pos_ = value; }
    void status(const QString& text) override { statuses_ << text; }

    const QStringList& statuses() const { return statuses_; }
    QString lastStatus() const { return statuses_.isEmpty() ? QString() : statuses_.last(); }

  private:
    int max_ = 0;
    int pos_ = 0;
    QStringList statuses_;
};

}  // namespace sd
