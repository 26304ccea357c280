// Whether a stream is an interactive terminal (progress bars and questions only go to one).
#pragma once

#include <cstdio>

namespace sd {

bool isTerminal(std::FILE* stream);

}  // namespace sd
