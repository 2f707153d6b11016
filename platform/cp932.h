// Guards the one build step that every text of nuruka depends on.
//
// Sources are UTF-8; nuruka's texts must be code page 932 (Shift-JIS) bytes
// in the binary, because that is what the console, the play log, the
// scrambled log and memory files hold.  The build compiles copies of the
// sources whose literals spell their texts as escaped CP932 bytes
// (cmake/cp932_texts.cmake), whatever the compiler.  A unit compiled from the
// sources themselves would silently print UTF-8, so it must not compile: "Ⅰ"
// is one two-byte character in CP932 (0x87 0x54) and three bytes in UTF-8.
#ifndef NURUKA_PLATFORM_CP932_H_
#define NURUKA_PLATFORM_CP932_H_

static_assert(sizeof("Ⅰ") == 3,
              "texts must be CP932: build the target from the converted "
              "copies of its sources (nuruka_cp932_texts in "
              "cmake/cp932_texts.cmake)");

#endif  // NURUKA_PLATFORM_CP932_H_
