#pragma once
// The caller's request to stop a call, polled between and inside the long steps.

#include "Kdbx.Error.h"

namespace Kdbx {

class TCancelFlag {
public:
    // flag: set to non-zero, possibly by another thread, to stop; null never stops.
    explicit TCancelFlag(const int* flag = nullptr) : FFlag(flag) {}

    bool Requested() const { return FFlag && __atomic_load_n(FFlag, __ATOMIC_RELAXED) != 0; }

    // Fails with the Canceled kind once a stop was asked for.
    void Check() const {
        if (Requested())
            Fail(ekCanceled, "Opening the database was canceled.");
    }

private:
    const int* FFlag;
};

} // namespace Kdbx
