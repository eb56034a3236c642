/*
 * Tells whether a stdio stream is a terminal; null gives false.
 */
#include "platform/posix/PosixTerminal.h"

#include <unistd.h>

namespace virelle {

bool IsTerminal(std::FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

}  // namespace virelle
