// The UndefinedBehaviorSanitizer's settings for every program of the ASan+UBSan build, built
// into the program so that it runs as is: started by hand, by a test or by a script, with or
// without UBSAN_OPTIONS (which still adds to and overrides these).

extern "C" {

// A report shows where it came from.
__attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}

// The JavaScript engine (libjavascriptcoregtk, built without RTTI) releases its shared pointers
// through the instrumented copy of libstdc++'s reference count that the program carries: on the
// last release, the vptr check cannot read a type in the engine's control block and reports
// an invalid vptr, under JSC::VM::~VM, some ten seconds after start. The report names no frame
// of the engine, only that one function, so that function is what is named: the check stays
// on everywhere else, in shared_ptr_base.h too.
__attribute__((visibility("default"), used)) const char* __ubsan_default_suppressions() {
    return "vptr:_Sp_counted_base<*>::_M_release_last_use\n";
}

}
