// stationdesk-cli: the headless front end over the same core as the desktop application.
// Exit status: 0 success, 1 the operation failed, 2 usage or file error (nothing sent), 3 no adaptor, no
// station or the adaptor in use by another process, 4 written (and verified) but the restart not confirmed,
// 130 interrupted.
#pragma once

#include <QStringList>

#include <cstdio>

namespace sd::cli {

enum ExitStatus { kOk = 0, kFailed = 1, kUsage = 2, kNoStation = 3, kUnconfirmed = 4 };
// Interrupted (SIGINT, SIGTERM, SIGHUP): stopped at a safe point, what the station holds said.
constexpr int kInterrupted = 130;

// Runs one command line (without the program name); text goes to out, messages and progress to err.
int run(const QStringList& args, std::FILE* out, std::FILE* err);

}  // namespace sd::cli
