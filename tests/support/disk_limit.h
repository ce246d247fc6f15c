// Running a piece of the program against a disk that fills up: a child
// process with a file size limit, so that writes past it fail as on a full
// disk, and its halt and standard output are reported back to the test.
#pragma once

#include <cstddef>
#include <functional>

#include "support/halt_capture.h"

// Forks; the child runs the program's start-up (so a write past the limit
// fails rather than raising SIGXFSZ), limits the size of the files it writes to
// limitBytes and runs body with the halt replaced, as RunUntilHalt does. The
// child's exit code (empty when body returned) and standard output come back.
// Run no test assertions inside body: they would fail in the child only.
HaltOutcome RunWithFileSizeLimit(std::size_t limitBytes, const std::function<void()>& body);
