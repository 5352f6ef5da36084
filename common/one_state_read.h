#pragma once
// A view made from several reads of one file (a run's events, baselines
// and peaks; the pages of a report) shows one state the file held, never
// parts of two: another program may commit between any two reads.
#include <functional>

namespace kelt {

// Runs read, which makes the view from its reads of the file at path and
// takes no claim, until no change landed in the file between the view's
// first read and its last (the store's state of the file taken before and
// after). A view made across a change is dropped (drop, when read gave
// one) and made again. Gives what the last read gave; false also when the
// file kept changing over every try. A file whose state the store cannot
// tell (no sectioned file) is read once.
bool ReadInOneState(const char* path, const std::function<bool()>& read, const std::function<void()>& drop);

}  // namespace kelt
