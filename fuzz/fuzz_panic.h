// In the fuzz build the fatal stop throws this instead of ending the process,
// so that a stop on malformed input is an ordinary end of one run of the
// target and the fuzzer goes on with the next input.
#ifndef BRINDEL_FUZZ_FUZZ_PANIC_H_
#define BRINDEL_FUZZ_FUZZ_PANIC_H_

struct FuzzPanic {};

#endif  // BRINDEL_FUZZ_FUZZ_PANIC_H_
