/*
 * Drives the two station transfers a page starts, reading and programming, through the callbacks
 * of a plan, with the plan's bar and info label showing each step. runRead gets the firmware
 * version, lets each page size its progress, reads every page, converts the records in
 * conversionOrder, and then refreshes the controls in refreshOrder whether or not the read
 * completed. runProgram takes the values from the controls, converts them, programs, verifies and
 * restarts the station. Both count a run as complete only when the info label ends on the complete
 * text, and show any error text through the prompter after the label is set.
 */
#include "pages/Operations.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "pages/Page.h"
#include "platform/Prompter.h"

#include <QLabel>
#include <QProgressBar>

namespace sd {

namespace {

// Clamped so that a step past the end leaves the bar full; QProgressBar ignores a value above its
// maximum.
void stepBar(QProgressBar* bar) {
    bar->setValue(std::min(bar->value() + 1, bar->maximum()));
}

void showInfo(QLabel* info, const QString& text) {
    if (!info)
        return;
    info->setText(text);
    info->show();
}

QString infoText(const QLabel* info) {
    return info ? info->text() : QString();
}

// Runs a handler body; a conversion error ends it with the conversion's message, a silent abort quietly.
template <typename Body>
void guarded(QString& errorText, Body&& body) {
    try {
        body();
    } catch (const SilentAbort&) {
    } catch (const ConversionError& e) {
        errorText = QString::fromLocal8Bit(e.what());
    }
}

}  // namespace

bool runRead(PageContext& ctx, ReadPlan& plan) {
    BusyScope busy(ctx);
    // When either order is empty, the missing one is filled with the pages in their listed order;
    // an order already as long as the pages is kept.
    if (plan.conversionOrder.empty() || plan.refreshOrder.empty()) {
        for (int i = 0; i < static_cast<int>(plan.pages.size()); ++i) {
            if (plan.conversionOrder.size() < plan.pages.size())
                plan.conversionOrder.push_back(i);
            if (plan.refreshOrder.size() < plan.pages.size())
                plan.refreshOrder.push_back(i);
        }
    }
    showInfo(plan.info, kReading);
    // One step after the accounting, one between conversions, three at the end, and the pages' own.
    int maximum = 1 + std::max(0, static_cast<int>(plan.pages.size()) - 1) + 3;
    for (const auto& page : plan.pages)
        maximum += page.extraSteps;
    plan.bar->setRange(0, maximum);
    plan.bar->setValue(0);
    if (plan.beforeStart)
        plan.beforeStart();
    // Records left over from an earlier read are dropped before this one starts.
    for (auto& page : plan.pages)
        page.StationData.clear();

    QString errorText;
    unsigned sw = 0;
    WidgetProgress progress(plan.bar);
    guarded(errorText, [&] {
        sw = ctx.com.GetFirmwareVersions(true);
        // A version of 0 ends the read with no error text from here, so only the failed status
        // shows.
        if (sw == 0)
            return;
        // During transfers the link steps the same bar through the adapter.
        ctx.com.setComProgressBar(&progress);
        for (auto& page : plan.pages)
            page.progress(sw);
        stepBar(plan.bar);
        for (auto& page : plan.pages) {
            // The first page that fails ends the reading with its own errorText; no later page is
            // read and nothing is converted.
            if (!page.read(page, sw)) {
                errorText = page.errorText;
                return;
            }
        }
        for (std::size_t n = 0; n < plan.conversionOrder.size(); ++n) {
            PageRead& page = plan.pages[static_cast<std::size_t>(plan.conversionOrder[n])];
            page.fromStation(page, sw);
            // One step between two conversions, matching the pages.size() - 1 counted in the
            // maximum.
            if (n + 1 < plan.conversionOrder.size())
                stepBar(plan.bar);
        }
        for (int i = 0; i < 3; ++i)
            stepBar(plan.bar);
        showInfo(plan.info, kReadingComplete);
    });

    // Any early return or exception leaves the label on kReading, so the run counts as failed.
    const bool complete = infoText(plan.info) == kReadingComplete;
    if (!complete)
        showInfo(plan.info, kReadingFailed);
    if (!errorText.isEmpty())
        ctx.prompter.error(errorText);
    // Controls are refreshed even after a failure, with sw as far as it got (0 when no version was
    // read).
    for (int index : plan.refreshOrder)
        plan.pages[static_cast<std::size_t>(index)].toUI(sw);
    for (auto& page : plan.pages)
        page.StationData.clear();
    if (plan.atFinish)
        plan.atFinish(sw);
    return complete;
}

bool runProgram(PageContext& ctx, const ProgramPlan& plan) {
    BusyScope busy(ctx);
    QStringList data;
    // The maximum comes from the plan as given; nothing here sizes it.
    plan.bar->setRange(0, plan.maximum);
    plan.bar->setValue(0);
    showInfo(plan.info, kProgramming);
    QString errorText;
    WidgetProgress progress(plan.bar);
    guarded(errorText, [&] {
        const unsigned sw = ctx.com.GetFirmwareVersions(true);
        if (sw == 0)
            return;
        ctx.com.setComProgressBar(&progress);
        plan.progress(false, false, sw);
        plan.progress(true, false, sw);
        stepBar(plan.bar);
        // A false fromUI ends the run with no error text from here.
        if (!plan.fromUI(sw))
            return;
        plan.toStation(data, sw);
        if (!plan.program(data, sw)) {
            errorText = plan.programError;
            return;
        }
        showInfo(plan.info, kVerifying);
        if (!plan.verify(data, sw)) {
            // A verifyErrorOf callback, when set, takes precedence over the fixed verifyError
            // text.
            errorText = plan.verifyErrorOf ? plan.verifyErrorOf() : plan.verifyError;
            if (plan.restartAfterFailedVerify) {
                ctx.com.RestartStation();
                stepBar(plan.bar);
            }
            return;
        }
        // The station restarts only after a successful verify, or after a failed one when the plan
        // asks for it.
        ctx.com.RestartStation();
        stepBar(plan.bar);
        showInfo(plan.info, kProgrammingComplete);
    });
    const bool complete = infoText(plan.info) == kProgrammingComplete;
    if (!complete)
        showInfo(plan.info, kProgrammingFailed);
    if (!errorText.isEmpty())
        ctx.prompter.error(errorText);
    return complete;
}

}  // namespace sd
