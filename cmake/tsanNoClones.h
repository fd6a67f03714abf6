// Forced into every source of the ThreadSanitizer build (TESSARK_TSAN). The loader runs
// the resolvers of target_clones functions before the ThreadSanitizer runtime has
// started, and their instrumentation crashes the program: in this build each such
// function is built once, for the baseline.
#define target_clones(...) __unused__
