#ifndef PARKLINK_TESTS_OFFSCREENSANITIZER_H
#define PARKLINK_TESTS_OFFSCREENSANITIZER_H

// The sanitizers' settings for a suite that shows widgets on Qt's offscreen
// platform. Included once, by the suite's own source file: the definitions
// replace the sanitizer runtime's weak defaults for the whole program.

// Whole allocation stacks let the platform's one leak be told apart from
// ours.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

// Qt's offscreen platform never frees the screen it creates at start-up.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}

#endif // PARKLINK_TESTS_OFFSCREENSANITIZER_H
