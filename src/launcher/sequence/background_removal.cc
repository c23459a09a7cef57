/*
 * Starts the deletion while the thread member is initialised and blocks destruction until it
 * returns.
 */
#include "background_removal.h"

#include <cstdio>
#include <utility>

namespace launcher {

BackgroundRemoval::BackgroundRemoval(std::string path)
    : thread_([path = std::move(path)] { std::remove(path.c_str()); }) {}

BackgroundRemoval::~BackgroundRemoval() {
  thread_.join();
}

}  // namespace launcher
