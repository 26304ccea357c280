/*
 * Forwards to the station context's write guard when it has one. Without a guard, sameStation
 * answers true and keepBeforeUpdate answers Complete, so the caller goes on writing.
 */
#include "station/WriteGate.h"

#include "platform/Prompter.h"
#include "station/StationContext.h"

namespace sd {

bool sameStation(StationContext& ctx, QString* errorText) {
    return !ctx.writes || ctx.writes->sameStation(ctx, errorText);
}

Outcome keepBeforeUpdate(StationContext& ctx, unsigned sw) {
    if (!ctx.writes)
        return Outcome::Complete;
    WriteIntent intent;
    intent.operation = QStringLiteral("firmware");
    intent.snapshotOptional = true;
    QString error;
    const Outcome outcome = ctx.writes->beforeWrite(ctx, sw, intent, &error);
    // A reason from the guard is shown here, and the outcome is returned unchanged.
    if (!error.isEmpty())
        ctx.prompter.error(error);
    return outcome;
}

}  // namespace sd
