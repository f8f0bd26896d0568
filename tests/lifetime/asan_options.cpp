// Sanitizer settings built into the AddressSanitizer build of these tests (scripts/asan).
//
// Leak checking is off. A coroutine whose owner died while it waited (on a socket, a lock, an answer
// that will never come) is left parked on purpose: destroying its frame from outside would leave
// whatever it was suspended in holding a dangling handle. Such a parked frame is unreachable, so the
// leak checker would report every one of them, and these tests are about touching freed memory.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:halt_on_error=1:detect_stack_use_after_return=0";
}
#endif
