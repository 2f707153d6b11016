// Tests reach MemoryFiles (platform/memory_files.h) through this header as
// well; it adds nothing of its own.
#ifndef NURUKA_TESTING_MEMORY_FILES_H_
#define NURUKA_TESTING_MEMORY_FILES_H_

#include "platform/memory_files.h"

#endif  // NURUKA_TESTING_MEMORY_FILES_H_
