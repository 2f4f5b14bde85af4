// The UndefinedBehaviorSanitizer's settings for every program of the ASan+UBSan build, built
// into the program so that it runs as is: started by hand, by a test or by a script, without
// UBSAN_OPTIONS (which, when set, adds to these and overrides them). GCC's UBSan runtime reads
// suppressions only from a file, so the options name the project's one, by the path it has in
// the source folder the program was built from.

#ifndef PLUVO_UBSAN_SUPPRESSIONS
#error "PLUVO_UBSAN_SUPPRESSIONS names the suppressions file"
#endif

extern "C" __attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    // A report shows where it came from.
    return "print_stacktrace=1:suppressions=" PLUVO_UBSAN_SUPPRESSIONS;
}
