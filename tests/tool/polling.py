"""Waiting for a condition that another process brings about, with a bound,
for the tool's tests: never a fixed sleep."""

import time

# Long enough that only a hung test reaches it.
HUNG_TEST_SECONDS = 60


def wait_until(condition, seconds=HUNG_TEST_SECONDS):
    """Asks `condition` every 10 ms until it holds or `seconds` have passed;
    whether it held (it is asked once more at the end)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.01)
    return condition()
