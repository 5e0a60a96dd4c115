/*
 * Creates the worker pool on first use and blocks until it drains.
 */
#include "app/background.h"

namespace background {

QThreadPool& pool()
{
    static QThreadPool workers;
    return workers;
}

void finish()
{
    pool().waitForDone();
}

} // namespace background
