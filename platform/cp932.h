// Guards the one build setting that every text of nuruka depends on.
//
// Sources are UTF-8; nuruka's texts must be code page 932 (Shift-JIS) bytes
// in the binary, because that is what the console, the play log, the
// scrambled log and memory files hold.  GCC converts the literals with
// -finput-charset=UTF-8 -fexec-charset=CP932.  A build without that setting
// would silently print UTF-8, so it must not compile: "Ⅰ" is one two-byte
// character in CP932 (0x87 0x54) and three bytes in UTF-8.
#ifndef NURUKA_PLATFORM_CP932_H_
#define NURUKA_PLATFORM_CP932_H_

#if !defined(NURUKA_UTF8_TEXTS)
static_assert(sizeof("Ⅰ") == 3,
              "texts must be compiled as CP932: "
              "use -finput-charset=UTF-8 -fexec-charset=CP932");
#endif

#endif  // NURUKA_PLATFORM_CP932_H_
