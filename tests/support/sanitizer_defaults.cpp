// Defaults for the sanitizer builds, linked into each of their programs so
// that a plain run of a test or fuzz binary behaves as it does in CI.
extern "C" {

// Not strict_string_checks: it takes a length-bounded strndup() of a buffer
// without a terminating NUL, as libxkbcommon makes, for an overflow.
const char* __asan_default_options() {
  return "detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:"
         "strict_init_order=1";
}

const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}

// Leaks inside system libraries, never the program's own code; their stacks
// unwind no further than the library, so only the library tells them.
// Fontconfig loses a few hundred bytes once a process while it reads its
// configuration (FcInitLoadConfigAndFonts, when Qt first fills its font
// database); libdbus a buffer of its connection, which Qt's X11 platform opens.
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
}
