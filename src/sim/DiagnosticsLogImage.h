// The ChargePoint's diagnostics log as the virtual station holds it in its flash: a few hundred events of
// every kind over several days, with the cellular and Wi-Fi signal changing, laid out as a station that has
// written round its area (newest records from the start, an erased run, older records to the end). The
// records are encoded from the log's byte layout here; the sim does not use the tool's decoder.
#pragma once

#include <QByteArray>

namespace sd::sim {

inline constexpr qint64 kDiagnosticsLogBytes = 65536;

// Where the firmware keeps its log, and how big one record is.
qint64 diagnosticsLogAddress(unsigned swVersion);
int diagnosticsRecordBytes(unsigned swVersion);

// The whole log area (kDiagnosticsLogBytes), the same for the same version.
QByteArray diagnosticsLogImage(unsigned swVersion);

}  // namespace sd::sim
