#pragma once

#include <sys/stat.h>

/** Sets the process's umask for one scope, and gives back the one it found. */
class ScopedUmask
{
public:
    explicit ScopedUmask (mode_t mask)
        : previous (::umask (mask))
    {
    }

    ~ScopedUmask() { ::umask (previous); }

    ScopedUmask (const ScopedUmask&) = delete;
    ScopedUmask& operator= (const ScopedUmask&) = delete;

private:
    const mode_t previous;
};
